// The options screen's memory-card popup over the sample disc's menu resource, on a card folder of its
// own: a save on an empty card, its load back with the volumes applied, a damaged career file loaded
// safely, a failed first save, and the format path on an unformatted card.
#include "Frontend/FEFrontend.h"
#include "Frontend/FEOptionsScreen.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "support/frontend_fixture.h"
#include "util/font/font_control.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class OptionsPopup : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        for (CareerData& c : CareerFile) c = CareerData();
        OptionsFile = OptionsData();
        CareerFile[2].used = 1;
        std::strcpy(CareerFile[2].savename, "Ride");
        CareerFile[2].ridernum = 1;
        CareerFile[2].bikenum = 9;
        options.musicVolume = 0.3f;
        options.soundVolume = 0.6f;
        options.audioType = 2;
    }
    // The options screen with the load (2) or save (3) item highlighted, past its fade-in.
    void open(int item) {
        modenum_optionsmenu = static_cast<s8>(item);
        build(17);
        frames(12);
    }
    void send(int msg) {
        said += consoleOf([&] { SM_SendMessage(SM_GetCurScreen(), msg, 3 << 16, 1, 0); });
    }
    fs::path save(const char* name) const { return card / "BESLES-99999DURQ" / name; }
};

TEST_F(OptionsPopup, SaveOnAnEmptyCardThenLoadItBack) {
    open(3);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(optionspopup, 12);
    EXPECT_EQ(makeNewFiles, 1);
    send(SM_MSG_SQUARE); // the overwrite key: nothing for a new save
    EXPECT_EQ(optionspopup, 12);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(optionspopup, 13);
    const f32 confirmed = optionsSaveTime;
    frames(3);
    EXPECT_EQ(optionspopup, 14);
    EXPECT_GE(kvClockGetSeconds() - confirmed, 1.5f);
    EXPECT_EQ(fs::file_size(save("career.dat")), 5772u);
    EXPECT_EQ(fs::file_size(save("options.dat")), 168u);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(optionspopup, 0);
    finish();

    const std::vector<u8> careers(reinterpret_cast<u8*>(CareerFile),
                                  reinterpret_cast<u8*>(CareerFile) + 5772);
    for (CareerData& c : CareerFile) c = CareerData();
    OptionsFile = OptionsData();
    options.musicVolume = options.soundVolume = 0;
    options.audioType = 0;
    open(2);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(optionspopup, 7);
    send(SM_MSG_CIRCLE); // no: closed, nothing read
    EXPECT_EQ(optionspopup, 0);
    send(SM_MSG_ACCEPT);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(optionspopup, 8);
    frames(3);
    EXPECT_EQ(optionspopup, 9);
    EXPECT_EQ(std::memcmp(careers.data(), CareerFile, 5772), 0);
    EXPECT_EQ(options.musicVolume, 0.3f);
    EXPECT_EQ(options.soundVolume, 0.6f);
    EXPECT_EQ(options.audioType, 2);
    EXPECT_NE(said.find("LOAD Music: 0.300000, Snd: 0.600000"), std::string::npos);
}

TEST_F(OptionsPopup, DamagedCareerFileLoadsSafelyAndTheOptionsStillApply) {
    open(3);
    send(SM_MSG_ACCEPT);
    send(SM_MSG_ACCEPT);
    frames(3);
    ASSERT_EQ(optionspopup, 14);
    finish();
    {
        // Slot 2's series far outside the twelve, its name without an end.
        std::fstream f(save("career.dat"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2 * 962 + 17);
        f.put(static_cast<char>(99));
        f.seekp(2 * 962 + 1);
        f.write("ABCDEFGHIJKLMNOP", 16);
    }
    for (CareerData& c : CareerFile) c = CareerData();
    options.musicVolume = 0;
    open(2);
    send(SM_MSG_ACCEPT);
    send(SM_MSG_ACCEPT);
    frames(3);
    EXPECT_TRUE(optionspopup == 9 || optionspopup == 10) << int(optionspopup);
    EXPECT_TRUE(CareerFile[2].currentseries >= -1 && CareerFile[2].currentseries < 12);
    EXPECT_NE(std::memchr(CareerFile[2].savename, 0, 16), nullptr);
    EXPECT_EQ(options.musicVolume, 0.3f);
}

// A first save failing at its first file, or at the icon after it: the three files and the folder go and
// the popup shows the save error at once, without the hold.
TEST_F(OptionsPopup, FailedFirstSaveRemovesTheFolderWithoutTheHold) {
    struct Case {
        const char* what;
        void (*inject)();
    };
    const Case cases[] = {
        {"icon.sys", [] { iop::mc::inject(iop::mc::Fault::WriteError); }},
        {"lowicon.ico", [] { iop::mc::injectResult(iop::mc::kWrite, -5, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(3);
        send(SM_MSG_ACCEPT);
        send(SM_MSG_ACCEPT);
        ASSERT_EQ(optionspopup, 13);
        const f32 confirmed = optionsSaveTime;
        c.inject();
        frames(3);
        EXPECT_EQ(optionspopup, 15);
        EXPECT_LT(kvClockGetSeconds() - confirmed, 1.0f);
        EXPECT_FALSE(fs::exists(card / "BESLES-99999DURQ"));
        FontCapture capture;
        frames(1);
        EXPECT_NE(FontCapture::find("Error when saving to memory card"), nullptr);
        finish();
    }
}

TEST_F(OptionsPopup, UnformattedCardIsFormattedAndTheSaveFollows) {
    iop::mc::inject(iop::mc::Fault::Unformatted);
    open(3);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(optionspopup, 3);
    send(SM_MSG_SQUARE);
    ASSERT_EQ(optionspopup, 5);
    frames(3);
    ASSERT_EQ(optionspopup, 6);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(optionspopup, 13);
    EXPECT_EQ(makeNewFiles, 1);
    frames(3);
    EXPECT_EQ(optionspopup, 14);
    EXPECT_EQ(fs::file_size(save("lowicon.ico")), 48236u);
}

} // namespace
