// Placeholder until the disc stand-in lands: every module loads.
#include "platform/iop/sifboot.h"

int sceSifInitRpc(unsigned int) { return 0; }
int sceSifRebootIop(const char*) { return 1; }
int sceSifSyncIop() { return 1; }
int sceFsReset() { return 0; }
int sceSifLoadModule(const char*, int, const char*) { return 0; }
