// Start-up: the device prefix of the program's files, the I/O processor's reboot with its driver modules,
// and x_Init (heap, file hooks, sine table), which the engine's start-up calls before anything else.
#pragma once
#include "base/x_types.h"

extern char HostPrefix[64];  // "cdrom0:"
extern const char IrxPath[]; // "\SYSTEM\"

void x_BuildHostPrefix(s32 argc = 0, char** argv = nullptr); // the arguments are not used
// Reboots the I/O processor and loads the boot modules; a module that fails to load ends the program.
void x_HardwareBootSystem();
// Loads HostPrefix + IrxPath + name; returns only on success.
void x_HardwareLoadModule(const char* name);
void x_Init();
