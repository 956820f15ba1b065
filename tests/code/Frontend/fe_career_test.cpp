// The career screens through the menu library over the sample disc's menu resource, on a card folder of
// their own: the standings' points and series outcomes, the hub's race hand-over and its save popup with
// the round trip through the card, the name entry and the series grid.
#include "Frontend/FECareerPreRace.h"
#include "Frontend/FECareerStandings.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "base/x_string.h"
#include "support/frontend_fixture.h"
#include "util/font/font_control.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <string>
#include <vector>

extern s8 currentsel;
extern char careerfilename[16];
extern s8 countch;
extern s8 careerfilechosen;
extern s8 careerfilechoicedelete;

namespace {

std::vector<u8> hostFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Career : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        for (CareerData& c : CareerFile) c = CareerData();
        OptionsFile = OptionsData();
        cfc = 0;
        inCareer = 1;
        modenum_prerace = 0;
        CareerData& c = CareerFile[0];
        c.used = 1;
        std::strcpy(c.savename, "Ride");
        c.ridernum = 1;
        c.bikenum = 9;
    }
    // The front end on screen n (a career screen opened the way the entry or a link opens it).
    void open(int n) {
        if (!fe) build(SCREEN_MAIN_MENU);
        if (SM_GetCurScreen() == n) link(n == 5 ? 4 : 5); // a link to the current screen does nothing
        link(n);
        frames(12); // past the fade-in, so the screen takes its input
    }
    void link(int n) {
        said += consoleOf([&] { SM_ScreenLink(n); });
    }
    void send(int msg) {
        said += consoleOf([&] { SM_SendMessage(SM_GetCurScreen(), msg, 3 << 16, 1, 0); });
    }
    // A series started from the series choice, as the player accepts it there.
    void startSeries(int s) {
        CareerData& c = CareerFile[0];
        c.currentseries = static_cast<s8>(s);
        std::strcpy(c.player[0].name, c.savename);
        static const char* names[8] = {"",         "Delacroix", "Quint",   "Barbeau",
                                       "Whitcomb", "Pruett",    "Mallory", "Okabe"};
        for (int i = 1; i < 8; ++i) std::strcpy(c.player[i].name, names[i]);
    }
    // A finished race with these places for the standings slots.
    void raceWithPlaces(std::initializer_list<int> places) {
        options.gameEndState = GAME_END_RACE_FINISHED;
        options.trackType = static_cast<TrackType>(CareerFile[0].currentseries / 3);
        int i = 0;
        for (int p : places) options.FrontendRacerToRiderInitMap[i++] = p;
        open(SCREEN_CAREER_STANDINGS);
    }
    CareerData& slot() { return CareerFile[0]; }
    // The texts the next frame does not print (empty: all printed).
    std::string missingFromNextFrame(std::initializer_list<const char*> texts) {
        FontCapture capture;
        frames(1);
        std::string missing;
        for (const char* t : texts)
            if (!FontCapture::find(t)) missing += std::string("'") + t + "' ";
        return missing;
    }
};

TEST_F(Career, PointsForEachPlace) {
    const int points[] = {0, 10, 7, 4, 2, 1, 0, 0, 0, 0};
    for (int p = 0; p <= 9; ++p) EXPECT_EQ(CareerStandings_PointsForPlace(p), points[p]) << p;
    EXPECT_EQ(CareerStandings_PointsForPlace(-5), 0); // would divide by zero
    EXPECT_EQ(CareerStandings_PointsForPlace(1000), 0);
}

TEST_F(Career, FinishedRaceAddsPointsOnceAndMovesTheSeriesOn) {
    startSeries(6); // Outdoor Amateur: 7 rows
    raceWithPlaces({1, 2, 3, 4, 5, 6, 7, 8});
    const int want[8] = {10, 7, 4, 2, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(slot().player[i].points[6], want[i]) << i;
    EXPECT_EQ(slot().currentrace[6], 2);
    EXPECT_EQ(options.gameEndState, GAME_END_RACE_NEXT);
    EXPECT_EQ(totalplayers, 7);
    // Opened again without a race: nothing more.
    link(5);
    link(SCREEN_CAREER_STANDINGS);
    EXPECT_EQ(slot().player[0].points[6], 10);
    EXPECT_EQ(slot().currentrace[6], 2);
    // A quit race changes nothing; places outside 1..8 earn nothing.
    options.gameEndState = GAME_END_RACE_QUIT;
    link(5);
    link(SCREEN_CAREER_STANDINGS);
    EXPECT_EQ(slot().currentrace[6], 2);
    raceWithPlaces({0, 9, -5, 200, 2, 1, 3, 4});
    EXPECT_EQ(slot().player[0].points[6], 10);
    EXPECT_EQ(slot().player[1].points[6], 7);
    EXPECT_EQ(slot().player[4].points[6], 1 + 7);
    EXPECT_EQ(slot().currentrace[6], 3);
}

TEST_F(Career, FreestyleNamesGiveThePlacesAndAnUnknownNameNone) {
    startSeries(9);
    const char* results[8] = {"Quint",  "Okabe",     "Ride",   "Mallory",
                              "Pruett", "Delacroix", "Nobody", "Whitcomb"};
    for (int k = 0; k < 8; ++k) std::strcpy(options._freeStyleToFrontEndNames[k], results[k]);
    raceWithPlaces({});
    EXPECT_EQ(slot().player[0].points[9], 4);  // third
    EXPECT_EQ(slot().player[2].points[9], 10); // Quint first
    EXPECT_EQ(slot().player[7].points[9], 7);  // Okabe second
    EXPECT_EQ(slot().player[3].points[9], 0);  // Barbeau is not among the results
}

// Freestyle Amateur won in its two races: the message, Accept, Accept records the win.
TEST_F(Career, WinningTheLastRaceShowsTheMessageThenRecordsTheWin) {
    startSeries(9);
    for (int race = 0; race < 2; ++race) {
        const char* results[8] = {"Ride",   "Quint",     "Okabe",   "Mallory",
                                  "Pruett", "Delacroix", "Barbeau", "Whitcomb"};
        for (int k = 0; k < 8; ++k) std::strcpy(options._freeStyleToFrontEndNames[k], results[k]);
        raceWithPlaces({});
        if (race == 0) link(5);
    }
    EXPECT_EQ(slot().currentrace[9], 0);
    EXPECT_EQ(xpressed, 1);
    EXPECT_EQ(missingFromNextFrame({"CONGRATULATIONS!", "You have won the Amateur Freestyle"}), "");
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(xpressed, 0);
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_CAREER_STANDINGS);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(SM_GetCurScreen(), 6);
    EXPECT_EQ(slot().status[9], 1);
    EXPECT_EQ(slot().abilitypoints, 1);
    EXPECT_EQ(slot().status[10], 0);
    EXPECT_EQ(slot().currentrace[9], 1);
    EXPECT_EQ(slot().player[0].points[9], 0);
    EXPECT_NE(said.find("A new series has been unlocked!\n"), std::string::npos);
    // Won again: no second point.
    for (int race = 0; race < 2; ++race) {
        raceWithPlaces({});
        if (race == 0) link(5);
    }
    send(SM_MSG_CANCEL); // Cancel acts as Accept
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(slot().abilitypoints, 1);
    EXPECT_NE(said.find("You've already completed this series!\n"), std::string::npos);
}

TEST_F(Career, PlayerRowIsRedAndOpaqueInTheFontsColourOrder) {
    startSeries(0);
    raceWithPlaces({2, 1, 3, 4, 5});
    FontCapture capture;
    frames(1);
    const FontPrint* row = FontCapture::find("Ride");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->rgba & 0xFF, 0xFFu);         // red
    EXPECT_EQ(row->rgba >> 24, 0x80u);          // opaque
    EXPECT_LT((row->rgba >> 16) & 0xFF, 0x80u); // little blue
    EXPECT_EQ(row->y, 184 + 22 * 1);            // second behind Delacroix
}

TEST_F(Career, HubLaunchesTheSeriesNextRaceAndHandsItToTheRace) {
    startSeries(10); // Freestyle Pro
    slot().currentrace[10] = 3;
    slot().Jumping = 2, slot().Cornering = 3, slot().Stability = 4, slot().Stunt = 5;
    for (int i = 0; i < 8; ++i) FrontendRacerMap[i] = i == 0 ? slot().ridernum : i;
    modenum_prerace = 6;
    open(5);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(std::string(fn, 3), "f03");
    EXPECT_EQ(trackx, 3);
    EXPECT_EQ(diffx, 1);
    EXPECT_EQ(timeOrLapx, 0);
    EXPECT_EQ(SM_GetCurScreen(), 7);
    EXPECT_EQ(Doneflag, 1);
    frames(1);
    finish();
    EXPECT_EQ(std::string(options.WorldFile), "f03.bin");
    EXPECT_EQ(options.cpuRiders, 0);
    EXPECT_EQ(options.duration, 120);
    EXPECT_EQ(options.timeOrLap, 0);
    EXPECT_EQ(options.numHumanPlayers, 1);
    EXPECT_EQ(options.isCareer, 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(options.FrontendRacerToRiderInitMap[i], i == 0 ? 1 : i);
    const u32 stats[4] = {2, 3, 4, 5}; // jumping, cornering, stability, stunt
    for (int i = 0; i < 4; ++i) EXPECT_EQ(options.careerRiderStats[i], stats[i]);
}

TEST_F(Career, HubRefusesARaceTheSeriesDoesNotHave) {
    startSeries(0);
    slot().currentrace[0] = 7; // Baja Amateur has three races
    modenum_prerace = 6;
    open(5);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(SM_GetCurScreen(), 5);
    EXPECT_NE(said.find("no next race"), std::string::npos);
    EXPECT_NE(SampleInstances[8], 0u); // the back cue
}

// Saved through the hub's popup on an empty card, then read back by the boot screen's load.
TEST_F(Career, SaveThroughTheHubPopupAndLoadBack) {
    startSeries(9);
    options.musicVolume = 0.3f;
    options.soundVolume = 0.6f;
    modenum_prerace = 3;
    open(5);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 7);
    EXPECT_EQ(makeNewFiles, 1);
    send(SM_MSG_SQUARE); // the overwrite key: nothing for a new save
    EXPECT_EQ(careersavepopup, 7);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 8);
    frames(3);
    EXPECT_EQ(careersavepopup, 9);
    const auto dir = card / "BESLES-99999DURQ";
    EXPECT_EQ(hostFile(dir / "icon.sys").size(), 964u);
    EXPECT_EQ(hostFile(dir / "lowicon.ico").size(), 48236u);
    EXPECT_EQ(hostFile(dir / "BESLES-99999DURQ"), std::vector<u8>(1024, 0));
    const std::vector<u8> careers = hostFile(dir / "career.dat");
    ASSERT_EQ(careers.size(), 5772u);
    EXPECT_EQ(std::memcmp(careers.data(), CareerFile, 5772), 0);
    const std::vector<u8> opts = hostFile(dir / "options.dat");
    ASSERT_EQ(opts.size(), 168u);
    EXPECT_EQ(std::memcmp(opts.data(), &OptionsFile, 168), 0);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(careersavepopup, 0);

    std::vector<u8> saved(careers);
    for (CareerData& c : CareerFile) c = CareerData();
    OptionsFile = OptionsData();
    options.musicVolume = options.soundVolume = 0;
    bool ok = false;
    said += consoleOf([&] {
        kvMemCardMount(0);
        ok = readSaveSet(true);
        kvMemCardUnmount();
    });
    ASSERT_TRUE(ok) << said;
    EXPECT_EQ(std::memcmp(saved.data(), CareerFile, 5772), 0);
    EXPECT_EQ(std::memcmp(opts.data(), &OptionsFile, 168), 0);
    EXPECT_EQ(options.musicVolume, 0.3f);
    EXPECT_EQ(options.soundVolume, 0.6f);
}

TEST_F(Career, SavePopupOverAnExistingSaveTakesSquareAndACardPulledGivesNoCard) {
    build(SCREEN_MAIN_MENU);
    s8 state = 0;
    said += consoleOf([&] {
        kvMemCardMount(0);
        makeNewFiles = 1;
        writeSaveSet(&state, 10, 9, 0.0f);
        kvMemCardUnmount();
    });
    ASSERT_EQ(state, 9);
    modenum_prerace = 3;
    open(5);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 7);
    EXPECT_EQ(makeNewFiles, 0);
    send(SM_MSG_ACCEPT); // Cross is the new-save key
    EXPECT_EQ(careersavepopup, 7);
    iop::mc::inject(iop::mc::Fault::NoCard);
    send(SM_MSG_SQUARE);
    EXPECT_EQ(careersavepopup, 1);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(careersavepopup, 0);
}

// A format that fails gives the retry question; Square there formats again and the save follows.
TEST_F(Career, FailedFormatAsksAgainAndSquareRetries) {
    iop::mc::inject(iop::mc::Fault::Unformatted);
    startSeries(9);
    modenum_prerace = 3;
    open(5);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 2);
    send(SM_MSG_SQUARE);
    ASSERT_EQ(careersavepopup, 3);
    iop::mc::injectResult(iop::mc::kFormat, -5);
    frames(3);
    ASSERT_EQ(careersavepopup, 4);
    EXPECT_EQ(missingFromNextFrame({"Error detected when formatting", "RETRY                           "}),
              "");
    send(SM_MSG_SQUARE);
    ASSERT_EQ(careersavepopup, 3);
    frames(3);
    ASSERT_EQ(careersavepopup, 5);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 8);
    EXPECT_EQ(makeNewFiles, 1);
    frames(3);
    EXPECT_EQ(careersavepopup, 9);
    EXPECT_EQ(hostFile(card / "BESLES-99999DURQ" / "career.dat").size(), 5772u);
}

// The card pulled while the new-save question is up: Cross finds no card, and Cross again closes it.
TEST_F(Career, CardPulledUnderTheNewSaveQuestionGivesNoCardOnCross) {
    startSeries(9);
    modenum_prerace = 3;
    open(5);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 7);
    ASSERT_EQ(makeNewFiles, 1);
    iop::mc::inject(iop::mc::Fault::NoCard);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(careersavepopup, 1);
    EXPECT_EQ(missingFromNextFrame({" (for PlayStation^2) not found."}), "");
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(careersavepopup, 0);
    EXPECT_TRUE(std::filesystem::is_empty(card));
}

// The icon's write failing on a first save: the three files and the folder go, the popup shows the
// save error at once (no hold) and Cross closes it.
TEST_F(Career, FailedIconWriteRemovesTheSaveAndShowsTheError) {
    startSeries(9);
    modenum_prerace = 3;
    open(5);
    send(SM_MSG_ACCEPT);
    send(SM_MSG_ACCEPT);
    ASSERT_EQ(careersavepopup, 8);
    iop::mc::injectResult(iop::mc::kWrite, -5, 1); // icon.sys goes through, lowicon.ico fails
    const f32 confirmed = SaveCSaveTime;
    frames(3);
    EXPECT_EQ(careersavepopup, 10);
    EXPECT_LT(kvClockGetSeconds() - confirmed, 1.0f);
    EXPECT_FALSE(std::filesystem::exists(card / "BESLES-99999DURQ"));
    EXPECT_EQ(missingFromNextFrame({"Error when saving to memory card"}), "");
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(careersavepopup, 0);
}

// The button that has the focus when a screen opens still shows its label, in the highlight font (the
// rider view's skills take the focus while there are points to spend).
TEST_F(Career, TheFocusedButtonOfEachScreenShowsItsLabel) {
    slot().abilitypoints = 1;
    const struct {
        int screen;
        const char* label;
        const char* font; // the large font; the keyboard's keys are centred and have their own
    } cases[] = {{4, "Jumping", "viza25.fnt"},
                 {5, "Rider", "viza25.fnt"},
                 {9, "A", "viza25c.fnt"}}; // the name entry last: it renews the slot
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        open(c.screen);
        FontCapture capture;
        frames(1);
        const std::vector<FontPrint> shown = FontCapture::withText(c.label);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].fontName, c.font);
    }
}

TEST_F(Career, NameEntryTypesRideAndIgnoresATenthKey) {
    open(10);
    careerfilechosen = 1;
    send(SM_MSG_ACCEPT); // an empty slot: the name entry
    ASSERT_EQ(SM_GetCurScreen(), 9);
    EXPECT_EQ(cfc, 1);
    // Key i of the keyboard is button 579 + 2i: A..Z, then Done and Backspace.
    const auto key = [&](int i) {
        said += consoleOf([&] { SM_SwitchControlFocus(579 + 2 * i); });
        send(SM_MSG_ACCEPT);
    };
    for (char ch : std::string("RIDE")) key(ch - 'A');
    EXPECT_STREQ(careerfilename, "Ride");
    for (int i = 0; i < 6; ++i) key('Z' - 'A');
    EXPECT_EQ(countch, 9);
    EXPECT_STREQ(careerfilename, "Ridezzzzz");
    for (int i = 0; i < 5; ++i) key(27); // Backspace
    EXPECT_EQ(countch, 4);
    key(26); // Done
    EXPECT_STREQ(CareerFile[1].savename, "Ride");
    EXPECT_EQ(SM_GetCurScreen(), 8);
}

TEST_F(Career, SquareUnderThePromptResetsTheSlot) {
    slot().abilitypoints = 3;
    careerfilechosen = 0;
    open(10);
    send(SM_MSG_CIRCLE);
    ASSERT_EQ(careerfilechoicedelete, 1);
    send(SM_MSG_SQUARE);
    EXPECT_EQ(careerfilechoicedelete, 0);
    EXPECT_EQ(slot().used, 0);
    EXPECT_EQ(slot().abilitypoints, 0);
    EXPECT_EQ(slot().savename[0], 0);
}

TEST_F(Career, SeriesMovesSkipLockedSeries) {
    open(6);
    EXPECT_EQ(currentsel, 0);
    send(SM_MSG_RIGHT); // Baja Pro is locked
    EXPECT_EQ(currentsel, 0);
    send(SM_MSG_DOWN);
    EXPECT_EQ(currentsel, 3);
    slot().status[4] = 0;
    send(SM_MSG_RIGHT);
    EXPECT_EQ(currentsel, 4);
    send(SM_MSG_UP); // Baja Pro still locked
    EXPECT_EQ(currentsel, 4);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(slot().currentseries, 4);
    EXPECT_STREQ(slot().player[0].name, "Ride");
    EXPECT_STREQ(slot().player[7].name, "Okabe");
    EXPECT_EQ(SM_GetCurScreen(), 5);
}

} // namespace
