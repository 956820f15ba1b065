// Render contexts and draw environments. Placeholder contract: only what the views and the engine
// start-up call; the render-context module replaces the bodies and completes the header.
#pragma once
#include "base/x_types.h"

void kvRenderContextInit();
void kvRenderEnvironmentInit();
void kvRenderSetScissor(u32 x0, u32 y0, u32 x1, u32 y1);
void kvSetRenderXYOffsetEnv(u32 x, u32 y); // whole GS pixels
void kvRenderSetTexture(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 cbp);
void kvCopyDefaultDrawEnv1();
void kvCopyDefaultDrawEnv2();
void kvSetDefaultScissorEnv1(s32 x1, s32 y1, s32 x2, s32 y2);
void kvSetDefaultScissorEnv2(s32 x1, s32 y1, s32 x2, s32 y2);
