// The game's sound-id table: world sound look-ups and the master and indoor banks' load order.
#include "Audio/rq/RQSoundIDs.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the static id tables without loading a bank: the bounds of the world sound look-up, then
// which sub-file goes with which id in the master and indoor tables. Row order matters because
// global ids are handed out in it. The world table is shared, so its test clears it before and
// after use.
TEST(SoundIds, WorldSoundsOutsideTheTableOrClearedAreNone) {
    CRQSoundIDs::clearWorldSounds();
    CRQSoundIDs::worldToGlobal[0] = 7;
    CRQSoundIDs::worldToGlobal[29] = 9;
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(0), 7);
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(29), 9);
    // Slot 1 is in range but cleared; -1 and 30 lie just outside the table's two ends.
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(1), -1);
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(-1), -1);
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(30), -1);
    CRQSoundIDs::clearWorldSounds();
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(0), -1);
}

TEST(SoundIds, TheMasterBankNamesEverySubFileButTheEightUnused) {
    std::set<unsigned> subFiles;
    std::set<s32*> ids;
    for (const auto& e : CRQSoundIDs::masterBank) {
        subFiles.insert(e.subFile);
        ids.insert(e.id);
    }
    // 92 sub-files less 8 unused. The set would come out smaller if two rows shared an id.
    EXPECT_EQ(ids.size(), 84u);
    for (unsigned s = 0; s < 92; ++s) {
        const bool unused = s == 5 || s == 6 || s == 9 || s == 23 || s == 26 || s == 27 || s == 41 || s == 42;
        EXPECT_EQ(subFiles.count(s), unused ? 0u : 1u) << s;
    }
    // Table order is id order: first the 125 cc idle, last the menu's right select.
    EXPECT_EQ(CRQSoundIDs::masterBank[0].id, &CRQSoundIDs::idle125_1Id);
    EXPECT_EQ(CRQSoundIDs::masterBank[0].subFile, 8u);
    EXPECT_EQ(CRQSoundIDs::masterBank[83].id, &CRQSoundIDs::selectRId);
    // This id has no row in the master table and keeps -1, the value for no sound.
    EXPECT_EQ(ids.count(&CRQSoundIDs::decel250_4Id), 0u);
    EXPECT_EQ(CRQSoundIDs::decel250_4Id, -1);
}

TEST(SoundIds, TheIndoorBankLoadsCheersThenTheAnnouncer) {
    const unsigned order[11] = {8, 10, 16, 18, 9, 11, 17, 19, 2, 6, 7};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(CRQSoundIDs::indoorBank[i].subFile, order[i]) << i;
    EXPECT_EQ(CRQSoundIDs::indoorBank[0].id, &CRQSoundIDs::cheer_3LId);
    EXPECT_EQ(CRQSoundIDs::indoorBank[10].id, &CRQSoundIDs::announcer_8Id);
}

} // namespace
