#include "platform/iop/sifboot.h"

#include "platform/iop/libcdvd.h"

#include <strings.h>

namespace {

constexpr char kDiscDevice[] = "cdrom0:";
constexpr int kModuleNotFound = -1;

int nextModuleId = 1;

// "cdrom0:\SYSTEM\NAME.IRX" names a file of the disc; any other device holds nothing on the host.
bool onDisc(const char* path) {
    constexpr size_t n = sizeof kDiscDevice - 1;
    if (!path || strncasecmp(path, kDiscDevice, n) != 0) return false;
    sceCdlFILE file;
    return sceCdSearchFile(&file, path + n) == 1;
}

} // namespace

int sceSifInitRpc(unsigned int) { return 0; }

int sceSifRebootIop(const char* imagePath) { return onDisc(imagePath) ? 1 : 0; }

int sceSifSyncIop() { return 1; }

int sceFsReset() { return 0; }

int sceSifLoadModule(const char* path, int, const char*) {
    if (!onDisc(path)) return kModuleNotFound;
    return nextModuleId++;
}
