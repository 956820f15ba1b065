// The HUD's map blips in the colour order the primitives take (r, g, b, a): a gate that is not the next
// checkpoint shows as a red square on the sample world o01.
#include "Bases/MODEL/model.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Hud/Hud.h"
#include "Hud/HudModel.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "tests/kiva/hal/render/hal2d_fixture.h"
#include "tests/support/racers.h"
#include "tests/support/registries.h"
#include "util/font/font.h"
#include "world/WorldModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a one-racer race, places two gates by hand and looks for the blip of the gate that is not
// next among the quads the HUD queues. The track must come first, because the HUD model and HUD
// are built over its racers, pack and view, and the HUD is deleted before it.
TEST_F(Hal2dTest, AGateOtherThanTheNextIsARedBlipOnTheMap) {
    RaceTrack* track = nullptr;
    consoleOf([&] { track = new RaceTrack("o01.bin", 1); });
    ASSERT_TRUE(track->ok());
    CRqGame::numOfHumanRacers = 1;
    CRqGame::splitScreen = 0;
    s32 trackList[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, hudId[2] = {-1, -1};
    CHud* hud = nullptr;
    consoleOf([&] {
        track->racers->initRacer(0, 0);
        track->racers->placeOnSpline(0, 1.0f, 0.0f);
        trackList[0] = track->racers->bikeId[0];
        CModel* m = CModel::getModelPtr();
        m->objects.push_back(new CHudModel(0));
        hudId[0] = static_cast<s32>(m->objects.size()) - 1;
        hud = new CHud(track->racers->pack, trackList, hudId, -1, track->view, 0);
    });
    HavokBike* me = CRqGame::bike[0];
    me->cameraId = -1;
    const f32 W = static_cast<f32>(CWorldModel::worldWidth);
    track->world->gateSize = 2;
    // Twenty map units left of the bike. The window's centre is at x 226, y -155, so the blip's
    // centre is expected at 206, -155.
    track->world->gateObjects[0].position = me->position + rqVector3d(-20 * W / 256, 0, 0); // in the window
    track->world->gateObjects[1].position = me->position + rqVector3d(0, 0, 200 * W / 256);
    me->currentCheckPoint = 1;
    kvEngineBeginFrame();
    // The task count before rendering marks where the HUD's own packets start, so drawnQuads reads
    // from there.
    const s32 from = kvDmaBuild->numTasks;
    hud->render(track->view);
    const auto quads = drawnQuads(from);
    kvEngineEndFrame();
    int red = 0;
    for (const auto& v : quads) {
        // Quads are told apart by their centre, the mean of opposite corners 0 and 2.
        if (std::fabs((v[0].x + v[2].x) / 2 - 206) > 0.01f || std::fabs((v[0].y + v[2].y) / 2 + 155) > 0.01f)
            continue;
        ++red;
        EXPECT_EQ(v[0].r, 128u);
        EXPECT_EQ(v[0].g, 0u);
        EXPECT_EQ(v[0].b, 0u);
        EXPECT_EQ(v[0].a, 128u);
    }
    EXPECT_EQ(red, 1);
    delete hud;
    consoleOf([&] { delete track; });
    emptyRegistry<CTexture>();
    while (usedfonts) kvFontDestroy(usedfonts);
}

} // namespace
