// The sound side's framework classes: the sound kind's bin, sound objects following their model object,
// and the answers the sound ids and the factory give while no sound is loaded.
#include "Audio/AmbientSound.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundView.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundView, FirstViewMakesTheBinAndTheFirstDestroyedDeletesIt) {
    PrintCapture cap;
    CPS2AudioMemoryManager amm;
    EXPECT_EQ(CSoundView::_recycleBin, nullptr);
    auto* race = new CSoundView(amm);
    CRecycleBin<CSoundView>* bin = CSoundView::_recycleBin;
    ASSERT_NE(bin, nullptr);
    auto* other = new CSoundView(amm);
    EXPECT_EQ(CSoundView::_recycleBin, bin);
    EXPECT_EQ(other->getRecycleBin(), bin);
    auto* ambient = new CAmbientSound(4, 3, nullptr);
    EXPECT_EQ(race->insertObject(ambient), 0);
    EXPECT_EQ(ambient->modelObjectId, 4);
    EXPECT_EQ(ambient->descriptionId, 0);
    EXPECT_EQ(ambient->group, 3);
    delete race;
    EXPECT_EQ(CSoundView::_recycleBin, nullptr);
    EXPECT_EQ(cap.text, "CRecyclBin Destructor\n");
    delete other;
}

TEST(SoundIds, NothingLoadedGivesNoSound) {
    CRQSoundIDs::clearWorldSounds(); // before every fill
    for (int id : {-1, 0, 29, 30}) EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(id), -1) << id;
    EXPECT_EQ(CSoundFactory::getReader(0), nullptr);
}

} // namespace
