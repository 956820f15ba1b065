// The race start on "b01.bin" with a human and a computer racer: when the player opens the throttle
// decides the launch and the final card, each card plays its voices once, and a demo race starts
// without drawing anything.
#include "Common/DemoLoopManager.h"
#include "Common/PackTexture.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "gamestart/GameStart.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "tests/support/registries.h"
// After the fixture, whose parameter names the front end's world-name global would shadow.
#include "Frontend/FEFrontend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct HalTestAccess : HalTest {
    using HalTest::consoleOf;
};

class RaceStart : public HalTest {
  protected:
    RaceTrack* track = nullptr;

    void SetUp() override {
        HalTest::SetUp();
        consoleOf([&] { track = new RaceTrack("b01.bin", 2); });
        ASSERT_TRUE(track->ok());
        track->racers->initRacer(0, 0);
        track->racers->initRacer(1, 1);
        track->racers->placeOnSpline(0, 1, -150);
        track->racers->placeOnSpline(1, 1, 150);
    }
    void TearDown() override {
        consoleOf([&] { delete track; });
        emptyRegistry<CTexture>(); // the race starts' cards
        HalTest::TearDown();
    }

    struct Run {
        u32 canBoost[2] = {};
        u32 armedInWindow[2] = {}; // canBoost seen at 1.25 s
        s32 finalCard = -1;
        std::vector<s32> voices; // the card of each sound pair, in order
        u32 startedBefore = 0;   // gameStarted below 1.5 s
        u32 started = 0;
    };
    // The start with racer 0's throttle open from `throttleFrom` seconds of the count on (never when
    // negative), up to 2 s of it.
    Run start(f32 throttleFrom) {
        CGameStart gs(track->racers->pack, track->racers->bikeId, 0);
        Run r;
        for (int frame = 0; frame < 60; ++frame) {
            const f32 t = gs.getRelativeTime();
            kvEngineBeginFrame();
            gs.update(track->view, 0);
            gs.render(track->view);
            kvEngineEndFrame();
            if (gs.lastFrame >= 0 && (r.voices.empty() || r.voices.back() != gs.lastFrame))
                r.voices.push_back(gs.lastFrame);
            if (t < 1.5f) r.startedBefore |= gs.gameStartData.gameStarted;
            if (t >= 1.2f && t < 1.3f)
                for (int i = 0; i < 2; ++i) r.armedInWindow[i] = track->racers->bike[i]->canBoost;
            Racers::Input in;
            if (throttleFrom >= 0 && t >= throttleFrom) {
                in.action = 1 << BIKEACTION_ACCEL;
                in.parms[4] = 255;
            }
            track->racers->frame({in, Racers::Input{}});
            if (t >= 2.0f) break;
        }
        for (int i = 0; i < 2; ++i) r.canBoost[i] = track->racers->bike[i]->canBoost;
        r.finalCard = CGameStart::cardAt(gs.getRelativeTime(), r.canBoost[0]);
        r.started = gs.gameStartData.gameStarted;
        return r;
    }
};

TEST_F(RaceStart, TheThrottleDecidesTheLaunch) {
    const struct {
        const char* name;
        f32 throttleFrom;
        u32 player, computerInWindow, computer;
        s32 card;
    } rows[] = {
        // Too early: not armed, false start; the computer rider is armed in the player's place.
        {"before 1.0", 0.6f, 5, 1, 0, 3},
        {"in the window", 1.1f, 4, 0, 0, 4},
        {"never", -1, 0, 0, 0, 3},
    };
    for (const auto& row : rows) {
        for (HavokBike* b : track->racers->bike)
            if (b) b->canBoost = 0, b->startRace = 0;
        const Run r = start(row.throttleFrom);
        EXPECT_EQ(r.canBoost[0], row.player) << row.name;
        EXPECT_EQ(r.armedInWindow[1], row.computerInWindow) << row.name;
        EXPECT_EQ(r.canBoost[1], row.computer) << row.name;
        EXPECT_EQ(r.finalCard, row.card) << row.name;
        EXPECT_EQ(r.voices, (std::vector<s32>{2, 1, 0, row.card})) << row.name;
        EXPECT_EQ(r.startedBefore, 0u) << row.name;
        EXPECT_EQ(r.started, 1u) << row.name;
        EXPECT_EQ(track->racers->bike[1]->startRace, 1u) << row.name;
    }
}

TEST_F(RaceStart, ADemoStartsAtOneAndAHalfSecondsAndDrawsNothing) {
    CDemoLoopManager* dl = nullptr;
    consoleOf([&] { dl = new CDemoLoopManager; });
    dl->setDemoLoopState(DL_IN_GAME);
    const Run r = start(-1);
    EXPECT_TRUE(r.voices.empty());
    EXPECT_EQ(r.startedBefore, 0u);
    EXPECT_EQ(r.started, 1u);
    EXPECT_EQ(track->racers->bike[0]->startRace, 1u);
    delete dl;
}

// A single player's race takes its world's row of the saved track bonuses (signed bytes, world after
// world); an unknown world or a two-player race reads none and keeps what the race start cleared.
TEST_F(RaceStart, OnePlayerTakesItsWorldsSavedTrackBonuses) {
    for (int i = 0; i < 25 * 5; ++i) OptionsFile.trackBonuses[i / 5][i % 5] = static_cast<s8>(i % 2 ? -i : i);
    const struct {
        const char* world;
        s32 players;
        s32 row; // -1: none read
    } rows[] = {{"b01.bin", 1, 0},  {"i02.bin", 1, 9},  {"o09.bin", 1, 24},
                {"B01.BIN", 1, -1}, {"zz9.bin", 1, -1}, {"o01.bin", 2, -1}};
    CGameOptions* o = track->options;
    char world[24];
    std::memcpy(world, o->WorldFile, sizeof world);
    for (const auto& r : rows) {
        std::strncpy(o->WorldFile, r.world, sizeof o->WorldFile - 1);
        o->numHumanPlayers = r.players;
        for (s32& a : o->trackBonusAwardsFinished) a = 99;
        CGameStart gs(track->racers->pack, track->racers->bikeId, 0);
        for (int i = 0; i < 5; ++i) {
            const int k = 5 * r.row + i;
            EXPECT_EQ(o->trackBonusAwardsFinished[i], r.row < 0 ? 99 : (k % 2 ? -k : k))
                << r.world << " " << i;
        }
    }
    std::memcpy(o->WorldFile, world, sizeof world);
    o->numHumanPlayers = 1;
    for (auto& row : OptionsFile.trackBonuses)
        for (s8& b : row) b = 0;
}

// The "GO" card as the GS draws it: its green ink inside the 188 x 62 quad round the screen centre of
// the player's 2D view, none around it (a quad whose vertices carried w 0 drew nothing at all).
TEST_F(RaceStart, TheGoCardIsDrawnInsideItsQuadAtTheCentre) {
    CGameStart gs(track->racers->pack, track->racers->bikeId, 0);
    gs.gameStartData.gameStartTime = globalTime - 1.6f; // just after the start signal
    gs.update(track->view, 0);
    const FrameImage img = drawFrame([&] { gs.render(track->view); });
    ASSERT_EQ(gs.lastFrame, 3);
    auto ink = [](uint32_t p) { // the plain "GO" card's green (r in the low byte)
        const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
        return g > 120 && g > r + 80 && g > b + 60;
    };
    int inside = 0, around = 0;
    for (int y = 224 - 60; y < 224 + 60; ++y)
        for (int x = 320 - 130; x < 320 + 130; ++x) {
            const bool in = x >= 320 - 94 && x < 320 + 94 && y >= 224 - 31 && y < 224 + 31;
            (in ? inside : around) += ink(img[y * kFrameW + x]);
        }
    EXPECT_GT(inside, 1500); // the glyphs cover about a fifth of the card
    EXPECT_EQ(around, 0);
}

// The sample disc's cards: 128 x 64 glyphs on a faint plate ("3" is card 2, shown first), the good
// launch's "GO" brighter than the plain one; the logo and the loading bar at their sizes.
TEST_F(RaceStart, TheMasterPackHoldsTheCardsLogosAndBar) {
    void* pack = track->racers->pack;
    auto texel = [&](u32 sub, f32 u, f32 v) {
        CTexture* t = newPackTexture(pack, sub);
        EXPECT_NE(t, nullptr) << sub;
        const _RGBA_GEO c = t ? t->getPixelColor(u, v) : _RGBA_GEO{};
        delete t;
        return c;
    };
    for (u32 sub = 153; sub <= 157; ++sub) {
        CTexture* t = newPackTexture(pack, sub);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->fsBitmap.width, 128u) << sub;
        EXPECT_EQ(t->fsBitmap.height, 64u) << sub;
        delete t;
        EXPECT_EQ(texel(sub, 0.01f, 0.01f).a, 32.0f) << sub; // the plate is faint
    }
    // The middle stroke of "3" and of "1" (its stem) carry ink, the gap in "GO" none.
    EXPECT_EQ(texel(155, 0.5f, 0.5f).a, 128.0f);
    EXPECT_EQ(texel(153, 0.5f, 0.5f).a, 128.0f);
    EXPECT_EQ(texel(156, 0.5f, 0.5f).a, 32.0f);
    const _RGBA_GEO go = texel(156, 0.5f - 3.5f * 7 / 128, 0.5f),
                    good = texel(157, 0.5f - 3.5f * 7 / 128, 0.5f);
    EXPECT_EQ(go.a, 128.0f);
    EXPECT_GT(good.r + good.g + good.b, go.r + go.g + go.b);
    const struct { u32 sub, w, h; } sizes[] = {{248, 256, 128}, {262, 256, 32}, {247, 256, 128}};
    for (const auto& s : sizes) {
        CTexture* t = newPackTexture(pack, s.sub);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->fsBitmap.width, s.w) << s.sub;
        EXPECT_EQ(t->fsBitmap.height, s.h) << s.sub;
        delete t;
    }
}

} // namespace
