#include "hal/render.h"

void kvRenderContextInit() {}
void kvRenderEnvironmentInit() {}
void kvRenderSetScissor(u32, u32, u32, u32) {}
void kvSetRenderXYOffsetEnv(u32, u32) {}
void kvRenderSetTexture(u32, u32, u32, u32, u32, u32) {}
void kvCopyDefaultDrawEnv1() {}
void kvCopyDefaultDrawEnv2() {}
void kvSetDefaultScissorEnv1(s32, s32, s32, s32) {}
void kvSetDefaultScissorEnv2(s32, s32, s32, s32) {}
