// The menu screens' shared routines on small made screens: the title's slide and fade (x 200, 201 and the
// x 0 rule), the screen's fade-in, the blocking fade-out that draws its own frames before the link, the
// cues with a voice for each sample or without one, and the controller filter.
#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "kiva/util/viza/viza_fixture.h"

#include "base/x_memmap.h"
#include "hal/hardware/ps2sound.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char kMenu[] = R"(
version engine
languages 5
font viza18.fnt size=18 colour=FFFFFF kern=1
sprite bar bpp=4 w=8 h=8 pattern=solid colours=FFD80080
string T "Title" "Titulo" "Titel" "Titre" "Titolo"
screen 2
screen 5
  sprite id=149 x=40 y=58 w=560 h=3 tex=bar
  text id=150 x=200 y=20 w=200 h=24 font=viza18.fnt align=left string=T
screen 6
  sprite id=149 x=40 y=58 w=560 h=3 tex=bar
  text id=150 x=201 y=20 w=200 h=24 font=viza18.fnt align=left string=T
screen 7
  sprite id=149 x=40 y=58 w=560 h=3 tex=bar
  text id=150 x=0 y=20 w=200 h=24 font=viza18.fnt align=left string=T
screen 8
  text id=150 x=200 y=20 w=200 h=24 font=viza18.fnt align=left string=T
)";

class Transitions : public VizaTest {
  protected:
    void SetUp() override {
        VizaTest::SetUp();
        DRAW_Sink = nullptr;
        load(kMenu);
        kvDisplayCreateView2D(&g_view2d, 0, 0, 640, 448, 1.0f, 16);
        // The sound tables on this test's heap; twelve short silent samples.
        soundSystemInitialized = 0;
        consoleOf([] {
            kvSoundSetMaxSamples(120);
            kvSoundInit();
        });
        for (int i = 0; i < 12; ++i) {
            auto* h = static_cast<_SampleHeaderDisc*>(x_fn_malloc(64 + 64, "", 0));
            std::memset(h, 0, 128);
            h->length = 64;
            h->sampleRate = 11025;
            SampleHandles[i] = kvSoundCreateSampleFromPointer(h, ee_addr(h) + 64, 0, 0, 64);
            SampleInstances[i] = 0;
        }
    }
    void TearDown() override {
        kvSoundStopAllSampleInstances();
        for (u32& h : SampleHandles) h = 0;
        mmhead = mmheadsw = nullptr;
        VizaTest::TearDown();
    }
    static _smdlhdr* node(int id) { return SM_FindControlByID(id); }
};

TEST_F(Transitions, TitlesSlideInFromHalfTheirXAndFadeInWithTheirCompanion) {
    struct Row {
        int screen;
        s16 x, startOffset;
        u8 firstAlpha; // after the first Sync
        int syncsToRest;
    } const rows[] = {
        {5, 200, -100, 0, 100},
        {6, 201, -100, 1, 100}, // the half truncated toward zero
        {7, 0, 0, 255, 0},      // no slide: shown fully at once
    };
    for (const Row& r : rows) {
        SM_ScreenLink(r.screen);
        FE_StartTitle(150);
        ASSERT_EQ(mmhead, node(150));
        ASSERT_EQ(mmheadsw, node(149));
        EXPECT_EQ(mmhead->xOffset, r.startOffset) << r.screen;
        EXPECT_EQ(mmhead->Alpha, 0);
        EXPECT_EQ(mmheadsw->Alpha, 0);
        _smdlhdr* screen = screenRoot(r.screen);
        FE_EntryAnimation(screen);
        EXPECT_EQ(mmhead->Alpha, r.firstAlpha) << r.screen;
        EXPECT_EQ(mmheadsw->Alpha, r.firstAlpha);
        // One pixel a Sync: in place after syncsToRest Syncs, fully shown from the next one on.
        for (int k = 2; k <= r.syncsToRest; ++k) {
            const u8 before = mmhead->Alpha;
            FE_EntryAnimation(screen);
            EXPECT_EQ(mmhead->xOffset, r.startOffset + k) << r.screen << " sync " << k;
            EXPECT_GE(mmhead->Alpha, before);
        }
        EXPECT_EQ(mmhead->xOffset, 0) << r.screen;
        FE_EntryAnimation(screen);
        EXPECT_EQ(mmhead->xOffset, 0) << r.screen;
        EXPECT_EQ(mmhead->Alpha, 255) << r.screen;
        EXPECT_EQ(mmheadsw->Alpha, 255);
    }
}

TEST_F(Transitions, TheScreenFadesInOverTwoTenthsOfASecond) {
    SM_ScreenLink(5);
    _smdlhdr* screen = screenRoot(5);
    FE_StartTitle(150);
    FE_EntryAnimation(screen);
    EXPECT_EQ(screen->Alpha, 0);
    runFields(5); // about 0.1 s
    FE_EntryAnimation(screen);
    EXPECT_NEAR(screen->Alpha, 127, 8);
    runFields(6);
    FE_EntryAnimation(screen);
    EXPECT_EQ(screen->Alpha, 255);
    runFields(50);
    FE_EntryAnimation(screen);
    EXPECT_EQ(screen->Alpha, 255);
}

TEST_F(Transitions, AMissingTitleIsNamedAndTheScreenGoesOn) {
    SM_ScreenLink(8); // a title without its companion
    const std::string said = consoleOf([] { FE_StartTitle(150); });
    EXPECT_NE(said.find("screen 8 has no node 149"), std::string::npos) << said;
    EXPECT_EQ(mmhead, node(150));
    FE_EntryAnimation(screenRoot(8));
    EXPECT_EQ(mmhead->xOffset, -99);
    const std::string none = consoleOf([] { FE_StartTitle(999); });
    EXPECT_NE(none.find("screen 8 has no node 999"), std::string::npos) << none;
    FE_EntryAnimation(screenRoot(8)); // a stand-in title: nothing of the screen moves
    EXPECT_EQ(node(150)->xOffset, -99);
}

TEST_F(Transitions, TheExitFadeDrawsItsOwnFramesThenLinks) {
    SM_ScreenLink(2);
    SM_ScreenLink(5);
    _smdlhdr* screen = screenRoot(5);
    screen->Alpha = 255;
    calls.clear();
    const u32 fieldsBefore = kvDisplayVSyncCounter;
    std::vector<u8> alphas;
    onMessage = [&](_smdlhdr* This, int msg, int p1, int, int) {
        if (msg == SM_MSG_RENDER && p1 == 0 && This->ID == 5) alphas.push_back(This->Alpha);
    };
    FE_ExitFade(screen, 6);
    onMessage = nullptr;
    const u32 fields = kvDisplayVSyncCounter - fieldsBefore;
    EXPECT_GE(fields, 10u); // 0.2 s at 50 fields a second
    EXPECT_LE(fields, 13u);
    ASSERT_GE(alphas.size(), 5u);
    EXPECT_EQ(alphas.front(), 255);
    for (size_t i = 1; i < alphas.size(); ++i) EXPECT_LE(alphas[i], alphas[i - 1]);
    EXPECT_LT(alphas.back(), 40);
    for (const LoggedMsg& c : callsOf(SM_MSG_SYNC)) EXPECT_NE(c.id, 5); // no Sync while the fade runs
    EXPECT_EQ(SM_GetCurScreen(), 6);
}

TEST_F(Transitions, ACueStartsBothSamplesAt22050HzAndSkipsOneWithoutAVoice) {
    FE_PlayCue(6, 7);
    for (int i : {6, 7}) {
        ASSERT_NE(SampleInstances[i], 0u) << i;
        const _SampleInstance* in = host_ptr_as<_SampleInstance>(SampleInstances[i]);
        EXPECT_EQ(in->currentSampleRate, 22050);
        EXPECT_EQ(in->sample, SampleHandles[i]);
    }
    EXPECT_EQ(SampleInstances[8], 0u);
    // Every voice taken: the cue finds none and starts nothing.
    while (kvSoundCreateSampleInstance(SampleHandles[0], 22050, 0, nullptr)) {}
    FE_PlayCue(8, 9);
    EXPECT_EQ(SampleInstances[8], 0u);
    EXPECT_EQ(SampleInstances[9], 0u);
    FE_PlayCue(9, 10); // 9 and 10
    EXPECT_EQ(SampleInstances[10], 0u);
}

TEST_F(Transitions, AMessageOfTheOtherControllerIsSwallowed) {
    // Screen 5 takes the second controller only; Cancel left unacknowledged goes back.
    SM_ScreenLink(2);
    SM_ScreenLink(5);
    int handled = 0;
    onMessage = [&](_smdlhdr* This, int msg, int p1, int, int) {
        if (This->ID != 5 || msg != SM_MSG_CANCEL) return;
        if (!FE_ControllerFilter(p1, 4)) return;
        ++handled;
    };
    const struct {
        int pad;
        int wantScreen, wantHandled;
    } rows[] = {{0, 5, 0}, {4, 2, 1}};
    for (const auto& r : rows) {
        SM_SendMessage(5, SM_MSG_CANCEL, 3 << 16 | r.pad, 0, 0);
        EXPECT_EQ(SM_GetCurScreen(), r.wantScreen) << r.pad;
        EXPECT_EQ(handled, r.wantHandled) << r.pad;
    }
    onMessage = nullptr;
}

} // namespace
