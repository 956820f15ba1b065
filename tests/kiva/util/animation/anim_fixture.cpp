/*
 * Makes the inputs and comparisons that the animation tests share: chain skeletons, guarded poses,
 * version 3 and version 6 files held as byte vectors, and quaternion checks. The file builders
 * append little-endian fields through W. buildV3 reserves its joint table and patches it once the
 * key positions are known, while buildV6 collects times and key data separately and joins them
 * behind the header. A global test environment prepares the math tables, heap and stdio before the
 * first test runs.
 */
#include "anim_fixture.h"

#include "base/x_math.h"
#include "base/x_stdio.h"

#include <cmath>

namespace animtest {

namespace {
// What x_Init does for these Parts: the sine table (the heading channel's rotations) and the heap.
struct SystemEnvironment : ::testing::Environment {
    void SetUp() override {
        x_InitMATH();
        x_MemoryInit();
        x_InitSTDIO(); // the readers' reports
    }
};
// Registration runs during static initialisation, ahead of RUN_ALL_TESTS as GoogleTest requires.
// GoogleTest owns the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SystemEnvironment);
} // namespace

Skeleton::Skeleton(uint32_t n) : bones(n) {
    std::memset(bones.data(), 0, n * sizeof(_bone));
    for (uint32_t i = 0; i < n; ++i) {
        bones[i].boneID = i;
        // The root names itself as parent, because i - 1 would wrap around for the unsigned index
        // 0.
        bones[i].parentID = i ? i - 1 : 0;
        bones[i].parentToBone.x = 0.0f, bones[i].parentToBone.y = 10.0f, bones[i].parentToBone.z = 0.0f;
    }
    skel.boneCount = n;
    // skel points into the vector's storage, so bones must not be resized after this.
    skel.boneArray = bones.data();
}

// 16 spare bytes for alignment, 16 for the root values, 16 per rotation and 64 of guard, all
// preset to 0xA5.
Pose::Pose(uint32_t bones) : mem(16 + 16 + 16 * bones + 64, 0xA5), n(bones) {}

bool Pose::guardIntact() {
    uint8_t* end = aligned() + 16 + 16 * n;
    // Alignment takes at most 15 bytes, so at least 65 remain behind end and the 48 checked here
    // fit.
    for (int i = 0; i < 48 && end + i < mem.data() + mem.size(); ++i)
        if (end[i] != 0xA5) return false;
    return true;
}

void Pose::fill(float v) {
    float* f = reinterpret_cast<float*>(aligned());
    for (uint32_t i = 0; i < 4 + 4 * n; ++i) f[i] = v;
}

Bytes buildV3(const std::vector<std::vector<HKey>>& joints, uint32_t storedJointCount) {
    W w;
    w.u16(3), w.u8(0), w.u8(0), w.f32(1.0f);
    // The default 0xFFFFFFFF stores the true count; another value makes the header claim a count
    // that differs from the table.
    w.u32(storedJointCount == 0xFFFFFFFF ? uint32_t(joints.size()) : storedJointCount);
    w.u32(0);
    w.u32(20); // joint entries right after
    size_t table = w.b.size();
    // Each entry is a key count and an offset from the file start, zero until patched below. With
    // two joints of three 28-byte keys, the keys start at 20 + 2 * 8 = 36 and 36 + 84 = 120.
    for (size_t j = 0; j < joints.size(); ++j) w.u32(0), w.u32(0);
    for (size_t j = 0; j < joints.size(); ++j) {
        w.put32(table + 8 * j, uint32_t(joints[j].size()));
        w.put32(table + 8 * j + 4, uint32_t(w.b.size()));
        for (const HKey& k : joints[j]) {
            w.f32(k.time);
            for (float v : k.r) w.f32(v);
            for (float v : k.t) w.f32(v);
        }
    }
    return w.b;
}

Bytes buildV6(uint8_t rev, uint8_t sub, uint16_t length, const std::vector<V6Channel>& channels) {
    const bool compact = rev == 1 && sub == 1;
    uint16_t start[26];
    // 0xFFFF marks a channel without keys. Used channels hold the index of their first key,
    // counted over all channels together.
    for (uint16_t& s : start) s = 0xFFFF;
    W times, data;
    uint32_t index = 0;
    for (const V6Channel& c : channels) {
        start[c.channel] = uint16_t(index);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            // The time slot of a channel's first key carries the channel's key count, which is why
            // ticks is ignored there.
            uint32_t t = k == 0 ? uint32_t(c.keys.size()) : c.keys[k].ticks;
            if (compact)
                times.u8(uint8_t(t));
            else
                times.u16(uint16_t(t));
            EXPECT_EQ(c.keys[k].data.size(), compact ? 10u : 16u);
            data.b.insert(data.b.end(), c.keys[k].data.begin(), c.keys[k].data.end());
            ++index;
        }
    }
    W w;
    const uint16_t timeOff = 16 + 52;
    uint16_t dataOff = uint16_t(timeOff + times.b.size());
    // Must round the same way as the align(4) below, or the stored offset would miss the data:
    // five one-byte times end at 68 + 5 = 73, so the data starts at 76.
    dataOff = uint16_t((dataOff + 3) & ~3);
    w.u16(6), w.u8(rev), w.u8(sub), w.u16(length), w.u16(timeOff), w.u16(0), w.u16(dataOff), w.u32(0);
    for (uint16_t s : start) w.u16(s);
    w.b.insert(w.b.end(), times.b.begin(), times.b.end());
    w.align(4);
    w.b.insert(w.b.end(), data.b.begin(), data.b.end());
    return w.b;
}

Bytes key16(const int16_t r[3], const int16_t t[3], const uint32_t pR[3], const uint32_t pT[3],
            uint32_t spin) {
    // Spin sits in bits 0-2, value powers in bits 8-19 and tangent powers in bits 20-31, four bits
    // per axis. Powers {1, 2, 3} in pR give 0x32100; a null array leaves its bits zero.
    uint32_t bits = spin & 7u;
    for (int a = 0; a < 3; ++a) {
        if (pR) bits |= (pR[a] & 15u) << (8 + 4 * a);
        if (pT) bits |= (pT[a] & 15u) << (20 + 4 * a);
    }
    W w;
    w.u32(bits);
    for (int a = 0; a < 3; ++a) w.u16(uint16_t(r[a]));
    for (int a = 0; a < 3; ++a) w.u16(uint16_t(t ? t[a] : 0));
    return w.b;
}

Bytes key16v(int16_t x, int16_t y, int16_t z) {
    const int16_t r[3] = {x, y, z}, t[3] = {0, 0, 0};
    return key16(r, t);
}

::testing::AssertionResult quatEq(const _quaternion& a, const _quaternion& b, float eps) {
    // Components are compared directly, so q and -q count as different although they are the same
    // rotation. The negated test below also makes a NaN fail.
    const float d[4] = {a.S - b.S, a.Axis.x - b.Axis.x, a.Axis.y - b.Axis.y, a.Axis.z - b.Axis.z};
    for (float v : d)
        if (!(std::fabs(v) <= eps))
            return ::testing::AssertionFailure()
                   << "(" << a.S << ", " << a.Axis.x << ", " << a.Axis.y << ", " << a.Axis.z << ") vs ("
                   << b.S << ", " << b.Axis.x << ", " << b.Axis.y << ", " << b.Axis.z << ")";
    return ::testing::AssertionSuccess();
}

_quaternion fromAngles(float x, float y, float z) {
    _quaternion q;
    Q_SetupFromAngles(&q, x, y, z);
    return q;
}

} // namespace animtest
