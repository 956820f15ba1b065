// Textures and graphics memory. Placeholder contract: only what the frame cycle and the views call; the
// texture manager replaces the bodies and completes the header.
#pragma once
#include "base/x_types.h"

struct kv_texture_handle {
    u16 width, height;
    u32 texAdr;    // base block (TBP0)
    u32 zBuffAddr; // depth area of a render target, else 0
    u32 palAdr;    // palette block (CBP), 0 without a palette
    u32 bufWidth;  // width in 64s, at least 1
    u16 width2, height2; // log2 of width and height
    u16 texType;   // PSM
    u16 flags;
    u32 texData;   // pixel address the texture came from; 0 when gone
};

void kvTextureInitTextureManager();
void kvTextureResetTextureManager(); // frame start: an empty texture area, clear buffers rewound
