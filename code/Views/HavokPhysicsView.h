// Draws a racer's bike: the skinned bike posed by the bike motion the rider view chooses, the wheels
// spinning with the physical wheels, the rear swing arm and the front slider following the suspension,
// and the flashing lights for invulnerability, nitro and tag mode. Bones moved: 3 front slider, 4 front
// wheel, 10 rear swing arm, 11 rear wheel (a skeleton with fewer than 12 bones is reported and not drawn).
#pragma once
#include "Common/MotionView.h"

class CHavokPhysicsView : public CMotionView {
  public:
    CHavokPhysicsView(int modelId, int descId, int racer, int motion, u32 mirror, void* motionFile);
    ~CHavokPhysicsView() override;

    void render(C3DView* view) override;
    void update(C3DView* view, f32 time) override; // UpdateFrame while the race is not paused
    void UpdateFrame(C3DView* view, unsigned int frame) override;

    // Starts motion s (a transition when f is not 0), shown mirrored when m is not 0.
    void doStunt(s32 s, s32 m, s32 f);

    // One frame's spin of a wheel turning at v rad/s: the new angle in (-pi, pi), or angle itself when
    // the wheel turns too slowly to show (below 2.3148148 rev/min, capped at 231.48148).
    static f32 spinWheel(f32 angle, f32 v, bool* moved);

    u8 inStunt;
    f32 frontWheelAngle, backWheelAngle; // radians
    f32 transCount;                      // frames done in the transition; it ends at 3

  private:
    bool drawable; // the skeleton has the bones named above
};
