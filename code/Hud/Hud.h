// A human player's in-race display, a view object in the player's view. It draws nothing yet: the gauges,
// map and messages come with the HUD's own issue.
#pragma once
#include "Common/rqmath.h"
#include "Views/3DViewObject.h"
#include "base/x_types.h"

class CHud : public C3DViewObject {
  public:
    CHud() {}
    // masterFile the master pack, trackingIDs the racers' bike ids, hudId the race's two HUD model ids,
    // radarId the world map's texture id, view the player's view, playerNum 0 or 1.
    CHud(void* masterFile, int* trackingIDs, int* hudId, int radarId, C3DView* view, int playerNum);
    ~CHud() override {}

    void render(C3DView*) override {}
    void update(C3DView*, f32) override {}
    // The camera's eye and basis at each camera set-up; places the tag-mode arrow in front of it.
    void doArrowUpdate(rqVector3d pos, rqVector3d forward, rqVector3d up, rqVector3d right);

    s32 _hudId[2] = {-1, -1};
    s32 _radarId = -1;
    s32 _playerNum = 0;
};
