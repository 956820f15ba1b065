// The SYSTEM folder: the I/O-processor replacement image and the modules the boot list and the entry load.
// On the host nothing in them is ever run; a module "loads" when its file is there.
#include "mkdisc.h"

namespace {
void writeSystem(mkdisc::Context& c) {
    const char* files[] = {"IOPRP22.IMG", "SIO2MAN.IRX", "MTAPMAN.IRX", "PADMAN.IRX",  "MCMAN.IRX",
                           "MCSERV.IRX",  "LIBSD.IRX",   "SDRDRV.IRX",  "QRVN_AMM.IRX"};
    for (const char* f : files)
        c.write(std::string("SYSTEM/") + f, std::string("sample disc module ") + f + "\n");
}
MKDISC_STEP("system", 0, writeSystem);
} // namespace
