#include "hal/texture.h"

#include "hal/hardware/hdisplay.h"

void kvTextureInitTextureManager() {}
void kvTextureResetTextureManager() { kvDisplayResetClearBuffers(); }
