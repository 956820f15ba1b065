// I/O-processor boot and module loading on the host. Nothing of the IOP image or the modules is run:
// the image "boots" and a module "loads" when its file exists on the disc (the path names it as
// "cdrom0:\SYSTEM\NAME.IRX"; see libcdvd.h for how disc names are matched).
#pragma once

int sceSifInitRpc(unsigned int mode);
// 1 when the image is on the disc, else 0 (the caller retries).
int sceSifRebootIop(const char* imagePath);
int sceSifSyncIop();
int sceFsReset();
// Returns a module id (>= 1), or a negative value when the module is not on the disc.
int sceSifLoadModule(const char* path, int argLength, const char* args);
