// Envelopes and envelope maps: the curves' figures, lookups that reset the default, repeated keys, and
// streams whose counts run past their bytes.
#include "Audio/Envelope.h"
#include "Audio/SoundFactory.h"
#include "audio_fixture.h"
#include "support/mutation.h"
#include "support/print_capture.h"

namespace {

using namespace audiotest;

// One input block of one envelope with the given points.
Words oneEnvelope(u32 input, u32 param, f32 storedDefault, std::vector<std::pair<f32, f32>> points) {
    // The words run block count, input, envelope count, parameter, stored default, point count,
    // then x and y for each point. Two points make 6 + 4 = 10 words, or 40 bytes, the length the
    // overrun test cuts into.
    Words w;
    w.u(1).u(input).u(1).u(param).f(storedDefault).u(static_cast<u32>(points.size()));
    for (auto [x, y] : points) w.f(x).f(y);
    return w;
}

struct Probe {
    f32 at, expect;
};

TEST(Envelopes, CurvesThroughTheirPoints) {
    struct Case {
        const char* what;
        u32 param;
        std::vector<std::pair<f32, f32>> points;
        // Past the last point a curve stays level, as pan does with 1 at 20. Before the first
        // point it runs on in a straight line: pan drops 0.05 per unit from (0, 0.5) through (-10,
        // 0), so -20 gives -0.5. Two points at one x make a step, and the later one holds at that
        // x.
        std::vector<Probe> probes;
    } cases[] = {
        {"volume by distance",
         1,
         {{10, 0.2f}, {50, 0}},
         {{0, 0.5f}, {5, 0.35f}, {10, 0.2f}, {30, 0.1f}, {50, 0}, {90, 0}}},
        {"pan by side offset",
         2,
         {{-10, 0}, {10, 1}},
         {{0, 0.5f}, {-5, 0.25f}, {5, 0.75f}, {20, 1}, {-20, -0.5f}}},
        {"first point at 0", 1, {{0, 0.8f}, {10, 0.4f}}, {{0, 0.8f}, {5, 0.6f}, {10, 0.4f}}},
        {"step", 1, {{10, 0.9f}, {10, 0.1f}, {20, 0.1f}}, {{5, 0.7f}, {10, 0.1f}, {15, 0.1f}}},
        {"unsorted stream", 1, {{50, 0}, {10, 0.2f}}, {{5, 0.35f}, {30, 0.1f}}},
    };
    for (const Case& c : cases) {
        // The stored default 7 must not show in any result. The lookup puts the parameter's own
        // default in its place, and that acts as a point at 0: volume at 5 lies halfway between
        // (0, 0.5) and (10, 0.2), which is 0.35.
        Words w = oneEnvelope(0, c.param, 7.0f, c.points);
        CEnvelopeMap map;
        ASSERT_TRUE(map.load(w.b.data(), static_cast<u32>(w.b.size()))) << c.what;
        CEnvelope* e = map.getEnvelope(0, static_cast<s32>(c.param));
        for (const Probe& p : c.probes)
            EXPECT_NEAR(e->evaluate(p.at), p.expect, 1e-6f) << c.what << " at " << p.at;
    }
}

TEST(Envelopes, MissingEnvelopeGivesTheParametersDefault) {
    CEnvelopeMap map;
    // Nothing was loaded, so each lookup has to create its envelope. Without points the curve is
    // flat at the parameter's default, whatever the distance or its sign.
    EXPECT_EQ(map.getEnvelope(0, 1)->evaluate(3.0f), 0.5f);
    EXPECT_EQ(map.getEnvelope(1, 2)->evaluate(-3.0f), 0.5f);
    EXPECT_EQ(map.getEnvelope(2, 4)->evaluate(1.0f), 0.5f);
    EXPECT_EQ(map.getEnvelope(2, 3)->evaluate(1.0f), 1.0f);
    EXPECT_EQ(map.getEnvelope(0, 1), map.getEnvelope(0, 1)); // created once, kept
}

TEST(Envelopes, RepeatedPairKeepsTheLast) {
    Words w;
    w.u(2);
    w.u(0).u(1).u(1).f(0).u(1).f(10).f(0.1f);
    w.u(0).u(1).u(1).f(0).u(1).f(10).f(0.9f);
    CEnvelopeMap map;
    ASSERT_TRUE(map.load(w.b.data(), static_cast<u32>(w.b.size())));
    EXPECT_EQ(map.data.size(), 1u);
    // 20 lies past the only point, so the answer is that point's y and tells which of the two
    // blocks was kept.
    EXPECT_NEAR(map.getEnvelope(0, 1)->evaluate(20), 0.9f, 1e-6f);
}

TEST(Envelopes, StreamOverrunningItsBytesIsRefused) {
    Words good = oneEnvelope(0, 1, 0, {{10, 0.2f}, {50, 0}});
    // The cuts fall before the block count, inside it, after the input, just before the point
    // count, and one word short of the last y.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, size_t{20}, good.b.size() - 4}) {
        CEnvelopeMap map;
        PrintCapture cap;
        EXPECT_FALSE(map.load(good.b.data(), static_cast<u32>(cut))) << cut;
        EXPECT_NE(cap.text.find("EnvelopeMap:"), std::string::npos) << cut;
        EXPECT_TRUE(map.data.empty()) << cut;
        // A refused map must stay usable: with no envelope kept, 30 gives the default 0.5 and not
        // the 0.1 of the whole stream.
        EXPECT_EQ(map.getEnvelope(0, 1)->evaluate(30), 0.5f) << cut;
    }
    Words huge;
    // At 8 bytes a point this count needs 0x3FFFFFFF8 bytes. Cut to 32 bits and added to the 24
    // bytes already read, that would wrap to 16 and seem to fit.
    huge.u(1).u(0).u(1).u(1).f(0).u(0x7FFFFFFF);
    CEnvelopeMap map;
    PrintCapture cap;
    EXPECT_FALSE(map.load(huge.b.data(), static_cast<u32>(huge.b.size())));
}

class DefaultEnvelopes : public AudioTest {};

TEST_F(DefaultEnvelopes, SubFile92OfTheBankIsTheDefaultMap) {
    mkdisc::PackedFile p;
    // The filler takes indices 0 to 91, so the map added next lands at 92.
    for (int i = 0; i < 92; ++i) p.add(Bytes(1, 0));
    Words w = oneEnvelope(0, 1, 0, {{10, 0.2f}, {50, 0}});
    p.add(w.b);
    Bank bank(p);
    CSoundFactory::initDefaultEnvelopes(bank.data());
    CEnvelopeMap* map = CSoundFactory::getDefaultEnvelopes();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(CSoundFactory::defEnvId, 0);
    EXPECT_NEAR(map->getEnvelope(0, 1)->evaluate(30), 0.1f, 1e-6f);
}

// Damaged maps: every copy is read inside its bytes, and a refusal says so.
TEST(Envelopes, DamagedStreamsAreReadInsideTheirBytes) {
    Words w;
    w.u(3);
    w.u(0).u(1).u(1).f(0.5f).u(3).f(5).f(1).f(20).f(0.3f).f(60).f(0);
    w.u(1).u(1).u(2).f(0.5f).u(2).f(-10).f(0).f(10).f(1);
    w.u(3).u(1).u(1).f(0).u(2).f(2).f(0.2f).f(15).f(1);
    // The first four fields are the block count and, in the first block, the envelope count, the
    // parameter and the point count, which steer how far the loader reads.
    std::vector<kvtest::Field> fields = {{0, 4}, {8, 4}, {12, 4}, {20, 4}, {68, 4}};
    kvtest::Mutator m(w.b, 92, fields);
    kvtest::MutationStats st =
        kvtest::runMutations("envelope map", m, kvtest::mutationCount(3000), [](u8* d, u32 size) {
            CEnvelopeMap map;
            const bool ok = map.load(d, size);
            // The lookup runs after a refusal too, so whatever a failed load leaves behind is
            // exercised as well.
            map.getEnvelope(0, 1)->evaluate(12.0f);
            return ok;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
}

} // namespace
