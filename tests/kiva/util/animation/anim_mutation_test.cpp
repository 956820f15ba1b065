// Damaged animations of every format: offsets, counts and strides are checked against the file's length,
// nothing outside it is read, and what cannot be sampled is reported.
#include "anim_fixture.h"
#include "anim_writer.h"
#include "tests/support/mutation.h"

using namespace animtest;

namespace {

// Channels 0, 1, the heading (11) and the root position (25), three keys each.
Bytes sampleV6(uint8_t rev, uint8_t sub) {
    const bool compact = rev == 1 && sub == 1;
    std::vector<V6Channel> ch;
    for (uint32_t c : {0u, 1u, 11u, 25u}) {
        V6Channel v{c, {}};
        for (uint32_t k = 0; k < 3; ++k) {
            Bytes key = compact ? Bytes{0x11, 0x22, 0x33, 0x04, uint8_t(10 * k), 20, 30, 1, 2, 3}
                                : key16v(int16_t(100 * k), int16_t(-50 * k), int16_t(c));
            v.keys.push_back({k * (compact ? 20u : 2000u), key});
        }
        ch.push_back(v);
    }
    return buildV6(rev, sub, uint16_t(rev == 2 ? 4096 : 16384), ch);
}

Bytes sampleV3() {
    std::vector<std::vector<HKey>> joints(3);
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t k = 0; k < 3; ++k)
            joints[j].push_back({0.5f * k, {0.1f * j, 0.2f, 0.3f}, {0, 0.1f, 0}});
    return buildV3(joints);
}

struct Format {
    const char* name;
    Bytes sample;
    uint32_t bones;
    std::vector<kvtest::Field> fields;
};

std::vector<Format> formats() {
    const auto motion = mkdisc::makeSwingMotion(4, 12);
    std::vector<kvtest::Field> v6 = {{4, 2}, {6, 2}, {10, 2}};
    for (uint32_t c = 0; c < 26; ++c) v6.push_back({16 + 2 * c, 2});
    return {
        {"animation (version 1)", mkdisc::writeQtnAnimation(motion), 4, {{4, 4}}},
        {"animation (version 2)", mkdisc::writeFixedQtnAnimation(motion), 4, {{4, 4}}},
        {"animation (version 3)", sampleV3(), 33, {{8, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}}},
        {"animation (version 6.1)", sampleV6(1, 0), 33, v6},
        {"animation (version 6.1.1)", sampleV6(1, 1), 33, v6},
        {"animation (version 6.2)", sampleV6(2, 0), 33, v6},
    };
}

// Samples the copy at times inside, at the ends of and outside the motion, plain and mirrored.
bool sampleAll(u8* p, u32 size, Skeleton& s) {
    Pose pose(s.skel.boneCount);
    kvAnimForgetReports(p);
    for (f32 t : {-1.0f, 0.0f, 0.3f, 0.9f, 50.0f})
        for (s32 mirror : {0, 1})
            kvAnimGetAngle(pose.a(), reinterpret_cast<_animation*>(p), size, &s.skel, t, mirror);
    return pose.guardIntact();
}

// One damage per format that reached outside the file before its length was checked: a file a frame
// short, a joint table, a joint's keys, key times and key data past the end.
TEST(AnimDamage, OffsetsCountsAndStridesAreCheckedAgainstTheLength) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t bones;
        uint32_t offset, width, value; // a field set before the copy (width 0: none)
        uint32_t cut;                  // bytes cut off the end
    };
    const auto motion = mkdisc::makeSwingMotion(4, 12);
    std::vector<Case> cases = {
        {"version 1 a frame short", mkdisc::writeQtnAnimation(motion), 4, 0, 0, 0, 12 + 16 * 4},
        {"version 2 a frame short", mkdisc::writeFixedQtnAnimation(motion), 4, 0, 0, 0, 12 + 8 * 4},
        {"version 1 frames of a larger skeleton", mkdisc::writeQtnAnimation(motion), 5, 0, 0, 0, 0},
        {"version 3 joint table past the end", sampleV3(), 33, 16, 4, 0x7FFFFFF0, 0},
        {"version 3 joint keys past the end", sampleV3(), 33, 24, 4, 0x1000, 0},
        {"version 3 short of its joint table", sampleV3(), 33, 0, 0, 0, 0xFFFFFFFF},
        {"version 6 key times past the end", sampleV6(1, 0), 33, 6, 2, 0xFFF0, 0},
        {"version 6 key data past the end", sampleV6(2, 0), 33, 10, 2, 0xFFF0, 0},
        {"version 6.1.1 channel start past the end", sampleV6(1, 1), 33, 16, 2, 0x7000, 0},
        {"version 6 keys cut off", sampleV6(1, 0), 33, 0, 0, 0, 8},
    };
    const s32 redZones = x_HeapSetRedZones(1);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.width) std::memcpy(&c.file[c.offset], &c.value, c.width);
        const u32 size = c.cut == 0xFFFFFFFF ? 12 : static_cast<u32>(c.file.size() - c.cut);
        auto* p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(size), "", 0));
        std::memcpy(p, c.file.data(), size);
        Skeleton s(c.bones);
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(sampleAll(p, size, s));
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("out of range"), std::string::npos) << said;
        x_free(p);
    }
    x_HeapSetRedZones(redZones);
}

TEST(AnimMutation, EveryFormat) {
    for (Format& f : formats()) {
        Skeleton s(f.bones);
        bool guard = true;
        const kvtest::MutationStats st =
            kvtest::runMutations(f.name, kvtest::Mutator(f.sample, 11, f.fields), kvtest::mutationCount(800),
                                 [&](u8* p, u32 size) {
                                     guard = guard && sampleAll(p, size, s);
                                     return true;
                                 });
        EXPECT_TRUE(guard) << f.name;
        EXPECT_GT(st.messages, 0u) << f.name;
    }
}

} // namespace
