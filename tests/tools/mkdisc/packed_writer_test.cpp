// The packed-file writer's layout: entries with their padding counts, the closing entry, the label table
// padded with its closing entry, shared entries, and what it refuses.
#include "packed_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

uint32_t word(const mkdisc::Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

TEST(PackedWriter, EntriesPaddingLabelsAndData) {
    mkdisc::PackedFile pf;
    pf.beginLabel(0);
    pf.add(mkdisc::Bytes(16, 0xA1)); // padding 0
    pf.add(mkdisc::Bytes(1, 0xB2));  // padding 15
    pf.beginLabel(2);                // label 1 empty
    pf.add(mkdisc::Bytes(20, 0xC3)); // padding 12
    const mkdisc::Bytes b = pf.bytes();
    // 4 + 4 x 4 entries + 4 x 4 label words = 36, data from 48.
    EXPECT_EQ(word(b, 0), 3u);
    EXPECT_EQ(word(b, 4), 48u);
    EXPECT_EQ(word(b, 8), 64u | 15u);
    EXPECT_EQ(word(b, 12), 80u | 12u);
    EXPECT_EQ(word(b, 16), 112u);                    // closing entry: the end of the data
    const uint32_t labels[] = {0, 2, 2, 3, 3, 3, 3}; // first[0..2], closing 3, then its copies to byte 48
    for (size_t i = 0; i < std::size(labels); ++i) EXPECT_EQ(word(b, 20 + 4 * i), labels[i]) << i;
    ASSERT_EQ(b.size(), 112u);
    EXPECT_EQ(b[48], 0xA1);
    EXPECT_EQ(b[64], 0xB2);
    EXPECT_EQ(b[65], 0); // padding
    EXPECT_EQ(b[80], 0xC3);
    EXPECT_EQ(b[99], 0xC3);
    EXPECT_EQ(b[100], 0);
}

TEST(PackedWriter, SharedEntriesCarryOneOffsetAndTheDataOnce) {
    mkdisc::PackedFile pf;
    pf.add(mkdisc::Bytes(40, 1));
    EXPECT_EQ(pf.addSameAsPrevious(), 1u);
    EXPECT_EQ(pf.addSameAsPrevious(), 2u);
    pf.add(mkdisc::Bytes(16, 2));
    const mkdisc::Bytes b = pf.bytes();
    // 4 + 5 x 4 + 4 = 28, data from 32.
    EXPECT_EQ(word(b, 4), 32u); // shared: padding 0
    EXPECT_EQ(word(b, 8), 32u);
    EXPECT_EQ(word(b, 12), 32u | 8u); // the run's last entry holds the padding
    EXPECT_EQ(word(b, 16), 80u);
    EXPECT_EQ(word(b, 20), 96u);
    EXPECT_EQ(b.size(), 96u);
}

TEST(PackedWriter, EmptyFileAndRefusals) {
    const mkdisc::Bytes empty = mkdisc::PackedFile().bytes();
    ASSERT_EQ(empty.size(), 16u); // N = 0, closing entry 16, one closing label word, padding
    EXPECT_EQ(word(empty, 4), 16u);
    mkdisc::PackedFile pf;
    EXPECT_THROW(pf.addSameAsPrevious(), std::invalid_argument);
    EXPECT_THROW(pf.add({}), std::invalid_argument);
    pf.beginLabel(3);
    EXPECT_THROW(pf.beginLabel(3), std::invalid_argument);
    EXPECT_THROW(pf.beginLabel(1), std::invalid_argument);
    EXPECT_EQ(pf.labelCount(), 4u);
}

} // namespace
