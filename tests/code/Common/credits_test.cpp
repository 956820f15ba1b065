// The credits list over small made lists and damaged copies of the sample disc's: the count is kept
// inside the data, successors outside the list end the chain, texts are cut at 49 characters, and every
// kind of damage is named on the console.
#include "Common/CreditMgr.h"
#include "Common/FileManager.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/print_capture.h"

#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Line {
    const char* text;
    s32 font;
    s32 next;
};

// A credits sub-file of the lines given; count overrides the record count when not -1.
std::vector<u8> creditsData(const std::vector<Line>& lines, s64 count = -1) {
    std::vector<u8> d(16 + 80 * lines.size(), 0);
    const u32 n = count < 0 ? static_cast<u32>(lines.size()) : static_cast<u32>(count);
    std::memcpy(d.data(), &n, 4);
    for (size_t i = 0; i < lines.size(); ++i) {
        u8* r = d.data() + 16 + 80 * i;
        std::memcpy(r + 8, lines[i].text, std::min<size_t>(std::strlen(lines[i].text), 50));
        const s32 words[] = {lines[i].font, 320, 0, lines[i].next, static_cast<s32>(i)};
        std::memcpy(r + 60, words, sizeof words);
    }
    return d;
}

const char k50[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx"; // 50 characters, no room for the end

struct Case {
    const char* name;
    std::vector<Line> lines;
    s64 count;       // -1: the number of lines
    s32 size;        // -1: the data's size
    u32 wantCount;   // records the manager keeps
    u32 wantChain;   // records next() reaches from record 0, the first included
    const char* msg; // part of the console line, "" for none
};

TEST(CreditMgr, KeepsItsWalksInsideTheListAndNamesEveryDamage) {
    const std::vector<Line> three = {{"Head", 0, 1}, {"Title", 1, 2}, {"Name", 2, -1}};
    const Case cases[] = {
        {"valid", three, -1, -1, 3, 3, ""},
        {"count past the data", three, 100, -1, 3, 3, "100 credits named, 3 in the data"},
        {"count of all ones", three, 0xFFFFFFFF, -1, 3, 3, "in the data"},
        {"empty", three, 0, -1, 0, 0, "empty"},
        {"shorter than the header", three, -1, 12, 0, 0, "shorter than their header"},
        {"last record cut short", three, -1, 16 + 80 * 2 + 79, 2, 2, "3 credits named, 2 in the data"},
        {"successor past the list",
         {{"A", 0, 1}, {"B", 1, 7}, {"C", 2, -1}},
         -1,
         -1,
         3,
         2,
         "outside the list"},
        {"negative successor", {{"A", 0, -5}, {"B", 1, -1}}, -1, -1, 2, 1, "outside the list"},
        {"font type without a font",
         {{"A", 3, 1}, {"B", 99, -1}},
         -1,
         -1,
         2,
         2,
         "2 credits have a font type"},
        {"text without an end", {{k50, 0, -1}}, -1, -1, 1, 1, "no end to their text"},
    };
    if (!x_MemoryReady()) x_MemoryInit();
    for (const Case& c : cases) {
        std::vector<u8> d = creditsData(c.lines, c.count);
        auto* block = static_cast<u8*>(x_fn_malloc(static_cast<s32>(d.size()), "", 0));
        std::memcpy(block, d.data(), d.size());
        PrintCapture pc;
        CCreditMgr m(block, c.size < 0 ? static_cast<s32>(d.size()) : c.size);
        EXPECT_EQ(m.count(), c.wantCount) << c.name;
        u32 chain = m.current() ? 1 : 0;
        while (chain <= m.count() && m.next()) ++chain;
        EXPECT_EQ(chain, c.wantChain) << c.name;
        EXPECT_EQ(m[m.count()], nullptr) << c.name;
        if (*c.msg)
            EXPECT_NE(PrintCapture::text.find(c.msg), std::string::npos)
                << c.name << ": " << PrintCapture::text;
        else
            EXPECT_EQ(PrintCapture::text, "") << c.name;
        x_free(block);
    }
}

TEST(CreditMgr, TextsAreCutAt49CharactersAndTheRecordsAreUsedInPlace) {
    std::vector<u8> d = creditsData({{k50, 2, 1}, {"Second", 0, -1}});
    PrintCapture pc;
    CCreditMgr m(d.data(), static_cast<s32>(d.size()));
    char buf[64];
    std::memset(buf, 'z', sizeof buf);
    m[0]->getString(buf);
    EXPECT_EQ(std::string(buf), std::string(k50, 49));
    m[1]->getString(buf);
    EXPECT_STREQ(buf, "Second");
    EXPECT_EQ(m[1], reinterpret_cast<CCredit*>(d.data() + 16 + 80));
    EXPECT_EQ(m[0]->getFontType(), FONT_NAME);
    EXPECT_EQ(m[0]->getNextNode(), m[1]);
    EXPECT_EQ(m[1]->getNextNode(), nullptr);
    m.next();
    EXPECT_EQ(m.next(), 0); // stays on the last record
    EXPECT_EQ(m.current(), m[1]);
    m.reset();
    EXPECT_EQ(m.current(), m[0]);
}

TEST(CreditMgr, InitializeReplacesThePreviousManager) {
    std::vector<u8> a = creditsData({{"One", 0, -1}});
    std::vector<u8> b = creditsData({{"One", 0, 1}, {"Two", 1, -1}});
    CCreditMgr* first = CCreditMgr::initialize(a.data(), static_cast<s32>(a.size()));
    EXPECT_EQ(CCreditMgr::theCreditMgr, first);
    CCreditMgr* second = CCreditMgr::initialize(b.data(), static_cast<s32>(b.size()));
    EXPECT_EQ(CCreditMgr::theCreditMgr, second);
    EXPECT_EQ(second->count(), 2u);
    EXPECT_EQ(CCredit::_nodeArray, second->_creditTreeRoot);
    delete second;
    EXPECT_EQ(CCreditMgr::theCreditMgr, nullptr);
    EXPECT_EQ(CCredit::_nodeArray, nullptr);
}

// Damaged copies of the disc's list: the manager and a walk over it as the roll makes it (the chain from
// record 0, every record's text) stay inside the copy; a list left without records is named.
class CreditDisc : public HalTest {};

TEST_F(CreditDisc, DamagedCopiesOfTheDiscsListAreReadSafely) {
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    void* pack = nullptr;
    {
        PrintCapture pc;
        pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
    }
    ASSERT_NE(pack, nullptr);
    const u8* sub = static_cast<const u8*>(CFileManager::fileManagerPtr->loadSubFile(pack, 246));
    const s32 len = CFileManager::fileManagerPtr->getSubFileLength(pack, 246);
    ASSERT_GT(len, 16);
    kvtest::Mutator mut(kvtest::Bytes(sub, sub + len), 246,
                        {{0, 4}, {16 + 72, 4}, {16 + 60, 4}, {96 + 72, 4}});
    x_free(pack);
    const kvtest::MutationStats st =
        kvtest::runMutations("credits", mut, kvtest::mutationCount(3000), [](u8* data, u32 size) {
            CCreditMgr m(data, static_cast<s32>(size));
            char buf[CCredit::kTextBytes];
            u32 steps = 0;
            for (CCredit* c = m.current(); c && steps < m.count(); c = c->getNextNode(), ++steps)
                c->getString(buf);
            for (u32 i = 0; i < m.count(); ++i) m[i]->getString(buf);
            return m.count() > 0;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.taken, 0u);
}

} // namespace
