// The save-set read over damaged copies of a valid "career.dat" and "options.dat": nothing crashes or
// reads outside its buffer (run under the sanitizers), a refused set leaves the records as they were, and
// a taken one holds only values the screens can index with.
#include "Frontend/FEFrontend.h"
#include "support/frontend_fixture.h"
#include "support/mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs readSaveSet over damaged save files and checks the global records after each read. SetUp
// writes a valid pair of files into the card folder; each test then has the mutation runner call
// readWith, which replaces one file, reads the set with the card mounted and compares the outcome
// with a snapshot. The other file stays valid throughout a test, so a refusal comes from the
// damaged one. CareerFile and OptionsFile carry over from one copy to the next, and TearDown
// resets them.
bool terminatedIn(const char* s, size_t n) { return std::memchr(s, 0, n) != nullptr; }

// What the screens rely on in the records after a load.
void expectUsable(const char* what) {
    for (const CareerData& c : CareerFile) {
        EXPECT_GE(c.currentseries, -1) << what;
        // The per-series arrays have 12 entries, so 11 is the highest index; -1 is the one value
        // allowed below them.
        EXPECT_LT(c.currentseries, 12) << what;
        EXPECT_LE(c.ridernum, 8) << what;
        EXPECT_LE(c.bikenum, 12) << what;
        EXPECT_LE(c.abilitypoints, 12) << what;
        for (int s = 0; s < 12; ++s) {
            // Equality is allowed: currentrace may stand one past the last race.
            EXPECT_LE(c.currentrace[s], c.numraces[s]) << what;
            EXPECT_GE(c.status[s], -1) << what;
        }
        EXPECT_TRUE(terminatedIn(c.savename, sizeof c.savename)) << what;
        for (const auto& p : c.player) EXPECT_TRUE(terminatedIn(p.name, sizeof p.name)) << what;
    }
    // Written as two comparisons under EXPECT_TRUE so that a NaN fails as well, since it compares
    // false with both bounds.
    EXPECT_TRUE(OptionsFile.musicVolume >= 0.0f && OptionsFile.musicVolume <= 1.0f) << what;
    EXPECT_TRUE(OptionsFile.soundVolume >= 0.0f && OptionsFile.soundVolume <= 1.0f) << what;
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails.
    EXPECT_LE(static_cast<u32>(OptionsFile.audioType), 2u) << what;
    EXPECT_LE(static_cast<u8>(OptionsFile.preset[1]), 7u) << what;
}

class SaveSetMutation : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        GO = &options;
        fs::create_directories(folder());
        // Each slot gets values of its own, so the records differ: slot 5 is "SLOT 5" with series
        // 10, still below the limit of 12.
        for (int i = 0; i < 6; ++i) {
            careers[i] = CareerData();
            careers[i].used = 1;
            std::snprintf(careers[i].savename, sizeof careers[i].savename, "SLOT %d", i);
            careers[i].currentseries = static_cast<s8>(2 * i);
            careers[i].player[0].points[2 * i] = 12;
        }
        opts.musicVolume = 0.5f;
        opts.audioType = 1;
        opts.preset[0] = 2;
        write("career.dat", careers, sizeof careers);
        write("options.dat", &opts, sizeof opts);
    }
    // A taken copy stays in the global records, so they go back to their defaults before another
    // test sees them.
    void TearDown() override {
        GO = nullptr;
        for (CareerData& c : CareerFile) c = CareerData();
        OptionsFile = OptionsData();
        FrontendTest::TearDown();
    }
    fs::path folder() const { return card / "BESLES-99999DURQ"; }
    void write(const char* name, const void* p, size_t n) const {
        // Truncating matters when a damaged copy is shorter than the file before it, as no old
        // tail may remain. The temporary stream closes at the end of the statement, so the file is
        // complete before the card is mounted.
        std::ofstream(folder() / name, std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(p), std::streamsize(n));
    }
    // One read of the set with `name` replaced by the damaged copy.
    bool readWith(const char* name, const u8* data, u32 size) {
        static CareerData before[6];
        static OptionsData optionsBefore;
        // The snapshot holds whatever the last taken copy left, not the defaults, so a refusal is
        // measured against the state just before this read.
        std::memcpy(before, CareerFile, sizeof before);
        optionsBefore = OptionsFile;
        write(name, data, size);
        kvMemCardMount(0);
        const bool ok = readSaveSet(true);
        kvMemCardUnmount();
        // Both records are compared whichever file was damaged: a bad options.dat must not let the
        // careers through on their own.
        if (!ok) {
            EXPECT_EQ(std::memcmp(before, CareerFile, sizeof before), 0) << name;
            EXPECT_EQ(std::memcmp(&optionsBefore, &OptionsFile, sizeof OptionsFile), 0) << name;
        }
        // Applies to refused copies too, where the values kept from earlier must still be usable.
        expectUsable(name);
        return ok;
    }
    CareerData careers[6];
    OptionsData opts;
};

TEST_F(SaveSetMutation, DamagedCareerFiles) {
    const u8* b = reinterpret_cast<const u8*>(careers);
    std::vector<kvtest::Field> fields;
    // A career record is 962 bytes, so offset 16 of slot 2 is at 2 * 962 + 16 = 1940. Seven
    // offsets in six slots make 42 fields.
    for (u32 slot = 0; slot < 6; ++slot)
        for (u32 off : {16u, 20u, 24u, 40u, 52u, 64u, 96u}) fields.push_back({slot * 962 + off, 4});
    const auto st = kvtest::runMutations("career file", kvtest::Mutator({b, b + sizeof careers}, 61, fields),
                                         kvtest::mutationCount(1500),
                                         [&](u8* p, u32 n) { return readWith("career.dat", p, n); });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // Both counts must be above zero, or one of the two outcomes in readWith was never exercised.
    EXPECT_GT(st.refused, 0u);
    EXPECT_GT(st.taken, 0u);
}

TEST_F(SaveSetMutation, DamagedOptionsFiles) {
    const u8* b = reinterpret_cast<const u8*>(&opts);
    // Offsets 4, 8 and 12 are the sound, music and engine volumes, 16 is audioType, and the two
    // bytes at 40 are the presets.
    const std::vector<kvtest::Field> fields = {{4, 4}, {8, 4}, {12, 4}, {16, 4}, {40, 2}};
    const auto st = kvtest::runMutations("options file", kvtest::Mutator({b, b + sizeof opts}, 62, fields),
                                         kvtest::mutationCount(1500),
                                         [&](u8* p, u32 n) { return readWith("options.dat", p, n); });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.refused, 0u);
}

} // namespace
