// The single-race menus driven through the menu library with its messages, over the sample disc's menu
// resource and master pack on the virtual clock: the rider, bike, event and track choices and what they
// hand to the race, the locks, the main menu's cheat entry, the options, controller and audio settings.
#include "Cheats/CheatMgr.h"
#include "Common/FileManager.h"
#include "Frontend/FEAudioCfgScreen.h"
#include "Frontend/FEBikeChoice.h"
#include "Frontend/FEControlScreen.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FEMainmenuScreen.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FEModeSelect.h"
#include "Frontend/FERiderChoice.h"
#include "Frontend/FETrackSettings.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "hal/hardware/ps2sound.h"
#include "support/hal_fixture.h"
#include "util/font/font_control.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"

#include <cstring>
#include <string>

namespace {

// The front end's screens, the main menu among them.
SM_Handler finder(s32 screen) { return screen == 29 ? MainmenuProc : VIZAScreenFinder(screen); }

// Each test gets a fresh system: SetUp loads the sound, fonts, cheats and menu resource, and the
// helpers then drive the screens by links, messages and whole frames. Console output goes into
// `said`, which TearDown searches for reports of absent nodes. gtest builds a new fixture per
// test, so `options` starts from its constructor, while globals such as the item cursors carry
// over unless SetUp or the test sets them.
class MenuScreens : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr);
        said += consoleOf([&] {
            soundSystemInitialized = 0;
            kvSoundSetMaxSamples(120);
            kvSoundInit();
            // Created once and kept: TearDown leaves the manager alone, so later tests find the
            // pointer set.
            if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
            pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
        });
        // A failed assertion here leaves SetUp at once and skips the test body, but TearDown still
        // runs. That is why the releases there test their pointers first.
        ASSERT_NE(pack, nullptr);
        CFileManager& fm = *CFileManager::fileManagerPtr;
        masterFileCO = pack;
        GO = &options;
        g_view2d = defaultEngineView;
        f_fe = kvFontCreateFromPointer("uni18.fnt", fm.loadSubFileLabel(pack, 11, 0), 0, 0);
        fh_fe = kvFontCreateFromPointer("highligh.fnt", fm.loadSubFileLabel(pack, 9, 0), 0, 0);
        for (int i = 0; i < 12; ++i) {
            auto* h = static_cast<_SampleHeaderDisc*>(fm.loadSubFile(pack, 250 + i));
            // Sub-files 250 to 261 become handles 0 to 11. The sample data begins 64 bytes after
            // its header, so the length passed is the sub-file's length less those 64.
            SampleHandles[i] = kvSoundCreateSampleFromPointer(h, ee_addr(h) + 64, 0, 0,
                                                              u32(fm.getSubFileLength(pack, 250 + i) - 64));
            SampleInstances[i] = 0;
        }
        CCheatMgr::initialize(fm.loadSubFile(pack, 245), fm.getSubFileLength(pack, 245));
        // Blank careers and options, so that tracks and bikes open only by what the test itself
        // puts in the records.
        for (CareerData& c : CareerFile) c = CareerData();
        OptionsFile = OptionsData();
        said += consoleOf([&] {
            menu = x_LoadFile("frontend\\FE_game.exp");
            SM_InitSystem(255, finder);
            SM_PrepSetResourcePreload(-1);
            SM_InitResourcePtr(menu, 0, nullptr);
            // The texts come from the same image as the screens. A test in another language must
            // point that language's slot at `menu` too, as the bonus panel test does with slot 3.
            SM_SetLanguagePtr(0, static_cast<u8*>(menu));
        });
        Doneflag = 0;
        playerx = 1;
    }
    void TearDown() override {
        said += consoleOf([&] {
            SM_KillSystem();
            SM_KillResource();
        });
        if (menu) x_free(menu);
        for (u32& h : SampleHandles) {
            if (h) kvSoundDestroySample(h, 1);
            h = 0;
        }
        delete CCheatMgr::theCheatMgr;
        CCheatMgr::theCheatMgr = nullptr;
        if (pack) x_free(pack);
        GO = nullptr;
        masterFileCO = nullptr;
        if (f_fe) kvFontDestroy(f_fe);
        if (fh_fe) kvFontDestroy(fh_fe);
        f_fe = fh_fe = nullptr;
        // Any screen that asked for an absent node during the test fails it here, even if every
        // other expectation held.
        EXPECT_EQ(said.find("has no node"), std::string::npos) << said;
        HalTest::TearDown();
    }

    // Jumps straight to a screen, whatever the current one would allow. Tests use it to reach a
    // starting point and to leave a screen so that it can be entered anew.
    void link(int screen) {
        said += consoleOf([&] { SM_ScreenLink(screen); });
    }
    // A pad message as the translator sends it (the device word carries the pad).
    void send(int msg, int pad = 0) {
        // Pad 0 is player one's and pad 4 player two's. The message goes to whichever screen is
        // current at that moment, so after an accepted choice the next send reaches the new
        // screen.
        said += consoleOf([&] { SM_SendMessage(SM_GetCurScreen(), msg, (3 << 16) | pad, 1, 0); });
    }
    // One front-end frame's messages: the Sync, then the Render passes around the display lists.
    void frame() {
        // Each call sends one Sync, so whatever a screen steps on Sync moves one step per frame.
        // Sync goes before the render, which therefore draws the state just stepped.
        said += consoleOf([&] {
            kvEngineBeginFrame();
            kvDisplayActivateView(&g_view2d);
            SM_SendMessage(SM_GetCurScreen(), SM_MSG_SYNC, 0, 0, 0);
            SM_Render();
            kvEngineEndFrame();
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Which cue pairs played since the last call (by the first sample of each pair).
    std::string cues() {
        // Reading also clears, so a call whose result is dropped serves to forget earlier cues.
        // The numbers come in index order, not in the order played: accept (6) followed by a move
        // (2) still reads "2 6 ".
        std::string out;
        for (int i = 0; i < 12; i += 2)
            if (SampleInstances[i]) out += std::to_string(i) + " ";
        for (u32& v : SampleInstances) v = 0;
        return out;
    }
    static u8 alpha(int id) {
        // An absent node reads as 0, the same as a hidden one.
        _smdlhdr* n = SM_FindControlByID(id);
        return n ? n->Alpha : 0;
    }
    // The IDs of the listed nodes that are shown.
    static std::vector<int> shown(std::initializer_list<int> ids) {
        std::vector<int> out;
        // Only full opacity counts, so a node in the middle of a fade is left out. The result
        // keeps the order of the list passed in.
        for (int id : ids)
            if (alpha(id) == 255) out.push_back(id);
        return out;
    }
    // Through the rider, bike and event screens of one player to the settings screen of an event row.
    void toSettings(int eventRow, int players = 1) {
        playerx = static_cast<s8>(players);
        modenum_modeselect = static_cast<s8>(eventRow);
        // Sets what accepting an event row would leave behind, since the link below bypasses that
        // choice: row 1 gives 'i', the first letter of worlds such as i05.bin.
        fn[0] = "biof"[eventRow];
        trackx = static_cast<s8>(eventRow);
        link(28);
        // The settings screens are not numbered in row order: rows 0 to 3 go to 25, 27, 26 and 24.
        link(eventRow == 0 ? 25 : eventRow == 1 ? 27 : eventRow == 2 ? 26 : 24);
        frames(12); // past the fade-in, so Accept is taken
    }

    // GO points here for the length of the test, so values set in it before a link are what the
    // screens read.
    CGameOptions options;
    void* pack = nullptr;
    void* menu = nullptr;
    std::string said;
};

// The menu keeps its own copy of the ratings. Changing one table without the other would show the
// player figures the race does not use. The columns run stability, cornering, jumping, stunt.
TEST_F(MenuScreens, RiderRatingsEqualTheRacesRiderTable) {
    for (int r = 0; r < 9; ++r) {
        const rqRiderAttributeRecord& a = rqRiderAttributes[r];
        const u8 race[4] = {a.stability, a.cornering, a.jumping, a.stunt};
        for (int s = 0; s < 4; ++s) EXPECT_EQ(rider_presets[r][s], race[s]) << r << " " << s;
    }
}

TEST_F(MenuScreens, RiderScreenWrapsAndShowsOneRiderWithItsRatings) {
    R1_ItemCurrent = 0;
    link(29);
    link(23);
    cues();
    send(SM_MSG_LEFT);
    // Nine riders, so Left from 0 wraps to 8; the two Rights after it go 8 to 0 to 1.
    EXPECT_EQ(R1_ItemCurrent, 8);
    EXPECT_EQ(cues(), "2 ");
    send(SM_MSG_RIGHT);
    send(SM_MSG_RIGHT);
    ASSERT_EQ(R1_ItemCurrent, 1);
    std::vector<int> names, pics, stats;
    // Names and pictures take three IDs per rider, so rider 1 has name 1596 and picture 1597. All
    // nine are checked, which also proves that the other eight are hidden.
    for (int k = 0; k < 9; ++k)
        if (alpha(1593 + 3 * k) == 255) names.push_back(k);
    for (int k = 0; k < 9; ++k)
        if (alpha(1594 + 3 * k) == 255) pics.push_back(k);
    const int base[4] = {1540, 1554, 1568, 1582};
    for (int s = 0; s < 4; ++s)
        for (int l = 1; l <= 5; ++l)
            if (alpha(base[s] + 2 * (l - 1)) == 255) stats.push_back(s * 10 + l);
    EXPECT_EQ(names, std::vector<int>{1});
    EXPECT_EQ(pics, std::vector<int>{1});
    EXPECT_EQ(stats, (std::vector<int>{3, 15, 23, 35})); // stability 3, cornering 5, jumping 3, stunt 5
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(riderx[0], 1);
    EXPECT_EQ(SM_GetCurScreen(), 21);
    send(SM_MSG_CANCEL); // back to the rider chosen before
    EXPECT_EQ(SM_GetCurScreen(), 23);
    EXPECT_EQ(alpha(1596), 255);
    send(SM_MSG_CANCEL);
    // Pair 2 is from the two Rights, 6 from the accept and 8 from the cancels; the first Left's
    // cue was already read and cleared.
    EXPECT_EQ(cues(), "2 6 8 ");
    EXPECT_EQ(SM_GetCurScreen(), 29);
}

TEST_F(MenuScreens, PlayerTwoScreensListenOnlyToPortTwo) {
    link(29);
    link(23);
    link(21);
    link(19);
    // The cursor and the stored choice are made to differ, so an Accept wrongly taken from port
    // one would show as riderx[1] becoming 2.
    R2_ItemCurrent = 2;
    riderx[1] = 0;
    cues();
    for (int msg : {SM_MSG_ACCEPT, SM_MSG_CANCEL, SM_MSG_LEFT}) send(msg, 0);
    EXPECT_EQ(SM_GetCurScreen(), 19);
    EXPECT_EQ(R2_ItemCurrent, 2);
    EXPECT_EQ(riderx[1], 0);
    EXPECT_EQ(cues(), "");
    {
        FontCapture capture;
        frame();
        const FontPrint* p = FontCapture::find("Please Enter");
        ASSERT_NE(p, nullptr); // no pad in port 2 on the virtual console
        EXPECT_EQ(p->x, 350);
        EXPECT_EQ(p->y, 275);
        ASSERT_NE(FontCapture::find("Controller 2"), nullptr);
        EXPECT_EQ(FontCapture::find("Controller 2")->y, 300);
    }
    send(SM_MSG_ACCEPT, 4);
    EXPECT_EQ(riderx[1], 2);
    EXPECT_EQ(SM_GetCurScreen(), 18);
    send(SM_MSG_CANCEL, 4);
    EXPECT_EQ(SM_GetCurScreen(), 19);
}

TEST_F(MenuScreens, LockedBikesCanBeSeenButNotTaken) {
    // Bike 12 is the last of thirteen and locked on blank records, so Accept must give the refusal
    // cue and stay. Right then wraps to bike 0, where the lock node 1529 goes dark.
    modenum = 12;
    link(23);
    link(21);
    EXPECT_EQ(alpha(1529), 255);
    for (int k = 9; k < 13; ++k) EXPECT_EQ(unlockedBikes[k], 0) << k;
    cues();
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(cues(), "8 ");
    EXPECT_EQ(SM_GetCurScreen(), 21);
    send(SM_MSG_RIGHT); // 12 -> 0
    EXPECT_EQ(modenum, 0);
    EXPECT_EQ(alpha(1529), 0);
    EXPECT_EQ(shown({1471, 1472, 1473, 1519, 1520, 1521}), (std::vector<int>{1471, 1472, 1473}));
    send(SM_MSG_UP);
    send(SM_MSG_DOWN);
    // Only the Right is heard. Up and Down have no rows to move between here, so the cue of a
    // vertical move, pair 0, must be absent.
    EXPECT_EQ(cues(), "2 ");
    EXPECT_EQ(modenum, 0);
}

TEST_F(MenuScreens, BikeAcceptGoesOnByThePlayerCount) {
    struct Case {
        // With one player the bike leads on to the event screen 28; with two it leads to player
        // two's rider screen 19.
        int players, bike, next;
    } cases[] = {{1, 3, 28}, {2, 5, 19}};
    for (const Case& c : cases) {
        playerx = static_cast<s8>(c.players);
        modenum = static_cast<s8>(c.bike);
        link(23);
        link(21);
        send(SM_MSG_ACCEPT);
        EXPECT_EQ(bikex[0], c.bike);
        EXPECT_EQ(SM_GetCurScreen(), c.next) << c.players;
        link(29);
    }
}

TEST_F(MenuScreens, AWonHardcoreSeriesOpensItsBikeOnly) {
    // A slot other than the first is used, to show that the win counts wherever it is stored. It
    // opens bike 11 alone among the four locked ones, 9 to 12.
    CareerFile[4].status[2] = 1; // Baja Hardcore
    link(21);
    const u8 open[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(unlockedBikes[k], open[k]) << k;
    options._cheatList = 1u << CHEAT_UNLOCK_ALL;
    link(29);
    link(21);
    for (int k = 0; k < 13; ++k) EXPECT_EQ(unlockedBikes[k], 1) << k;
}

TEST_F(MenuScreens, EventTypeRowsLinkToTheirSettings) {
    modenum_modeselect = 0;
    link(28);
    // This list stops at its first row: Up neither wraps nor sounds, unlike the rows of the
    // Freestyle settings.
    send(SM_MSG_UP);
    EXPECT_EQ(cues(), "");
    EXPECT_EQ(modenum_modeselect, 0);
    send(SM_MSG_DOWN);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(fn[0], 'i');
    EXPECT_EQ(trackx, TRACKTYPE_INDOOR);
    EXPECT_EQ(SM_GetCurScreen(), 27);
    send(SM_MSG_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), 28);
    EXPECT_EQ(modenum_modeselect, 1);
    EXPECT_EQ(alpha(2049), 0); // sliding in again: faded out at the start
    EXPECT_EQ(SM_FindControlByID(2049)->x, 640);
}

TEST_F(MenuScreens, LabelsFlyInAndStopOnTheirPlaces) {
    link(28);
    // The resting places are taken from the screen's own table. The first label comes from the
    // left at -210 and the second from the right at 640; the loop checks that the first never
    // backs up or overshoots.
    const s16 home[2] = {modesx[0], modesx[1]};
    EXPECT_EQ(SM_FindControlByID(2046)->x, -210);
    EXPECT_EQ(SM_FindControlByID(2049)->x, 640);
    s16 last = -210;
    for (int i = 0; i < 60; ++i) {
        frame();
        const s16 x = SM_FindControlByID(2046)->x;
        EXPECT_GE(x, last);
        EXPECT_LE(x, home[0]);
        last = x;
    }
    EXPECT_EQ(SM_FindControlByID(2046)->x, home[0]);
    EXPECT_EQ(SM_FindControlByID(2049)->x, home[1]);
}

TEST_F(MenuScreens, TitleSlidesInFromHalfItsPlace) {
    link(23);
    _smdlhdr* t = SM_FindControlByID(1533);
    ASSERT_EQ(t->x, 200);
    EXPECT_EQ(t->xOffset, -99); // the link's own Sync has stepped it once
    int syncs = 1;
    // The offset starts at -100, half of x = 200, and gains one per Sync: -99 after the link, 0
    // after 99 more frames, 100 Syncs in all. The limit of 200 ends the loop if the title stops
    // moving.
    while (t->xOffset != 0 && syncs < 200) {
        frame();
        ++syncs;
    }
    EXPECT_EQ(syncs, 100);
    frame();
    EXPECT_EQ(t->Alpha, 255);
    EXPECT_EQ(alpha(1532), 255);
}

// The race a settings screen hands over, after Accept, as the front end's end writes it.
struct HandOver {
    std::string world;
    // The duration is in laps when timeOrLap is 1 and in seconds when it is 0. A dirty value of 1
    // marks a race set up differently from the one that earns bonuses.
    int type, duration, cpu, timeOrLap, dirty, humans, tag;
};
// Writes the menu's choices into `o` as the front end does at its end, then copies out the fields
// the tests compare. Call it after Accept, which settles the choices.
HandOver handOver(CGameOptions& o) {
    CFrontend::setupGameOptions(&o);
    return {o.WorldFile, o.trackType,          o.duration,        o.cpuRiders,
            o.timeOrLap, o.bonusAwardDirtyBit, o.numHumanPlayers, static_cast<int>(o.tagMode)};
}

TEST_F(MenuScreens, IndoorDefaultsHandOverTheDefaultRace) {
    toSettings(1);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(Doneflag, 1);
    EXPECT_EQ(alpha(2024), 255); // the loading notice
    const HandOver h = handOver(options);
    EXPECT_EQ(h.world, "i05.bin");
    EXPECT_EQ(h.type, TRACKTYPE_INDOOR);
    EXPECT_EQ(h.duration, 3);
    EXPECT_EQ(h.cpu, 6);
    EXPECT_EQ(h.timeOrLap, 1);
    EXPECT_EQ(h.dirty, 0);
}

TEST_F(MenuScreens, TwoPlayerBajaOffersNoMoreThanTwoRidersAndNoBonuses) {
    toSettings(0, 2);
    send(SM_MSG_DOWN);
    send(SM_MSG_DOWN); // the riders row
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        send(SM_MSG_RIGHT);
        seen.push_back(Baja_ItemCurrent[2]);
    }
    // With two players the riders row has three values, 0 to 2, so the third Right wraps. The
    // fourth leaves it at 1, which is the one computer rider handed over below.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    send(SM_MSG_ACCEPT);
    const HandOver h = handOver(options);
    EXPECT_EQ(h.world, "b01.bin");
    EXPECT_EQ(h.cpu, 1);
    EXPECT_EQ(h.humans, 2);
    EXPECT_EQ(h.duration, 2);
    EXPECT_EQ(h.dirty, 1);
}

TEST_F(MenuScreens, FreestyleOffersTheTagRowOnlyWithTheCheatAndTwoPlayers) {
    struct Case {
        u32 cheats;
        int players;
        int lastRow, tag;
    } cases[] = {{0x2000, 2, 3, 1}, {0x2000, 1, 2, 0}, {0, 2, 2, 0}};
    for (const Case& c : cases) {
        options._cheatList = c.cheats;
        // The tag choice is switched on in every case, so a tagx of 0 in the last two shows that a
        // choice on a row not offered is not handed over.
        Free_ItemCurrent[3] = 1;
        toSettings(3, c.players);
        send(SM_MSG_UP); // row 0 wraps to the last row
        EXPECT_EQ(modenum_freescreen, c.lastRow) << c.players;
        EXPECT_EQ(alpha(1701), c.tag ? 255 : 0);
        send(SM_MSG_ACCEPT);
        EXPECT_EQ(tagx, c.tag) << c.cheats << " " << c.players;
        EXPECT_EQ(timeOrLapx, 0);
        EXPECT_EQ(cpux, 0);
        link(29);
    }
}

TEST_F(MenuScreens, TimeIndexThreeRacesFiveMinutes) {
    // Row 1 holds the time. Two Rights take its index from 1 to 3, which is 300 seconds.
    Free_ItemCurrent[1] = 1;
    toSettings(3);
    send(SM_MSG_DOWN);
    send(SM_MSG_RIGHT);
    send(SM_MSG_RIGHT);
    send(SM_MSG_ACCEPT);
    const HandOver h = handOver(options);
    EXPECT_EQ(h.world, "f01.bin");
    EXPECT_EQ(h.duration, 300);
    EXPECT_EQ(h.timeOrLap, 0);
    EXPECT_EQ(h.dirty, 1); // bonuses only at 120 seconds
}

TEST_F(MenuScreens, FreshRecordsOpenTheFirstTracksOfEachEvent) {
    const int open[4] = {3, 4, 5, 2}; // by event row: Baja, Indoor, Outdoor, Freestyle
    // The unlock table is indexed by track type, not by menu row, so each row is translated before
    // counting.
    const int type[4] = {TRACKTYPE_BAJA, TRACKTYPE_INDOOR, TRACKTYPE_OUTDOOR, TRACKTYPE_FREESTYLE};
    for (int row = 0; row < 4; ++row) {
        toSettings(row);
        int n = 0;
        for (int k = 0; k < 8; ++k) n += unlockedTracks[type[row]][k];
        EXPECT_EQ(n, open[row]) << row;
        link(29);
    }
    toSettings(0);
    // Three tracks are open on blank records, indices 0 to 2, so three Rights land on the first
    // locked one. It can be looked at, but Accept is refused and Doneflag stays 0.
    for (int i = 0; i < 3; ++i) send(SM_MSG_RIGHT); // the fourth Baja track
    EXPECT_EQ(alpha(1803), 255);
    cues();
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(cues(), "8 ");
    EXPECT_EQ(Doneflag, 0);
    options._cheatList = 1u << CHEAT_UNLOCK_ALL;
    link(29);
    toSettings(0);
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(unlockedTracks[t][k], 1);
}

TEST_F(MenuScreens, TheLastSlotWithAWonAmateurSeriesSetsTheProgress) {
    CareerFile[0].status[0] = CareerFile[0].status[1] = 1; // Baja Amateur and Pro
    CareerFile[3].status[0] = 1;                           // Baja Amateur only
    toSettings(0);
    int n = 0;
    for (int k = 0; k < 8; ++k) n += unlockedTracks[TRACKTYPE_BAJA][k];
    // Slot 3 decides, being the last with the Amateur series won: its single win opens one track
    // beyond the three of a blank record. Slot 0's further Pro win adds nothing.
    EXPECT_EQ(n, 4);
}

TEST_F(MenuScreens, BonusPanelNamesTheBonusesOnlyForTheDefaultRace) {
    options._language = 4;
    SM_SetLanguagePtr(3, static_cast<u8*>(menu));
    toSettings(1);
    char first[100];
    // The expected text is fetched from the bonus table itself, so the test does not depend on the
    // French wording.
    trackBonusText(iBonuses, iBonusesLength, 0, first);
    EXPECT_NE(first[0], 0);
    {
        FontCapture capture;
        frame();
        ASSERT_NE(FontCapture::find(first), nullptr);
    }
    send(SM_MSG_DOWN);
    send(SM_MSG_RIGHT); // 4 laps
    FontCapture capture;
    frame();
    const std::vector<FontPrint> lines = FontCapture::withText("Bonus non disponible");
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].x, 120);
        EXPECT_EQ(lines[i].y, 232 + 28 * i);
        // Nodes 2011 to 2015 are the silver trophies and 2005 to 2009 the gold ones, one of each
        // per line.
        EXPECT_EQ(alpha(2011 + i), 255);
        EXPECT_EQ(alpha(2005 + i), 0);
    }
    send(SM_MSG_CIRCLE);
    EXPECT_EQ(Indoor_ItemCurrent[1], 0);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(options.bonusAwardDirtyBit, 0);
}

TEST_F(MenuScreens, WonBonusesShowGoldTrophies) {
    const s32 world = options.getWorldIndex("i05.bin");
    OptionsFile.trackBonuses[world][1] = 1;
    OptionsFile.trackBonuses[world][4] = 1;
    toSettings(1);
    frame();
    EXPECT_EQ(shown({2005, 2006, 2007, 2008, 2009}), (std::vector<int>{2006, 2009}));
    EXPECT_EQ(shown({2011, 2012, 2013, 2014, 2015}), (std::vector<int>{2011, 2013, 2014}));
}

TEST_F(MenuScreens, CheatCodesToggleTheirBitWithAMessage) {
    modenum_mm = 0;
    link(29);
    const int code[] = {SM_MSG_L2, SM_MSG_RIGHT, SM_MSG_UP, SM_MSG_L1}; // the disc's tag-mode code
    for (int msg : code) send(msg);
    EXPECT_EQ(options._cheatList, 1u << CHEAT_TAG_MODE);
    int shownFrames = 0;
    for (int i = 0; i < 60; ++i) {
        FontCapture capture;
        frame();
        bool any = false;
        // The cheat message is recognised by its place alone, (10, 410), and must stay for exactly
        // 50 of the 60 frames.
        for (const FontPrint& p : FontCapture::prints) any |= p.x == 10 && p.y == 410;
        shownFrames += any;
    }
    EXPECT_EQ(shownFrames, 50);
    // A wrong button in the middle sends the cursor back to the root.
    send(SM_MSG_L2);
    send(SM_MSG_SQUARE);
    for (int msg : {SM_MSG_RIGHT, SM_MSG_UP, SM_MSG_L1}) send(msg);
    // The rest of the code after the wrong button must not complete it, so the bit is still set.
    // Entering the whole code again then clears it.
    EXPECT_EQ(options._cheatList, 1u << CHEAT_TAG_MODE);
    send(SM_MSG_SQUARE); // no edge after L1: the cursor is at the root again
    for (int msg : code) send(msg);
    EXPECT_EQ(options._cheatList, 0u);
}

TEST_F(MenuScreens, MainMenuSkipsTheTwoPlayerItemWithOneController) {
    modenum_mm = 0;
    link(29);
    // The controller count is taken while rendering, so a frame must pass before the first Down.
    // Item 1 is then stepped over both ways, 0 to 2 and back.
    frame(); // the render finds one controller
    EXPECT_EQ(twoControllers, 0);
    send(SM_MSG_DOWN);
    EXPECT_EQ(modenum_mm, 2);
    send(SM_MSG_UP);
    EXPECT_EQ(modenum_mm, 0);
    EXPECT_EQ(cues(), "0 ");
    send(SM_MSG_UP);
    EXPECT_EQ(cues(), "");
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(SM_GetCurScreen(), 23);
    EXPECT_EQ(playerx, 1);
}

TEST_F(MenuScreens, AudioSettingsApplyAtOnceAndTriangleRestores) {
    options.soundVolume = 0.75f;
    options.musicVolume = 0.2f;
    options.audioType = 1;
    modenum_audiocfg = 5;
    link(17);
    link(15);
    EXPECT_EQ(modenum_audiocfg, 0);
    // The volume 0.75 is shown as step 8 of ten, whose node is 919 + 2 * 8. Right therefore goes
    // on to 0.9.
    EXPECT_EQ(Audio_ItemCurrent[0], 8);
    EXPECT_EQ(alpha(919 + 16), 255);
    send(SM_MSG_RIGHT);
    EXPECT_FLOAT_EQ(options.soundVolume, 0.9f);
    send(SM_MSG_DOWN);
    send(SM_MSG_DOWN);
    send(SM_MSG_LEFT);
    EXPECT_EQ(options.audioType, 0);
    send(SM_MSG_DOWN); // the first track
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(options.mplaylist[0], 0);
    EXPECT_EQ(alpha(1007), 255);
    EXPECT_EQ(alpha(1008), 0);
    send(SM_MSG_CANCEL);
    // Cancel brings back the step taken on entry, 0.8, and not the 0.75 set before. The music,
    // speaker mode and playlist return to their earlier values.
    EXPECT_FLOAT_EQ(options.soundVolume, 0.8f);
    EXPECT_FLOAT_EQ(options.musicVolume, 0.2f);
    EXPECT_EQ(options.audioType, 1);
    EXPECT_EQ(options.mplaylist[0], 1);
    EXPECT_EQ(SM_GetCurScreen(), 17);
}

TEST_F(MenuScreens, ControllerSettingsKeepEachPlayersChoiceApart) {
    options.presetHumanControls[0] = 2;
    options.presetHumanControls[1] = 7;
    options.vibrationEnabled[0] = 1;
    link(17);
    link(16);
    send(SM_MSG_DOWN, 0); // player 1 to the vibration row
    send(SM_MSG_LEFT, 4); // player 2 on his preset row
    EXPECT_EQ(preset[0], 2);
    EXPECT_EQ(preset[1], 6);
    EXPECT_EQ(Control_ItemCurrent[0], 1);
    EXPECT_EQ(Control_ItemCurrent[1], 0);
    cues();
    send(SM_MSG_RIGHT, 4);
    send(SM_MSG_RIGHT, 4); // at 7 already: nothing
    EXPECT_EQ(cues(), "2 ");
    send(SM_MSG_LEFT, 0); // player 1's vibration off
    EXPECT_EQ(vibrationstate[0], 0);
    EXPECT_EQ(alpha(1156), 255);
    // The preset nodes are ten IDs apart, so preset 7 is 1166 + 70 = 1236.
    EXPECT_EQ(shown({1166, 1176, 1186, 1196, 1206, 1216, 1226, 1236}), std::vector<int>{1236});
    send(SM_MSG_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), 17);
    // Cancel drops both players' edits: the options still hold what they had before the screen was
    // entered.
    EXPECT_EQ(options.presetHumanControls[1], 7);
    EXPECT_EQ(options.vibrationEnabled[0], 1u);
    link(16);
    send(SM_MSG_RIGHT, 0);
    // One player's Accept stores the choices of both, so player one's 2 to 3 is saved although pad
    // 4 pressed it.
    send(SM_MSG_ACCEPT, 4);
    EXPECT_EQ(options.presetHumanControls[0], 3);
    EXPECT_EQ(options.presetHumanControls[1], 7);
    EXPECT_EQ(SM_GetCurScreen(), 17);
}

// The settings screens' texts are all left-aligned: each starts at its node's x (its pen), whatever the
// screen drawn before did to the menu fonts (the options and main menu centre their buttons' texts).
TEST_F(MenuScreens, SettingsTextsStartAtTheirNodesAfterCentredMenus) {
    const struct {
        int before, screen;
        const char* label; // one text the screen must show
    } cases[] = {{17, 16, "Player 1"}, {29, 16, "Vibration"}, {17, 15, "Music"}, {29, 15, "Speakers"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.screen);
        link(c.before);
        {
            FontCapture capture;
            frames(30); // past the fade-in
            bool centred = false;
            for (const FontPrint& p : FontCapture::prints) centred |= p.hAlign == 1;
            // Without centred text on the earlier screen the case would prove nothing about
            // alignment carried over in the shared fonts.
            EXPECT_TRUE(centred) << "the screen before centres no text";
        }
        link(c.screen);
        FontCapture capture;
        frames(3);
        ASSERT_NE(FontCapture::find(c.label), nullptr);
        int menuTexts = 0;
        for (const FontPrint& p : FontCapture::prints) {
            if (p.fontName.rfind("viza", 0) != 0 || p.box.x0 >= p.box.x1) continue; // the menus' fonts only
            ++menuTexts;
            EXPECT_EQ(p.hAlign, 0) << p.text;
            EXPECT_NEAR(p.box.x0, p.x, 0.5) << p.text;
            EXPECT_GE(p.box.x0, 0.0f) << p.text;
        }
        // Guards against a loop that skipped everything and so passed without checking a text.
        EXPECT_GE(menuTexts, 5);
    }
}

TEST_F(MenuScreens, OptionsItemsLinkToTheirScreens) {
    modenum_optionsmenu = 0;
    link(29);
    link(17);
    send(SM_MSG_UP);
    EXPECT_EQ(cues(), "");
    send(SM_MSG_DOWN);
    send(SM_MSG_UP);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(SM_GetCurScreen(), 16);
    send(SM_MSG_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), 17);
    // The cursor is kept across the visit, so the player returns to the item he left from.
    EXPECT_EQ(modenum_optionsmenu, 0);
    send(SM_MSG_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), 29);
}

TEST_F(MenuScreens, AMissingNodeIsNamedAndTheScreenGoesOn) {
    link(29);
    // The output is kept in a local string, because in `said` it would trip the search in
    // TearDown. FE_Node still returns a node that can be written to, so a screen need not test for
    // null, and FE_IsNode tells it from a real one.
    std::string out = consoleOf([] {
        _smdlhdr* n = FE_Node(4321);
        n->Alpha = 255;
        EXPECT_FALSE(FE_IsNode(n));
    });
    EXPECT_EQ(out, "Frontend: screen 29 has no node 4321\n");
}

} // namespace
