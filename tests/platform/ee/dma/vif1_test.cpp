/*
 * Feeds VIF1 command words straight to the interpreter, without DMA, and checks what they leave in
 * VU1 data memory, the VIF registers and the packets sent to the GS. The interpreter keeps its
 * state between feeds, so a command may begin in one call and end in a later one; the tests that
 * loop over cases reset it before each. Many tests end by reading the low two bits of the register
 * at 0x00, which are zero once no command is waiting for data.
 */
#include "dma_fixture.h"
#include "platform/ee/vu1_control.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vif1_control.h"

#include <array>
#include <cstring>
#include <string>

namespace {

using Q = std::array<uint32_t, 4>;
using vif1::unpackCode;
using vif1::vifCode;

class Vif1 : public DmaTest {
  protected:
    // Static, so that lambdas without captures can call it. A failed ASSERT returns from this
    // helper only; the calling test carries on.
    static void feed(std::vector<uint32_t> w) {
        ASSERT_TRUE(vif1::feed(w.data(), static_cast<uint32_t>(w.size())));
    }
    static Q at(uint32_t addr) {
        const uint32_t* q = vu1::state().qw(addr);
        return {q[0], q[1], q[2], q[3]};
    }
    static void fill(uint32_t from, uint32_t n, uint32_t value) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t* q = vu1::state().qw(from + i);
            q[0] = q[1] = q[2] = q[3] = value;
        }
    }
};

struct UnpackCase {
    const char* name;
    uint32_t format; // low five bits of the command
    uint32_t num;
    bool usn;
    std::vector<uint32_t> data;
    std::vector<Q> expect; // from VU address 10
};

TEST_F(Vif1, EveryUnpackFormatGivesTheHardwareValues) {
    // In the V3 rows, w is the element that follows the vector, so the first qword ends in 4,
    // which is also x of the second. The last vector has nothing after it in its own data and
    // expects 0, not bits of the next command. V4-5 widens each 5-bit field by 3 bits and the top
    // bit by 7: 0xFFFF gives 0xF8, 0xF8, 0xF8, 0x80, and 0x0421 gives 8, 8, 8, 0.
    const UnpackCase cases[] = {
        {"S-32", 0x00, 1, false, {0x11223344}, {{0x11223344, 0x11223344, 0x11223344, 0x11223344}}},
        {"S-16 signed", 0x01, 1, false, {0x8888}, {{0xFFFF8888, 0xFFFF8888, 0xFFFF8888, 0xFFFF8888}}},
        {"S-16 unsigned", 0x01, 1, true, {0x8888}, {{0x8888, 0x8888, 0x8888, 0x8888}}},
        {"S-8 signed", 0x02, 1, false, {0x88}, {{0xFFFFFF88, 0xFFFFFF88, 0xFFFFFF88, 0xFFFFFF88}}},
        {"S-8 unsigned", 0x02, 1, true, {0x88}, {{0x88, 0x88, 0x88, 0x88}}},
        {"V2-32", 0x04, 1, false, {1, 2}, {{1, 2, 1, 2}}},
        {"V2-16", 0x05, 1, false, {0xFFFF0001}, {{1, 0xFFFFFFFF, 1, 0xFFFFFFFF}}},
        {"V2-8", 0x06, 2, true, {0x0201807F}, {{0x7F, 0x80, 0x7F, 0x80}, {1, 2, 1, 2}}},
        {"V3-32 (w = what follows)", 0x08, 2, false, {1, 2, 3, 4, 5, 6}, {{1, 2, 3, 4}, {4, 5, 6, 0}}},
        {"V3-16", 0x09, 2, false, {0x00020001, 0x00040003, 0x00060005}, {{1, 2, 3, 4}, {4, 5, 6, 0}}},
        {"V3-8", 0x0A, 2, false, {0x04030201, 0x0605}, {{1, 2, 3, 4}, {4, 5, 6, 0}}},
        {"V4-32", 0x0C, 1, false, {1, 2, 3, 4}, {{1, 2, 3, 4}}},
        {"V4-16 signed", 0x0D, 1, false, {0xFFFF0001, 0x80000003}, {{1, 0xFFFFFFFF, 3, 0xFFFF8000}}},
        {"V4-8 unsigned", 0x0E, 1, true, {0x04FF0201}, {{1, 2, 0xFF, 4}}},
        {"V4-5", 0x0F, 2, false, {0x0421FFFF}, {{0xF8, 0xF8, 0xF8, 0x80}, {8, 8, 8, 0}}},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        vif1::reset();
        // A marker pattern in the target and beyond it, so that a qword written past the expected
        // ones shows up in the check after the loop.
        fill(10, 4, 0xEEEEEEEE);
        // The low byte is CL and the high byte WL. With both 4, qwords are written one after
        // another, with no skipping or filling.
        std::vector<uint32_t> w{vifCode(vif1::VIF_STCYCL, 0, 0x0404),
                                unpackCode(c.format, c.num, 10, false, c.usn)};
        w.insert(w.end(), c.data.begin(), c.data.end());
        w.insert(w.end(), {vifCode(vif1::VIF_STMASK), 0x5A5A5A5A}); // the next command, in the same feed
        feed(w);
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(at(10 + uint32_t(i)), c.expect[i]) << "qword " << i;
        EXPECT_EQ(at(10 + uint32_t(c.expect.size())), (Q{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}));
        // The mask arrives here only if the unpack stopped at the right word: one too few or too
        // many, and STMASK's code would be taken as data or its data as a code.
        EXPECT_EQ(vif1::readReg(0x70), 0x5A5A5A5Au);
        EXPECT_EQ(vif1::readReg(0x00) & 3, 0u); // idle: the command took exactly its data
    }
}

// V4-8 and V4-16 of every length up to a few groups of the widths the unpack takes at once, signed and
// unsigned, over bytes on both sides of 0x80, with AVX2 and with SSE2 only: each element as one at a time
// gives it, and the same whether the command's data comes in the feed of its code or in a later one.
TEST_F(Vif1, LongUnpacksOfSmallElementsGiveEachElementsValue) {
    for (const bool wide : {true, false})
        for (const uint32_t format : {0x0Eu, 0x0Du})
            for (const bool usn : {false, true})
                for (const uint32_t num : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 17u})
                    for (const bool split : {false, true}) {
                        vif1::setWideUnpack(wide);
                        SCOPED_TRACE(std::to_string(format) + (usn ? " unsigned " : " signed ") +
                                     std::to_string(num) + (split ? " split" : "") + (wide ? " wide" : ""));
                        const uint32_t bytes = format == 0x0E ? 4 * num : 8 * num;
                        std::vector<uint8_t> in(bytes);
                        // The bytes start 0x7D, 0xA2, 0xC7, 0xEC, 0x11. As 37 is odd, no value
                        // repeats within 256 bytes, and the longest case has 136, so an element
                        // taken from the wrong place cannot match by chance.
                        for (uint32_t k = 0; k < bytes; ++k) in[k] = uint8_t(k * 37 + 0x7D);
                        std::vector<uint32_t> data((bytes + 3) / 4);
                        std::memcpy(data.data(), in.data(), bytes);
                        vif1::reset();
                        fill(10, num + 1, 0xEEEEEEEE);
                        std::vector<uint32_t> w{vifCode(vif1::VIF_STCYCL, 0, 0x0404),
                                                unpackCode(format, num, 10, false, usn)};
                        // Taken before the data is appended, so w.size() is still the two codes.
                        // Nine V4-8 vectors are 9 words and cut at 2 + 4 = 6; a single one cuts at
                        // 2, leaving all its data to the second feed. Three V4-16 vectors cut at 2
                        // + 3 = 5, in the middle of a vector.
                        const size_t cut = split ? w.size() + data.size() / 2 : w.size() + data.size();
                        w.insert(w.end(), data.begin(), data.end());
                        feed(std::vector<uint32_t>(w.begin(), w.begin() + long(cut)));
                        if (cut < w.size()) feed(std::vector<uint32_t>(w.begin() + long(cut), w.end()));
                        for (uint32_t e = 0; e < 4 * num; ++e) {
                            uint32_t want;
                            if (format == 0x0E) {
                                want = usn ? in[e] : uint32_t(int32_t(int8_t(in[e])));
                            } else {
                                // Halfwords are little-endian: the first bytes 0x7D, 0xA2 make
                                // 0xA27D, which becomes 0xFFFFA27D when signed.
                                const uint16_t h = uint16_t(in[2 * e] | in[2 * e + 1] << 8);
                                want = usn ? h : uint32_t(int32_t(int16_t(h)));
                            }
                            EXPECT_EQ(at(10 + e / 4)[e % 4], want) << "element " << e;
                        }
                        EXPECT_EQ(at(10 + num), (Q{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}));
                        EXPECT_EQ(vif1::readReg(0x00) & 3, 0u);
                    }
    // The last passes ran with the wide unpack off; turn it on again for the tests that follow.
    vif1::setWideUnpack(true);
}

// NOP runs of every length up to a few of the groups of four the interpreter skips at once, before,
// between and after two commands in one feed: each command takes its own data, and CODE is the last code.
TEST_F(Vif1, NopRunsOfEveryLengthLeadToTheNextCommand) {
    for (uint32_t before = 0; before < 10; ++before)
        for (uint32_t after = 0; after < 10; ++after) {
            SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(after));
            vif1::reset();
            // A zero word is a NOP code.
            std::vector<uint32_t> w(before, 0);
            // Both run lengths are put into the commands' values, so a result left over from
            // another pass would not match.
            w.insert(w.end(), {vifCode(vif1::VIF_STMASK), 0x5A5A0000 + before});
            w.insert(w.end(), after, 0);
            w.push_back(vifCode(vif1::VIF_STCYCL, 0, 0x0100 + after));
            w.insert(w.end(), before, 0);
            feed(w);
            EXPECT_EQ(vif1::readReg(0x70), 0x5A5A0000 + before);
            EXPECT_EQ(vif1::readReg(0x40), 0x0100 + after);
            // Trailing NOPs are codes too, so CODE ends as 0 unless before is 0 and STCYCL is the
            // final word.
            EXPECT_EQ(vif1::readReg(0x80), before ? 0u : vifCode(vif1::VIF_STCYCL, 0, 0x0100 + after));
            EXPECT_EQ(vif1::readReg(0x00) & 3, 0u);
        }
}

TEST_F(Vif1, DifferenceModeAddsAndUpdatesTheRow) {
    std::vector<uint32_t> w{
        vifCode(vif1::VIF_STCYCL, 0, 0x0404), vifCode(vif1::VIF_STROW), 0x1000, 0x1000, 0x1000, 0x1000,
        vifCode(vif1::VIF_STMOD, 0, 2),       unpackCode(0x0C, 4, 0)};
    // Each vector is added to the row, and the sum is both written and kept as the next row. For x
    // the data is 0, 4, 8, 12, so ROW ends at 0x1000 + 24 = 0x1018; for w it is 3, 7, 11, 15,
    // which gives 0x1024.
    for (uint32_t i = 0; i < 16; ++i) w.push_back(i);
    feed(w);
    EXPECT_EQ(at(0), (Q{0x1000, 0x1001, 0x1002, 0x1003}));
    EXPECT_EQ(at(1), (Q{0x1004, 0x1006, 0x1008, 0x100A}));
    EXPECT_EQ((Q{vif1::readReg(0x100), vif1::readReg(0x110), vif1::readReg(0x120), vif1::readReg(0x130)}),
              (Q{0x1018, 0x101C, 0x1020, 0x1024}));
}

TEST_F(Vif1, WriteCycleSkipsAndFillsWithMask) {
    fill(0, 8, 0xEEEEEEEE);
    const Q old{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
    // CL 2 WL 1: every other qword
    feed({vifCode(vif1::VIF_STCYCL, 0, 0x0102), unpackCode(0x0C, 3, 0), 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
    // Vector n lands at address 2n, and the skipped qwords keep their contents.
    EXPECT_EQ(at(0), (Q{1, 1, 1, 1}));
    EXPECT_EQ(at(1), old);
    EXPECT_EQ(at(2), (Q{2, 2, 2, 2}));
    EXPECT_EQ(at(4), (Q{3, 3, 3, 3}));

    // CL 1 WL 2: two vectors fill four qwords; the filled row takes COL[1] (mask 2), x of row 0 keeps memory
    // (3)
    fill(0, 8, 0xEEEEEEEE);
    // NUM counts qwords written, not vectors read: 4 here, from only 8 data words. Format 0x1C is
    // V4-32 with the mask bit 0x10. The mask has two bits per element and a byte per row of the
    // cycle: 0x03 protects x and takes y, z, w from the data, and 0xAA takes all four from COL.
    // Address 2 starts a new cycle and uses the 0x03 row again.
    feed({vifCode(vif1::VIF_STCYCL, 0, 0x0201), vifCode(vif1::VIF_STCOL), 0xC0, 0xC1, 0xC2, 0xC3,
          vifCode(vif1::VIF_STMASK), 0xAA03, unpackCode(0x1C, 4, 0), 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(at(0), (Q{0xEEEEEEEE, 2, 3, 4}));
    EXPECT_EQ(at(1), (Q{0xC1, 0xC1, 0xC1, 0xC1}));
    EXPECT_EQ(at(2), (Q{0xEEEEEEEE, 6, 7, 8}));
    EXPECT_EQ(at(3), (Q{0xC1, 0xC1, 0xC1, 0xC1}));
    EXPECT_EQ(vif1::readReg(0x00) & 3, 0u);
}

TEST_F(Vif1, FlgUnpacksRelativeToTops) {
    // OFFSET comes after BASE because it is what copies BASE into TOPS. The unpack's address 2 is
    // then added to TOPS: 100 + 2 = 102.
    feed({vifCode(vif1::VIF_BASE, 0, 100), vifCode(vif1::VIF_OFFSET, 0, 50),
          vifCode(vif1::VIF_STCYCL, 0, 0x0404), unpackCode(0x0C, 1, 2, true), 7, 8, 9, 10});
    EXPECT_EQ(vif1::readReg(0xC0), 100u); // TOPS = BASE after OFFSET
    EXPECT_EQ(at(102), (Q{7, 8, 9, 10}));
}

TEST_F(Vif1, DirectDataMaySpanFeeds) {
    // Three NOPs put the DIRECTHL code in the last word of its qword, so that its data starts on a
    // qword boundary. The count of 2 covers the rest of this array and all of b.
    alignas(16) uint32_t a[8] = {0, 0, 0, vifCode(vif1::VIF_DIRECTHL, 0, 2), 0xA0, 0xA1, 0xA2, 0xA3};
    alignas(16) uint32_t b[4] = {0xB0, 0xB1, 0xB2, 0xB3};
    ASSERT_TRUE(vif1::feed(a, 8));
    ASSERT_TRUE(vif1::feed(b, 1)); // a qword split across feeds
    ASSERT_TRUE(vif1::feed(b + 1, 3));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, 2);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3}));
    EXPECT_EQ(vif1::readReg(0x00) & 3, 0u);
}

// The GS reads GIF data as 64-bit words: a quadword staged across feeds is handed over 16-byte aligned,
// as every whole quadword is.
TEST_F(Vif1, StagedDirectQuadwordsReachTheGsAligned) {
    // Static because the observer is a plain function without captures; it is emptied first, since
    // it outlives a run of the test.
    static std::vector<uintptr_t> misaligned;
    misaligned.clear();
    gs::setTransferObserver(
        [](void*, int, const void* q, uint32_t) {
            if (reinterpret_cast<uintptr_t>(q) % 16) misaligned.push_back(reinterpret_cast<uintptr_t>(q));
        },
        nullptr);
    alignas(16) uint32_t a[8] = {0, 0, 0, vifCode(vif1::VIF_DIRECTHL, 0, 2), 0xA0, 0xA1, 0xA2, 0xA3};
    alignas(16) uint32_t b[4] = {0xB0, 0xB1, 0xB2, 0xB3};
    ASSERT_TRUE(vif1::feed(a, 8));
    ASSERT_TRUE(vif1::feed(b, 1));
    // b + 1 lies 4 bytes past a 16-byte boundary, so passing on the caller's pointer would be seen
    // as misaligned. The split qword has to be gathered in aligned storage first.
    ASSERT_TRUE(vif1::feed(b + 1, 3));
    EXPECT_TRUE(misaligned.empty());
}

TEST_F(Vif1, UnpackPastTheEndOfVuMemoryWrapsWithAMessage) {
    auto lines = messagesOf([] {
        // Address 1023 is the last qword, so the second vector goes to 1024, which wraps to 0.
        feed({vifCode(vif1::VIF_STCYCL, 0, 0x0404), unpackCode(0x0C, 2, 1023), 1, 1, 1, 1, 2, 2, 2, 2});
    });
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(at(1023), (Q{1, 1, 1, 1}));
    EXPECT_EQ(at(0), (Q{2, 2, 2, 2}));
}

} // namespace
