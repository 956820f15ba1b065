/*
 * Ignores all three arguments, so a null block may be passed.
 */
#include "Common/rqnew.h"

void setFileAndLine(void*, const char*, int) {}
