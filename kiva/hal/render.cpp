/*
 * Keeps GS register state in ready-made packets, along two separate paths. For the immediate
 * primitives, a setter writes one value into both entries of renderEnvironment and raises a flag,
 * and kvRenderGetEnvironment flips the context and hands out the packet to use. For the geometry
 * builders, a default per context is copied to the packet under drawEnvPtr1 or drawEnvPtr2, edited
 * there and appended to the DMA chain by address, after which the pointer moves on. The frame and
 * depth buffer globals feed both paths, so they must be set before either is built.
 */
#include "hal/render.h"

#include "base/x_printf.h"
#include "base/x_string.h"
#include "core/hardware/kvmemory.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/hprim.h"
#include "hal/texture.h"
#include "base/x_memmap.h"

#include <initializer_list>

_kv_render_context kvRenderContext;
_kv_render_environment renderEnvironment[2];
u32 newRenderEnvironment;

_DrawEnv1 defaultEnv1;
_DrawEnv2 defaultEnv2;
_DrawEnv1 drawenv1[2][KV_DRAWENV_PACKETS + 1];
_DrawEnv2 drawenv2[2][KV_DRAWENV_PACKETS + 1];
_DrawEnv1* drawEnvPtr1 = drawenv1[0];
_DrawEnv2* drawEnvPtr2 = drawenv2[0];

namespace {

constexpr u32 VIF_FLUSHE = 0x10000000;
constexpr u32 VIF_FLUSHA = 0x13000000;
// The low 16 bits of this VIF code take the number of quadwords that follow, which is why the
// packet builders add 12 or 17 to it.
constexpr u32 VIF_DIRECTHL = 0x50000000;
constexpr u64 RENDER_TEXA = 0x0000000100400080ull; // TA0 0x80, TA1 1 (and the hardware's stray 0x40)
constexpr u64 ALPHA_BLEND = 0x44;                  // (Cs - Cd) x As + Cd
// 288 / 16 = 18 quadwords: one of VIF codes, one GIF tag and 16 register writes. The DIRECTHL
// count is 17 because it leaves out the VIF codes' own quadword.
constexpr u32 DRAWENV_QWC = sizeof(_DrawEnv1) / 16;

// Must name the half that drawEnvPtr1 and drawEnvPtr2 point into, since canSend measures the room
// left from the start of this half.
u32 drawEnvHalf;
// Last frame in which a drop was reported, so that a frame with many dropped sends prints one
// message. The start value keeps frame 0 from counting as already reported.
u32 dropWarnedFrame = 0xFFFFFFFF;

// With A+D as the single register, each loop is one quadword holding a value and a register
// address, so nloop is the number of register writes and must match the packet's layout.
void setAdGifTag(sceGifTag* g, u32 nloop) {
    *g = sceGifTag{};
    g->NLOOP = nloop;
    g->EOP = 1;
    g->FLG = GIF_PACKED;
    g->NREG = 1;
    g->REGS = GIF_REG_AD;
}

// Every setter: the value into context 1's environment, the same value into context 2's.
void changed() {
    newRenderEnvironment = 1;
    kvPrimSetNewDrawEnvironment();
}
// Both contexts must hold the same state, because the primitives alternate between them and either
// packet may be the next one handed out.
template <class F> void setBoth(F set) {
    set(renderEnvironment[0]);
    set(renderEnvironment[1]);
    changed();
}

// Puts the middle of the screen at (2048, 2048) of the GS space, in 12.4 fixed point. At 640 x
// 448, OFX = (2048 - 320) * 16 = 27648 and OFY = (2048 - 224) * 16 = 29184.
u64 centredXyoffset() {
    sceGsXyoffset o{};
    o.OFX = (2048 - kvDisplayGetXRes() / 2) * 16;
    o.OFY = (2048 - kvDisplayGetYRes() / 2) * 16;
    return o.value;
}

u64 frameValue() {
    sceGsFrame f{};
    f.FBP = kvFrameFBP;
    f.FBW = kvFrameFBW;
    f.PSM = kvFramePSM;
    return f.value;
}
u64 zbufValue() {
    sceGsZbuf z{};
    z.ZBP = kvZBufferFBP;
    z.PSM = kvZBufferPSM;
    return z.value;
}

// The default is built for the active view; a frame that activated none builds it for the engine's own.
const _kv_view* viewForDefaults() {
    const _kv_view* v = kvDisplayGetActiveView();
    return v ? v : &defaultEngineView;
}

// Fills the texture registers, GIF tag and VIF codes, which are laid out alike in both environment
// types; only the register addresses differ by context. The texture address stays 0 until
// setTexture fills it in. Clearing vifCode[2] also removes any FLUSHE.
template <class Env> void setTexPart(Env& e, u64 tex1Addr, u64 tex0Addr, u64 clampAddr) {
    e.gs_tex.texflushaddr = GS_TEXFLUSH;
    e.gs_tex.tex1addr = tex1Addr;
    e.gs_tex.tex0addr = tex0Addr;
    e.gs_tex.clampaddr = clampAddr;
    sceGsTex0 t0{};
    t0.TCC = 1;
    t0.TFX = 0;
    e.gs_tex.tex0 = t0.value;
    sceGsTex1 t1{};
    t1.MMAG = 1;
    t1.MMIN = 1;
    e.gs_tex.tex1 = t1.value;
    sceGsClamp cl{};
    cl.WMS = 1;
    cl.WMT = 1;
    e.gs_tex.clamp = cl.value;
    setAdGifTag(&e.header.giftag, 16);
    e.header.vifCode[0] = e.header.vifCode[1] = e.header.vifCode[2] = 0;
    e.header.vifCode[3] = VIF_DIRECTHL + 17;
}

// The GS scissor includes its last pixel, hence the - 1: a view at 0 with width 640 covers 0 to
// 639.
sceGsScissor viewScissor(const _kv_view* v) {
    sceGsScissor s{};
    s.SCAX0 = v->originX;
    s.SCAY0 = v->originY;
    s.SCAX1 = v->originX + v->viewPortWidth - 1;
    s.SCAY1 = v->originY + v->viewPortHeight - 1;
    return s;
}

template <class Env> void setTexture(Env* e, const kv_texture_handle* th) {
    sceGsTex0 t{};
    // Starts from the packet's current TEX0 so that the TCC and TFX set by setTexPart survive.
    t.value = e->gs_tex.tex0;
    t.TBP0 = th->texAdr;
    t.TBW = th->bufWidth;
    t.PSM = th->texType;
    t.TW = th->width2;
    t.TH = th->height2;
    // Without a palette the CLUT fields keep what the packet already held. CLD = 1 makes the GS
    // reload its CLUT buffer when TEX0 is written.
    if (th->palAdr) {
        t.CBP = th->palAdr;
        t.CPSM = SCE_GS_PSMCT32;
        t.CSM = 0;
        t.CSA = 0;
        t.CLD = 1;
    }
    e->gs_tex.tex0 = t.value;
    e->header.vifCode[2] = VIF_FLUSHE; // the register change waits for the running VU1 program
}

u64 testValue(s32 ate, s32 atst, s32 aref, s32 afail, s32 date, s32 datm, s32 zte, s32 ztst) {
    sceGsTest t{};
    t.ATE = ate;
    t.ATST = atst;
    t.AREF = aref;
    t.AFAIL = afail;
    t.DATE = date;
    t.DATM = datm;
    t.ZTE = zte;
    t.ZTST = ztst;
    return t.value;
}

// Room for one more reference of this half, and a DMA tag for it. Past the 2048th packet the pointer
// rests on a spare packet after the half that is edited but never sent.
template <class Env> bool canSend(const Env* ptr, const Env* halfStart) {
    // Index 2047 is the last packet that can be sent; after it the pointer stands on index 2048,
    // the spare, and this test fails until the half is restarted.
    if (ptr < halfStart + KV_DRAWENV_PACKETS && kvEngineDmaTagsLeft() > 0) return true;
    if (dropWarnedFrame != kvTextureFrame) {
        dropWarnedFrame = kvTextureFrame;
        x_printf("kvSendDrawEnv: draw environments for this frame are used up; environment dropped\n");
    }
    return false;
}

// Does no bounds check of its own, so canSend must have passed first. The chain stores the
// packet's address and not its contents: the packet must stay unchanged until the DMA has read it.
void appendRef(u8 id, const void* packet) {
    _kv_dma_tag* t = kvEngineDmaTagPtr;
    t->qwc = DRAWENV_QWC;
    t->pad = 0;
    t->id = id;
    t->addr = ee_phys(ee_addr(packet));
    t->vif[0] = t->vif[1] = 0;
    ++kvEngineDmaTagPtr;
    ++kvTextureContextCount;
}

} // namespace

// Moves the pointers only. The packets they now point at receive the defaults when one of the copy
// functions next runs.
void kvRenderSetDrawEnvHalf(u32 half) {
    drawEnvHalf = half & 1;
    drawEnvPtr1 = drawenv1[drawEnvHalf];
    drawEnvPtr2 = drawenv2[drawEnvHalf];
}

void kvRenderContextEnable(u32 bits) {
    if (bits & KV_RENDER_ZBUFFER) kvRenderContext.zBufferStatus = 1;
    if (bits & KV_RENDER_ALPHA) {
        kvRenderContext.alphaStatus = 1;
        kvPrimSetAlpha(1);
    }
    if (bits & KV_RENDER_SHADING) {
        kvRenderContext.shadingStatus = 1;
        kvPrimSetShading(1);
    }
    // Fog has no status bit in kvRenderContext; the switch goes straight to the primitives.
    if (bits & KV_RENDER_FOG) kvPrimSetFog(1);
    if (bits & KV_RENDER_TEXTURE) {
        kvRenderContext.textureStatus = 1;
        kvPrimSetTexturing(1);
    }
    if (bits & KV_RENDER_ZTEST) {
        kvRenderContext.zTestStatus = 1;
        kvRenderSetZTest();
    }
}

void kvRenderContextDisable(u32 bits) {
    if (bits & KV_RENDER_ZBUFFER) {
        kvRenderContext.zBufferStatus = 0;
        kvRenderSetZBuffer();
    }
    if (bits & KV_RENDER_ALPHA) {
        kvRenderContext.alphaStatus = 0;
        kvPrimSetAlpha(0);
    }
    if (bits & KV_RENDER_SHADING) {
        kvRenderContext.shadingStatus = 0;
        kvPrimSetShading(0);
    }
    if (bits & KV_RENDER_FOG) kvPrimSetFog(0);
    if (bits & KV_RENDER_TEXTURE) {
        kvRenderContext.textureStatus = 0;
        kvPrimSetTexturing(0);
    }
    if (bits & KV_RENDER_ZTEST) {
        kvRenderContext.zTestStatus = 0;
        kvRenderSetZTest();
    }
}

// Takes one feature per call: with several bits set, only the first match in this order is stored.
// Storing does not touch the packets; a new depth function reaches TEST when kvRenderSetZTest
// runs.
void kvRenderContextSetFunc(u32 bit, _kv_render_function func) {
    if (bit & KV_RENDER_ZBUFFER)
        kvRenderContext.zBufferFunc = func;
    else if (bit & KV_RENDER_ALPHA)
        kvRenderContext.alphaFunc = func;
    else if (bit & KV_RENDER_TEXTURE)
        kvRenderContext.textureFunc = func;
    else if (bit & KV_RENDER_ZTEST)
        kvRenderContext.zTestFunc = func;
}

void kvRenderContextInit() {
    kvRenderContextDisable(KV_RENDER_ALPHA);
    kvRenderContextEnable(KV_RENDER_ZBUFFER | KV_RENDER_TEXTURE);
    kvRenderContextSetFunc(KV_RENDER_ZTEST, ALWAYS);
    kvRenderContextSetFunc(KV_RENDER_ALPHA, ALWAYS);
    kvRenderContextSetFunc(KV_RENDER_ZBUFFER, GREATER);
    kvRenderContextSetFunc(KV_RENDER_TEXTURE, MODULATE);
    // Comes last because enabling the depth test builds TEST from zTestFunc at once, so the
    // function must already be ALWAYS.
    kvRenderContextEnable(KV_RENDER_ZTEST);
}

// Rebuilds both packets from nothing, dropping whatever the setters stored. It reads the display
// resolution and the frame and depth buffer globals, so those must be valid first. TEST is written
// here directly, not from kvRenderContext, so between this and kvRenderContextInit the later call
// decides the depth function.
void kvRenderEnvironmentInit() {
    for (u32 c = 0; c < 2; ++c) {
        _kv_render_environment& e = renderEnvironment[c];
        e = _kv_render_environment{};
        e.vifCommands[2] = VIF_FLUSHA;
        // 12 quadwords: the GIF tag and the 11 register writes it announces.
        e.vifCommands[3] = VIF_DIRECTHL + 12;
        setAdGifTag(&e.gifTag, 11);
        e.frameAddr = c ? GS_FRAME_2 : GS_FRAME_1;
        e.zbufaddr = c ? GS_ZBUF_2 : GS_ZBUF_1;
        e.xyoffsetAddr = c ? GS_XYOFFSET_2 : GS_XYOFFSET_1;
        e.texFlushAddr = GS_TEXFLUSH;
        e.testAddr = c ? GS_TEST_2 : GS_TEST_1;
        e.tex0Addr = c ? GS_TEX0_2 : GS_TEX0_1;
        e.tex1Addr = c ? GS_TEX1_2 : GS_TEX1_1;
        e.clampAddr = c ? GS_CLAMP_2 : GS_CLAMP_1;
        e.scissorAddr = c ? GS_SCISSOR_2 : GS_SCISSOR_1;
        e.alphaAddr = c ? GS_ALPHA_2 : GS_ALPHA_1;
        e.texaAddr = GS_TEXA;

        // Depth test on with ZTST 2, which is GEQUAL: larger z is nearer.
        e.test = testValue(0, 0, 0, 0, 0, 0, 1, 2);
        sceGsTex0 t0{};
        t0.TCC = 1;
        t0.CLD = 1;
        e.tex0 = t0.value;
        sceGsTex1 t1{};
        t1.MMAG = 1;
        t1.MMIN = 1;
        e.tex1 = t1.value;
        sceGsClamp cl{};
        cl.WMS = 1;
        cl.WMT = 1;
        e.clamp = cl.value;
        sceGsScissor sc{};
        sc.SCAX1 = kvDisplayGetXRes() - 1;
        sc.SCAY1 = kvDisplayGetYRes() - 1;
        e.scissor = sc.value;
        e.alpha = ALPHA_BLEND;
        e.texa = RENDER_TEXA;
        e.xyoffset = centredXyoffset();
        e.frame = frameValue();
        e.zbuf = zbufValue();
    }
    changed();
}

// The corners are inclusive, so a full 640-pixel width is x0 = 0, x1 = 639.
void kvRenderSetScissor(u32 x0, u32 y0, u32 x1, u32 y1) {
    sceGsScissor s{};
    s.SCAX0 = x0;
    s.SCAX1 = x1;
    s.SCAY0 = y0;
    s.SCAY1 = y1;
    setBoth([&](_kv_render_environment& e) { e.scissor = s.value; });
}

void kvSetRenderXYOffsetEnv(u32 x, u32 y) {
    sceGsXyoffset o{};
    o.OFX = x * 16;
    o.OFY = y * 16;
    setBoth([&](_kv_render_environment& e) { e.xyoffset = o.value; });
}

void kvRenderSetTexture(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 cbp) {
    sceGsTex0 t{};
    // Context 1 can serve as the source for both because the setters keep the two equal. Fields
    // not passed in, such as TCC and CLD, carry over. tw and th are the base-2 logarithms of the
    // size.
    t.value = renderEnvironment[0].tex0;
    t.TBP0 = tbp;
    t.TBW = tbw;
    t.PSM = psm;
    t.TW = tw;
    t.TH = th;
    t.CBP = cbp;
    setBoth([&](_kv_render_environment& e) { e.tex0 = t.value; });
}

// The engine's function numbers differ from the GS codes, so they are mapped: GEQUAL is 5 here but
// 2 in ZTST. TEST is rebuilt whole, which leaves the alpha and destination alpha tests off.
void kvRenderSetZTest() {
    u32 ztst;
    switch (kvRenderContext.zTestFunc) {
    case NEVER: ztst = 0; break;
    case ALWAYS: ztst = 1; break;
    case GEQUAL: ztst = 2; break;
    case GREATER: ztst = 3; break;
    default: return; // the GS has no such depth test
    }
    const u64 v = testValue(0, 0, 0, 0, 0, 0, kvRenderContext.zTestStatus, ztst);
    setBoth([&](_kv_render_environment& e) { e.test = v; });
}

void kvRenderSetZBuffer() {
    sceGsZbuf z{};
    z.value = renderEnvironment[0].zbuf;
    // ZMSK is a write mask with inverted sense: 1 blocks depth writes. Buffer address and format
    // are kept.
    z.ZMSK = kvRenderContext.zBufferStatus ? 0 : 1;
    setBoth([&](_kv_render_environment& e) { e.zbuf = z.value; });
}

void kvRenderSetWrapS(u32 func) {
    sceGsClamp c{};
    c.value = renderEnvironment[0].clamp;
    c.WMS = func & 3;
    setBoth([&](_kv_render_environment& e) { e.clamp = c.value; });
}

void kvRenderSetWrapT(u32 func) {
    sceGsClamp c{};
    c.value = renderEnvironment[0].clamp;
    c.WMT = func & 3;
    setBoth([&](_kv_render_environment& e) { e.clamp = c.value; });
}

// Flips first, so the packet returned belongs to the context now current. The caller gets a
// pointer to the live packet, not a copy, and later setters still change it.
void kvRenderGetEnvironment(_kv_render_environment_header* env) {
    kvPrimFlipContext();
    env->size = sizeof(_kv_render_environment);
    env->env = &renderEnvironment[kvPrimGetContext() & 1];
    newRenderEnvironment = 0;
}

void kvSetDefaultDrawEnv1() {
    const _kv_view* v = viewForDefaults();
    x_memset(&defaultEnv1, 0, sizeof defaultEnv1);
    sceGsSetDefAlphaEnv(&defaultEnv1.gs_alpha, 0);
    sceGsSetDefDrawEnv(&defaultEnv1.gs_draw, SCE_GS_PSMCT32, v->viewPortWidth, v->viewPortHeight, 3,
                       SCE_GS_PSMZ24);
    // The library call has filled in a frame, depth buffer, scissor and offset of its own; these
    // lines replace them with the engine's and must therefore follow it.
    defaultEnv1.gs_draw.frame1.value = frameValue();
    defaultEnv1.gs_draw.frame1addr = GS_FRAME_1;
    defaultEnv1.gs_draw.zbuf1.value = zbufValue();
    defaultEnv1.gs_draw.zbuf1addr = GS_ZBUF_1;
    defaultEnv1.gs_draw.scissor1 = viewScissor(v);
    defaultEnv1.gs_draw.xyoffset1.value = centredXyoffset();
    setTexPart(defaultEnv1, GS_TEX1_1, GS_TEX0_1, GS_CLAMP_1);
    // Overwrites the current packet too, so edits made to it and not yet sent are lost.
    kvCopyDefaultDrawEnv1();
}

void kvSetDefaultDrawEnv2() {
    const _kv_view* v = viewForDefaults();
    x_memset(&defaultEnv2, 0, sizeof defaultEnv2);
    sceGsSetDefAlphaEnv2(&defaultEnv2.gs_alpha, 0);
    sceGsSetDefDrawEnv2(&defaultEnv2.gs_draw, SCE_GS_PSMCT32, v->viewPortWidth, v->viewPortHeight, 3,
                        SCE_GS_PSMZ24);
    defaultEnv2.gs_draw.frame2.value = frameValue();
    defaultEnv2.gs_draw.frame2addr = GS_FRAME_2;
    defaultEnv2.gs_draw.zbuf2.value = zbufValue();
    defaultEnv2.gs_draw.zbuf2addr = GS_ZBUF_2;
    defaultEnv2.gs_draw.scissor2 = viewScissor(v);
    defaultEnv2.gs_draw.xyoffset2.value = centredXyoffset();
    setTexPart(defaultEnv2, GS_TEX1_2, GS_TEX0_2, GS_CLAMP_2);
    kvCopyDefaultDrawEnv2();
}

void kvCopyDefaultDrawEnv1() { kvMemCpyQuadWord(drawEnvPtr1, &defaultEnv1, DRAWENV_QWC); }
void kvCopyDefaultDrawEnv2() { kvMemCpyQuadWord(drawEnvPtr2, &defaultEnv2, DRAWENV_QWC); }

// Inclusive corners. The current packet is reset from the changed default, so call this before
// setting that packet's texture.
void kvSetDefaultScissorEnv1(s32 x1, s32 y1, s32 x2, s32 y2) {
    sceGsScissor& s = defaultEnv1.gs_draw.scissor1;
    s.SCAX0 = x1;
    s.SCAY0 = y1;
    s.SCAX1 = x2;
    s.SCAY1 = y2;
    kvCopyDefaultDrawEnv1();
}

void kvSetDefaultScissorEnv2(s32 x1, s32 y1, s32 x2, s32 y2) {
    sceGsScissor& s = defaultEnv2.gs_draw.scissor2;
    s.SCAX0 = x1;
    s.SCAY0 = y1;
    s.SCAX1 = x2;
    s.SCAY1 = y2;
    kvCopyDefaultDrawEnv2();
}

// Masks to the field widths: one bit for magnification, three for minification, which also has
// mipmap modes.
void kvSetDefaultMinMagFilter1(s32 min, s32 mag) {
    sceGsTex1 t{};
    t.value = defaultEnv1.gs_tex.tex1;
    t.MMAG = mag & 1;
    t.MMIN = min & 7;
    defaultEnv1.gs_tex.tex1 = t.value;
    kvCopyDefaultDrawEnv1();
}

void kvSetDefaultMinMagFilter2(s32 min, s32 mag) {
    sceGsTex1 t{};
    t.value = defaultEnv2.gs_tex.tex1;
    t.MMAG = mag & 1;
    t.MMIN = min & 7;
    defaultEnv2.gs_tex.tex1 = t.value;
    kvCopyDefaultDrawEnv2();
}

// Changes the default alone; the current packet keeps its old test until the default is next
// copied over it.
void kvSetDefaultTestEnv1(s32 alphaTest, s32 testMethod, s32 alphaCompareValue, s32 alphaFailMethod,
                          s32 destTestFlag, s32 destTestMode, s32 depthTestFlag, s32 depthTestMethod) {
    defaultEnv1.gs_draw.test1.value = testValue(alphaTest, testMethod, alphaCompareValue, alphaFailMethod,
                                                destTestFlag, destTestMode, depthTestFlag, depthTestMethod);
}

void kvSetDefaultTestEnv2(s32 alphaTest, s32 testMethod, s32 alphaCompareValue, s32 alphaFailMethod,
                          s32 destTestFlag, s32 destTestMode, s32 depthTestFlag, s32 depthTestMethod) {
    defaultEnv2.gs_draw.test2.value = testValue(alphaTest, testMethod, alphaCompareValue, alphaFailMethod,
                                                destTestFlag, destTestMode, depthTestFlag, depthTestMethod);
}

// Affects the current packet only. Sending moves on to a fresh copy of the default, so the texture
// has to be set again for each send.
void kvSetDrawEnv1Texture(kv_texture_handle* thandle) {
    if (thandle) setTexture(drawEnvPtr1, thandle);
}

void kvSetDrawEnv2Texture(kv_texture_handle* thandle) {
    if (thandle) setTexture(drawEnvPtr2, thandle);
}

void kvSetTextureEnv2Wrap(s32 method) {
    sceGsClamp c{};
    c.value = drawEnvPtr2->gs_tex.clamp;
    c.WMS = c.WMT = method ? 1 : 0;
    drawEnvPtr2->gs_tex.clamp = c.value;
}

// Methods 2 and 3 subtract the source from the destination, and every other method gets the normal
// blend. FIX counts 128 as 1.0 and falls as the percentage rises: 25 gives 128 - 3200 / 100 = 96,
// a factor of 0.75. At 100 or more v is not positive, and the source alpha scales the subtraction
// instead.
void kvSetAlphaEnv2(s32 blendMethod, s32 percentAlpha) {
    sceGsAlpha a{};
    a.value = ALPHA_BLEND;
    if (blendMethod == 2 || blendMethod == 3) {
        const s32 v = 128 - (percentAlpha * 128) / 100;
        if (v > 0) {
            a.value = 0x62; // (0 - Cs) x FIX + Cd: the destination darkened by the source
            a.FIX = static_cast<u64>(v);
        } else {
            a.value = 0x42; // (0 - Cs) x As + Cd
        }
    }
    drawEnvPtr2->gs_alpha.alpha2 = a;
}

void kvSendDrawEnv1() {
    if (!canSend(drawEnvPtr1, drawenv1[drawEnvHalf])) return;
    appendRef(KV_DMA_REF, drawEnvPtr1);
    // Advancing before the copy keeps the default from overwriting the packet just referenced. A
    // dropped send returns earlier, leaving pointer and edits as they were.
    ++drawEnvPtr1;
    kvCopyDefaultDrawEnv1();
}

void kvSendDrawEnv2() {
    if (!canSend(drawEnvPtr2, drawenv2[drawEnvHalf])) return;
    // REFS is the DMA controller's reference tag with stall control; the context 1 packets go out
    // with plain REF.
    appendRef(KV_DMA_REFS, drawEnvPtr2);
    ++drawEnvPtr2;
    kvCopyDefaultDrawEnv2();
}

// Steps past the current packet without adding a reference, leaving its contents intact, and
// starts the next from the default. The pointer stops at the spare, so it cannot run off the
// array.
void kvSyncEnv2() {
    if (drawEnvPtr2 < drawenv2[drawEnvHalf] + KV_DRAWENV_PACKETS) ++drawEnvPtr2;
    kvCopyDefaultDrawEnv2();
}

void kvSwitchToRenderBuffer(kv_texture_handle* thandle, u16 enableZTest, u32 zPixelMode) {
    if (!thandle) return;
    // Texture addresses count 256-byte blocks and frame addresses 8192-byte pages, so 32 blocks
    // make a page: block 8960 is page 280. The division drops a remainder, so the buffers must
    // start on a page boundary.
    const u32 framePage = thandle->texAdr / 32;
    const u32 depthPage = thandle->zBuffAddr / 32;
    u32 zfmt = 0;
    if (zPixelMode == 16)
        zfmt = SCE_GS_PSMZ16;
    else if (zPixelMode == 24)
        zfmt = SCE_GS_PSMZ24;
    else if (zPixelMode == 32)
        zfmt = SCE_GS_PSMZ32;
    const short ztest = enableZTest ? 3 : 1;
    sceGsSetDefDrawEnv(&defaultEnv1.gs_draw, thandle->texType, thandle->width, thandle->height, ztest, zfmt);
    sceGsSetDefDrawEnv2(&defaultEnv2.gs_draw, thandle->texType, thandle->width, thandle->height, ztest, zfmt);
    // The globals change along with the defaults, so anything built from frameValue or zbufValue
    // later also targets this buffer, until kvSwitchToFrameBuffer. The primitives'
    // renderEnvironment packets are not updated here.
    kvFrameFBW = thandle->bufWidth;
    kvFramePSM = thandle->texType;
    kvFrameFBP = framePage;
    kvZBufferFBP = depthPage;
    kvZBufferPSM = zfmt;
    for (sceGsFrame* f : {&defaultEnv1.gs_draw.frame1, &defaultEnv2.gs_draw.frame2}) {
        f->FBW = kvFrameFBW;
        f->PSM = kvFramePSM;
        f->FBP = kvFrameFBP;
    }
    for (sceGsZbuf* z : {&defaultEnv1.gs_draw.zbuf1, &defaultEnv2.gs_draw.zbuf2}) {
        z->ZBP = kvZBufferFBP;
        z->PSM = kvZBufferPSM;
        // With the test set to always pass, drawing would still write depth; the mask prevents
        // that.
        if (!enableZTest) z->ZMSK = 1;
    }
    kvCopyDefaultDrawEnv1();
    kvCopyDefaultDrawEnv2();
}

void kvSwitchToFrameBuffer() {
    // Runs before the default builders because they read the frame and depth buffer globals. Both
    // defaults are rebuilt from zero, so earlier changes to their scissor, filter or test are
    // gone.
    kvDisplayInitFrameBufferSettings();
    kvSetDefaultDrawEnv1();
    kvSetDefaultDrawEnv2();
}
