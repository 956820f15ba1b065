// The stunt and cheat tree writers: the disc's sources build, and a line the tree cannot take is
// refused with its source and line number.
#include "tree_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A path that cannot be opened is not reported here: it gives an empty string, which then goes to
// the builder like any other text.
std::string readSource(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the builder as a function pointer so that both trees share it, and passes "t.txt" as the
// source name, which is why each expected message starts with that. An empty result means the text
// was accepted; an exception of another type is not caught and fails the test.
std::string refusal(mkdisc::Bytes (*build)(const std::string&, const std::string&), const std::string& text) {
    try {
        build(text, "t.txt");
    } catch (const mkdisc::TreeError& e) { return e.what(); }
    return "";
}

TEST(TreeWriter, TheDiscSourcesBuild) {
    const mkdisc::Bytes stunts = mkdisc::buildStuntTree(readSource(STUNTS_TXT), "stunts.txt");
    const mkdisc::Bytes cheats = mkdisc::buildCheatTree(readSource(CHEATS_TXT), "cheats.txt");
    uint32_t n;
    std::memcpy(&n, stunts.data(), 4);
    // The first word counts the 64-byte units that follow a 16-byte head, so a count of 10 means
    // exactly 656 bytes with nothing trailing.
    EXPECT_EQ(stunts.size(), 16 + 64 * n);
    std::memcpy(&n, cheats.data(), 4);
    EXPECT_EQ(cheats.size(), 16 + 64 * n);
}

TEST(TreeWriter, StuntLinesItCannotTakeAreRefusedWithTheirLine) {
    // The second case shows that comment and blank lines still count towards the reported line
    // number.
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {"BARHOP A L\nSPIN A R\n", "t.txt:2: unknown stunt SPIN"},
        {"# c\n\nBARHOP C L\n", "t.txt:3: unknown stunt type C"},
        {"BARHOP A LX\n", "t.txt:1: unknown direction X"},
        {"BARHOP A L\nWHIP A L\n", "t.txt:2: duplicate: A L already names BARHOP"},
        {"BARHOP A L sideways\n", "t.txt:1: unknown word sideways"},
        {"BARHOP A\n", "t.txt:1: want STUNT TYPE PATH"},
    };
    // Searching backwards from position 0 can only match at the very start, so each text here is a
    // required beginning and the message may go on after it.
    for (const auto& c : cases)
        EXPECT_EQ(refusal(mkdisc::buildStuntTree, c.text).rfind(c.said, 0), 0u) << c.text;
    // Accepted together: one path under two types, one stunt on two paths, a path that begins with
    // another (L and LL), and a trailing comment.
    EXPECT_EQ(refusal(mkdisc::buildStuntTree, "BARHOP A L\nWHIP B L\nWHIP A LL # two paths\n"), "");
}

TEST(TreeWriter, CheatLinesItCannotTakeAreRefusedWithTheirLine) {
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {"TINY L1 L2 R1 R2\nHUGE L1 L1 L1 L1\n", "t.txt:2: unknown cheat HUGE"},
        {"TINY L1 L2 R1 CROSS\n", "t.txt:1: unknown button CROSS"},
        {"TINY L1 L2 R1 R2\nTINY R2 R2 R2 R2\n", "t.txt:2: duplicate: TINY is coded on line 1"},
        {"TINY L1 L2 R1 R2\nBIGHEAD L1 L2 R1 R2\n", "t.txt:2: duplicate: the code of line 1"},
        {"TINY L1 L2 R1 R2\nBIGHEAD L1 L2 R1 R2 UP\n", "t.txt:2: the code of line 1 is a prefix of this one"},
        {"BIGHEAD L1 L2 R1 R2 UP\nTINY L1 L2 R1 R2\n", "t.txt:2: this code is a prefix of another"},
        {"TINY L1 L2 R1\n", "t.txt:1: a code of 4 to 8 buttons"},
        {"TINY L1 L2 R1 R2 L1 L2 R1 R2 L1\n", "t.txt:1: a code of 4 to 8 buttons"},
        {"TINY UP DOWN LEFT RIGHT\n", "t.txt:1: a code of directions only"},
    };
    // Compares the whole message, unlike the stunt test. The prefix clash is tried with the
    // shorter code first and then last.
    for (const auto& c : cases) EXPECT_EQ(refusal(mkdisc::buildCheatTree, c.text), c.said) << c.text;
}

} // namespace
