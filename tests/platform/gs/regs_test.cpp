// The register layouts: every record unpacks and packs back exactly the bits its register defines (the
// field masks below are the hardware's), and packing keeps each field inside its bits.
#include "platform/gs/gs_regs.h"

#include <gtest/gtest.h>

namespace {

using namespace gs::reg;

template <class R> uint64_t defined() { return R::of(~0ull).bits(); }

TEST(GsRegs, EveryRecordCoversExactlyItsRegistersFields) {
    const struct {
        const char* name;
        uint64_t bits, mask;
    } cases[] = {
        {"GIFtag", defined<GifTag>(), 0xFFFFC0000000FFFFull},
        {"PRIM", defined<Prim>(), 0x7FFull},
        {"RGBAQ", defined<Rgbaq>(), ~0ull},
        {"ST", defined<St>(), ~0ull},
        {"UV", defined<Uv>(), 0x3FFF3FFFull},
        {"XYZ", defined<Xyz>(), ~0ull},
        {"XYZF", defined<Xyzf>(), ~0ull},
        {"FOG", defined<Fog>(), 0xFF00000000000000ull},
        {"TEX0", defined<Tex0>(), ~0ull},
        {"TEX1", defined<Tex1>(), 0xFFF001803FDull},
        {"CLAMP", defined<Clamp>(), 0xFFFFFFFFFFFull},
        {"TEST", defined<gs::reg::Test>(), 0x7FFFFull},
        {"ALPHA", defined<Alpha>(), 0xFF000000FFull},
        {"FRAME", defined<Frame>(), 0xFFFFFFFF3F3F01FFull},
        {"ZBUF", defined<Zbuf>(), 0x10F0001FFull},
        {"SCISSOR", defined<Scissor>(), 0x07FF07FF07FF07FFull},
        {"XYOFFSET", defined<XyOffset>(), 0x0000FFFF0000FFFFull},
        {"TEXA", defined<Texa>(), 0xFF000080FFull},
        {"TEXCLUT", defined<TexClut>(), 0x3FFFFFull},
        {"BITBLTBUF", defined<BitBltBuf>(), 0x3F3F3FFF3F3F3FFFull},
        {"TRXPOS", defined<TrxPos>(), 0x1FFF07FF07FF07FFull},
        {"TRXREG", defined<TrxReg>(), 0xFFF00000FFFull},
        {"SIGNAL", defined<SigLbl>(), ~0ull},
        {"PMODE", defined<Pmode>(), 0xFFFFull},
        {"DISPFB", defined<DispFb>(), 0x003FFFFF000FFFFFull},
        {"DISPLAY", defined<Display>(), 0x007FFFFF1FFFFFFFull},
        {"BGCOLOR", defined<BgColor>(), 0xFFFFFFull},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bits, c.mask) << c.name << std::hex << " 0x" << c.bits;
}

TEST(GsRegs, FieldsLandWhereTheHardwareReadsThem) {
    // A frame at page 280, 640 pixels wide, PSMCT16, the alpha bits masked.
    EXPECT_EQ((Frame{.fbp = 280, .fbw = 10, .psm = 2, .fbmsk = 0xFF000000u}.bits()), 0xFF000000'020A0118ull);
    // A TEX1 LOD offset of -1 texel (K = -16) and its round trip.
    const Tex1 t1{.mmag = true, .k = -16};
    EXPECT_EQ(t1.bits(), 0xFF000000020ull);
    EXPECT_EQ(Tex1::of(t1.bits()).k, -16);
    // An out-of-range value stays in its field: U past 14 bits does not reach V.
    EXPECT_EQ((Uv{.u = 0x1FFFF, .v = 0}.bits()), 0x3FFFull);
    EXPECT_FLOAT_EQ(Rgbaq::of(Rgbaq{.r = 1, .q = 0.5f}.bits()).q, 0.5f);
}

} // namespace
