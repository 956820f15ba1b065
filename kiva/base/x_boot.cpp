/*
 * Loads the I/O processor's driver modules from disc and starts the base runtime.
 * x_BuildHostPrefix has to run before the first module load, because HostPrefix is empty until
 * then and the path would lack its device.
 */
#include "base/x_boot.h"

#include "base/x_math.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "hal/hardware/ps2cd.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/sifboot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char HostPrefix[64];
const char IrxPath[] = "\\SYSTEM\\";

namespace {
// In load order: serial bus, multitap, pads, memory card (manager and server), sound library and driver.
const char* const kBootModules[] = {"SIO2MAN.IRX", "MTAPMAN.IRX", "PADMAN.IRX", "MCMAN.IRX",
                                    "MCSERV.IRX",  "LIBSD.IRX",   "SDRDRV.IRX"};
} // namespace

void x_BuildHostPrefix(s32, char**) { std::strcpy(HostPrefix, "cdrom0:"); }

void x_HardwareLoadModule(const char* name) {
    char path[256];
    // For SIO2MAN.IRX the path is cdrom0:\SYSTEM\SIO2MAN.IRX.
    std::snprintf(path, sizeof path, "%s%s%s", HostPrefix, IrxPath, name);
    if (sceSifLoadModule(path, 0, nullptr) < 0) {
        std::printf("x_HardwareLoadModule: ERROR LOADING MODULE %s\n", path);
        std::fflush(stdout);
        std::exit(0);
    }
}

void x_HardwareBootSystem() {
    PS2CD_Boot();
    PS2CD_Init();
    sceSifInitIopHeap();
    // Order matters: the pad and memory card modules depend on the serial bus module, which loads
    // first.
    for (const char* m : kBootModules) x_HardwareLoadModule(m);
}

void x_Init() {
    x_MemoryInit();
    x_InitSTDIO();
    x_InitMATH();
}
