// The front end's sub-files of the sample disc's master pack (popup boxes, menu sounds, bonus texts in
// their blocks and menu order), and the bonus-text reader over short, unterminated and damaged records.
#include "Common/PackTexture.h"
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "hal/hardware/ps2sound.h"
#include "support/frontend_fixture.h"
#include "support/mutation.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks numbered sub-files of the master pack through the loaders the menus use, then the record
// reader on its own. The fixture points the globals masterFileCO and GO at the loaded pack and at
// an options block, so a test picks a language just by writing options._language. Bonus texts are
// reached two ways: text() goes by sub-file number through getTrackBonusText, while the last two
// tests hand trackBonusText a plain buffer and a length, which lets them cut or damage the data.
class FrontendPack : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        masterFileCO = pack;
        GO = &options;
    }
    // Both globals are cleared before the base class takes its state down, so neither is left
    // pointing at something already gone.
    void TearDown() override {
        masterFileCO = nullptr;
        GO = nullptr;
        FrontendTest::TearDown();
    }
    // Returns record k of a sub-file as a string and adds whatever was printed meanwhile to said.
    // The buffer starts uninitialised, so building the string relies on the reader having written
    // a terminator.
    std::string text(unsigned subFile, int k) {
        char out[100];
        said += consoleOf([&] { getTrackBonusText(subFile, k, out); });
        return out;
    }
};

TEST_F(FrontendPack, ThePopupBoxesAreOpaqueAndTranslucent) {
    const struct {
        unsigned id;
        // On the GS an alpha of 0x80 means fully opaque, so 0x40 is half: 64 / 128 = 0.5.
        u32 alpha;
    } rows[] = {{249, 0x80}, {391, 0x40}};
    for (const auto& r : rows) {
        CTexture* t = newPackTexture(pack, r.id);
        ASSERT_NE(t, nullptr) << r.id;
        EXPECT_EQ(t->fsBitmap.width, 64u);
        EXPECT_EQ(t->fsBitmap.bitsPerPixel, 8);
        // One texel from the middle of the box stands for its fill, away from the border.
        const _RGBA_GEO c = t->getPixelColor(0.5f, 0.5f);
        EXPECT_EQ(static_cast<u32>(c.a), r.alpha) << r.id;
        delete t;
    }
}

TEST_F(FrontendPack, TheTwelveMenuSoundsPlayInPairsOfTwoPitches) {
    CFileManager& fm = *CFileManager::fileManagerPtr;
    for (unsigned i = 0; i < 12; ++i) {
        auto* h = static_cast<_SampleHeaderDisc*>(fm.loadSubFile(pack, 250 + i));
        const s32 n = fm.getSubFileLength(pack, 250 + i);
        // A sub-file is a 64-byte header followed by sample data. The assertion also protects the
        // subtraction below: a length of 60 would give -4, which as a u32 is 4294967292 bytes.
        ASSERT_GT(n, 64) << i;
        const u32 s = kvSoundCreateSampleFromPointer(h, ee_addr(h) + 64, 0, 0, static_cast<u32>(n - 64));
        ASSERT_NE(s, 0u) << i;
        EXPECT_EQ(kvSoundGetSampleRate(s), 22050) << i;
        // Released on each pass, so the twelve samples are not all held at once.
        kvSoundDestroySample(s, 1);
        // An odd i is the second of its pair and is compared with the sub-file before it: i = 1
        // sets 251 against 250. The comparison spans the header and the first 16 bytes of data.
        if (i % 2) { EXPECT_NE(std::memcmp(fm.loadSubFile(pack, 249 + i), h, 64 + 16), 0) << i; }
    }
}

TEST_F(FrontendPack, BonusTextsNameEachWorldsAwardsInItsLanguageAndMenuOrder) {
    const struct {
        int language, type, index; // index: the track's place in its screen's menu
        const char* first;
        const char* fifth;
    } rows[] = {
        {0, 0, 0, "Take the hole shot", "Clear the target jump"},            // b01
        {0, 3, 0, "Score 5000 stunt points", "Find all the icons"},          // f01
        {0, 1, 0, "Take the hole shot", "Clear the target jump"},            // i05, the first Indoor entry
        {0, 2, 0, "Take the hole shot", "Find all the icons"},               // o01
        {4, 1, 3, "Prends le holeshot", "Franchis le saut"},                 // i10, French
        {3, 3, 1, "5000 Stuntpunkte", "Finde alle Symbole"},                 // f02, German
        {1, 2, 7, "Toma la salida en cabeza", "Encuentra todos los iconos"}, // o05, Spanish
        {2, 0, 4, "Prendi la partenza in testa", "Supera il salto"},         // b05, Italian
    };
    for (const auto& r : rows) {
        // Neither call below takes a language, so it has to be in the options before the offset is
        // asked for.
        options._language = r.language;
        // The offset gives the first sub-file of the screen's block and index counts tracks from
        // there; records 0 and 4 are the first and last of a track's five.
        const unsigned sub = getTrackBonusTextOffset(r.type) + static_cast<unsigned>(r.index);
        EXPECT_EQ(text(sub, 0), r.first) << sub;
        EXPECT_EQ(text(sub, 4), r.fifth) << sub;
    }
    // The last row left Italian selected, and the two checks below expect English.
    options._language = 0;
    EXPECT_EQ(text(getTrackBonusTextOffset(1), 2), "Stay 1.5 seconds in the air"); // an arena's
    EXPECT_EQ(text(getTrackBonusTextOffset(2), 2), "Finish the race fast");
    // Every record of every block is a text.
    for (unsigned sub = 263; sub <= 387; ++sub)
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(text(sub, k).empty()) << sub << " " << k;
}

TEST(BonusTextReader, ShortUnterminatedAndOutOfRangeRecords) {
    // Five records of 100 bytes, all zero, so a short text written into one is already terminated.
    std::string data(500, 0);
    // Six characters replace six, which keeps the buffer at 500 bytes and each record at its
    // multiple of 100.
    for (int k = 0; k < 5; ++k) data.replace(100 * k, 6, "award" + std::to_string(k));
    // Has to follow the loop, which would otherwise write "award3" over it. The next byte, at 400,
    // is the 'a' of "award4", so a reader that ran on would show it.
    data.replace(300, 100, std::string(100, 'X')); // record 3 without a terminator
    // Record k is readable when all its 100 bytes lie within the length: with 250, record 1 ends
    // at 200 and is read, while record 2 would end at 300 and is refused. For k = -1 the end works
    // out as 0, which fits any length, so a negative k has to be refused separately.
    const struct {
        s32 length, k;
        bool ok;
        std::string text;
    } rows[] = {
        {500, 0, true, "award0"}, {500, 3, true, std::string(99, 'X')},
        {250, 1, true, "award1"}, {250, 2, false, ""},
        {0, 0, false, ""},        {500, 5, false, ""},
        {500, -1, false, ""},
    };
    for (const auto& r : rows) {
        char out[100];
        // With no zero left in the buffer, the terminator found afterwards must come from the
        // reader, also when it refuses.
        std::memset(out, 'Z', sizeof out);
        PrintCapture said;
        EXPECT_EQ(trackBonusText(data.data(), r.length, r.k, out), r.ok) << r.length << " " << r.k;
        EXPECT_EQ(std::string(out), r.text) << r.length << " " << r.k;
        // A message is expected exactly when the record is refused.
        EXPECT_EQ(PrintCapture::text.empty(), r.ok) << PrintCapture::text;
    }
}

TEST_F(FrontendPack, DamagedBonusTexts) {
    CFileManager& fm = *CFileManager::fileManagerPtr;
    const auto* b = static_cast<const u8*>(fm.loadSubFile(pack, 272));
    // The mutator works from a copy, so the damage stays out of the loaded pack.
    const kvtest::Bytes sample(b, b + fm.getSubFileLength(pack, 272));
    const auto st = kvtest::runMutations("bonus texts", kvtest::Mutator(sample, 73),
                                         kvtest::mutationCount(3000), [](u8* p, u32 n) {
                                             bool all = true;
                                             for (int k = 0; k < 5; ++k) {
                                                 char out[100];
                                                 // &= does not short-circuit, so the records after a
                                                 // refused one are still read; the copy counts as
                                                 // taken only if all five were.
                                                 all &= trackBonusText(p, static_cast<s32>(n), k, out);
                                                 // Checked for refused records too, as 99 characters
                                                 // and a terminator fill the buffer exactly.
                                                 EXPECT_LE(std::strlen(out), 99u);
                                             }
                                             return all;
                                         });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.refused, 0u);
}

} // namespace
