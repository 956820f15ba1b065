// Render contexts and draw environments: ready GIF packets of GS context registers in main memory.
//
// The render environment (one 208-byte packet per GS context) carries the state of the immediate
// primitives; every setter writes context 1's packet, copies the value into context 2's and tells the
// primitives to send an environment before their next primitive (the two contexts alternate so the GS can
// still draw with one while the other is loaded).
//
// The draw environments (288-byte packets) carry the state of the geometry builders: a default per
// context, and per frame a run of packets (two halves of 2048, the half chosen by the texture manager's
// frame parity) that a builder edits and sends by reference from the engine's DMA tag chain.
#pragma once
#include "base/x_types.h"
#include "platform/ee/libgraph.h"

struct kv_texture_handle;

// Feature bits of kvRenderContextEnable / kvRenderContextDisable / kvRenderContextSetFunc.
enum : u32 {
    KV_RENDER_ZBUFFER = 1, // depth writes
    KV_RENDER_ALPHA = 2,   // alpha blending
    KV_RENDER_TEXTURE = 4,
    KV_RENDER_SHADING = 8, // Gouraud
    KV_RENDER_FOG = 16,
    KV_RENDER_ZTEST = 32,
};

enum _kv_render_function : u8 {
    NEVER = 0,
    ALWAYS = 1,
    LESS = 2,
    LEQUAL = 3,
    EQUAL = 4,
    GEQUAL = 5,
    GREATER = 6,
    NOTEQUAL = 7,
    MODULATE = 8,
    DECAL = 9,
    HIGHLIGHT = 10,
    HIGHTLIGT2 = 11,
};

struct _kv_render_context {
    u32 zBufferStatus : 1;
    u32 alphaStatus : 1;
    u32 textureStatus : 1;
    u32 shadingStatus : 1;
    u32 zTestStatus : 1;
    u32 : 27;
    _kv_render_function zBufferFunc, alphaFunc, textureFunc, zTestFunc;
};
extern _kv_render_context kvRenderContext;

struct alignas(16) _kv_render_environment {
    u32 vifCommands[4]; // NOP, NOP, FLUSHA, DIRECTHL 12
    sceGifTag gifTag;   // PACKED, NLOOP 11, EOP, A+D
    u64 frame, frameAddr;
    u64 zbuf, zbufaddr;
    u64 xyoffset, xyoffsetAddr;
    u64 texFlush, texFlushAddr;
    u64 test, testAddr;
    u64 tex0, tex0Addr;
    u64 tex1, tex1Addr;
    u64 clamp, clampAddr;
    u64 scissor, scissorAddr;
    u64 alpha, alphaAddr;
    u64 texa, texaAddr;
};
static_assert(sizeof(_kv_render_environment) == 208);

struct _kv_render_environment_header {
    u32 size; // bytes
    _kv_render_environment* env;
};

extern _kv_render_environment renderEnvironment[2]; // GS context 1, context 2
extern u32 newRenderEnvironment;

struct alignas(16) _kv_drawenv_header {
    u32 vifCode[4];   // NOP, NOP, NOP or FLUSHE once a texture was set, DIRECTHL 17
    sceGifTag giftag; // PACKED, NLOOP 16, EOP, A+D
};
struct alignas(16) _kv_drawenv_tex {
    u64 texflush, texflushaddr;
    u64 tex1, tex1addr;
    u64 tex0, tex0addr;
    u64 clamp, clampaddr;
};
struct alignas(16) _DrawEnv1 {
    _kv_drawenv_header header;
    sceGsDrawEnv1 gs_draw;
    _kv_drawenv_tex gs_tex;
    sceGsAlphaEnv gs_alpha;
};
struct alignas(16) _DrawEnv2 {
    _kv_drawenv_header header;
    sceGsDrawEnv2 gs_draw;
    _kv_drawenv_tex gs_tex;
    sceGsAlphaEnv2 gs_alpha;
};
static_assert(sizeof(_DrawEnv1) == 288 && sizeof(_DrawEnv2) == 288);

constexpr u32 KV_DRAWENV_PACKETS = 2048; // per half and context
extern _DrawEnv1 defaultEnv1;
extern _DrawEnv2 defaultEnv2;
extern _DrawEnv1 drawenv1[2][KV_DRAWENV_PACKETS + 1]; // + a spare that is never sent
extern _DrawEnv2 drawenv2[2][KV_DRAWENV_PACKETS + 1];
extern _DrawEnv1* drawEnvPtr1;
extern _DrawEnv2* drawEnvPtr2;

// Render context and primitive environment.
void kvRenderContextInit();
void kvRenderContextEnable(u32 bits);
void kvRenderContextDisable(u32 bits);
void kvRenderContextSetFunc(u32 bit, _kv_render_function func);
void kvRenderEnvironmentInit();
void kvRenderSetScissor(u32 x0, u32 y0, u32 x1, u32 y1);
void kvSetRenderXYOffsetEnv(u32 x, u32 y); // whole pixels of the 4096-pixel GS space
void kvRenderSetTexture(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 cbp);
void kvRenderSetZTest(); // NEVER, ALWAYS, GEQUAL, GREATER; other functions leave TEST as it is
void kvRenderSetZBuffer();
void kvRenderSetWrapS(u32 func);
void kvRenderSetWrapT(u32 func);
void kvRenderGetEnvironment(_kv_render_environment_header* env);

// Draw environments.
void kvSetDefaultDrawEnv1();
void kvSetDefaultDrawEnv2();
void kvCopyDefaultDrawEnv1();
void kvCopyDefaultDrawEnv2();
void kvSetDefaultScissorEnv1(s32 x1, s32 y1, s32 x2, s32 y2);
void kvSetDefaultScissorEnv2(s32 x1, s32 y1, s32 x2, s32 y2);
void kvSetDefaultMinMagFilter1(s32 min, s32 mag);
void kvSetDefaultMinMagFilter2(s32 min, s32 mag);
void kvSetDefaultTestEnv1(s32 alphaTest, s32 testMethod, s32 alphaCompareValue, s32 alphaFailMethod,
                          s32 destTestFlag, s32 destTestMode, s32 depthTestFlag, s32 depthTestMethod);
void kvSetDefaultTestEnv2(s32 alphaTest, s32 testMethod, s32 alphaCompareValue, s32 alphaFailMethod,
                          s32 destTestFlag, s32 destTestMode, s32 depthTestFlag, s32 depthTestMethod);
void kvSetDrawEnv1Texture(kv_texture_handle* thandle); // a null handle changes nothing
void kvSetDrawEnv2Texture(kv_texture_handle* thandle);
void kvSetTextureEnv2Wrap(s32 method); // non-zero clamp, 0 repeat
void kvSetAlphaEnv2(s32 blendMethod, s32 percentAlpha);
// Append a reference to the current packet at the engine's DMA tag pointer and start the next packet from
// the default. At the last packet of the half, or with no DMA tag left, the send is dropped with a message.
void kvSendDrawEnv1();
void kvSendDrawEnv2();
void kvSyncEnv2();
void kvSwitchToRenderBuffer(kv_texture_handle* thandle, u16 enableZTest, u32 zPixelMode);
void kvSwitchToFrameBuffer();

// Frame start (the texture manager): the packet pointers restart at the given half.
void kvRenderSetDrawEnvHalf(u32 half);
