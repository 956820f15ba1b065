/*
 * Answers the multitap calls from constants and a port range check, storing nothing.
 */
#include "platform/iop/libmtap.h"

int sceMtapInit() { return 1; }
int sceMtapPortOpen(int port) { return port >= 0 && port < 4 ? 1 : 0; }
int sceMtapPortClose(int port) { return port >= 0 && port < 4 ? 1 : 0; }
int sceMtapGetConnection(int) { return 0; }
