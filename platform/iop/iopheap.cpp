// Placeholder until the sound stand-ins land.
#include "platform/iop/iopheap.h"

int sceSifInitIopHeap() { return 0; }
void* sceSifAllocIopHeap(unsigned int) { return nullptr; }
int sceSifFreeIopHeap(void*) { return -1; }
