// The cameras over a sample-disc track: a scripted bike on o01's way-point line at the line's target
// speeds, the race camera's fly-in and then Follow, and a track camera cutting through the stands.
#include "Models/HavokBike.h"
#include "disc_world.h"

namespace {

class DiscCameras : public DiscWorldTest {};

TEST_F(DiscCameras, FlyInThenFollowAboveTheGroundAndTrackCamerasInListOrder) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            CModel* model = CModel::getModelPtr();
            CSplineManager* sm = CSplineManager::getSplineManager();
            CRQSpline& line = sm->arraySpline[WayPoint];
            ASSERT_EQ(line.m_bSplineValid, 1);
            auto* bike = new HavokBike;
            const s32 bikeId = s32(model->objects.size());
            model->objects.push_back(bike);
            auto* cam = new CCamera;
            model->objects.push_back(cam);
            cam->SetMode(5);
            cam->cameraTargetId = bikeId;
            CTrackCamera* track = w.cam;
            ASSERT_GT(track->_numCameras, 2u);
            track->cameraTargetId = bikeId;
            track->_currentIndex = 0, track->_prevIndex = -1, track->_firstTime = 1;
            track->_inFollow = 0, track->_switchToFollow = 0, track->_enabled = 1;
            C3DView* view = CRqGame::view[0];

            // The bike at way time t: on the line, its reference point 60 up, its centre of mass 40.
            float t = 0.1f;
            auto place = [&]() -> float {
                rqVector3d p, v;
                EXPECT_TRUE(sm->getPoint(t, WayPoint, p, v));
                // The line's speed value is percent of a top speed; the sample tracks' is 3200 units a
                // second.
                const float pct = std::sqrt(v * v), speed = 32 * pct;
                bike->curWayTime = t;
                bike->position = p;
                bike->cameraLookAtPos = p, bike->cameraLookAtPos.y -= 60;
                bike->bikeCenterOfMassPos = p, bike->bikeCenterOfMassPos.y -= 40;
                bike->forwardDir = v / pct;
                bike->rightDir = rqVector3d(bike->forwardDir.z, 0, -bike->forwardDir.x);
                bike->linearVelocityMag = speed / 100;
                return speed;
            };
            auto frame = [&] {
                cam->update(0);
                cam->setupCamera(view);
            };
            place();
            bike->initialized = 1;

            // Fly-in at the start: 101 updates on the arc, above the ground, then Follow.
            int updates = 0;
            while (cam->Mode == 5 && updates < 300) {
                frame();
                ++updates;
                float g;
                if (cam->Mode == 5 && groundY(w.world, cam->position.x, cam->position.z, g)) {
                    EXPECT_LT(cam->position.y, g - 100) << "fly-in update " << updates;
                }
            }
            EXPECT_EQ(updates, 102);

            // A lap at the line's target speeds: the eye at least 100 above the ground under it.
            const float end = line.GetPointTime(line.m_curNumPoints - 1);
            std::vector<s32> stands; // the stand in use at each change
            int shown = 0;           // cuts to a stand's own view
            int frames = 0;
            while (t < end - 100 && frames < 20000) {
                const float speed = place();
                frame();
                float g;
                if (groundY(w.world, cam->position.x, cam->position.z, g)) {
                    ASSERT_LE(cam->position.y, g - 100 + 0.01f) << "frame " << frames << " at way time " << t;
                }
                ASSERT_LE(cam->position.y, bike->cameraLookAtPos.y - 100 + 0.01f);
                EXPECT_EQ(cam->Mode, 1u);
                for (int sub = 0; sub < 2; ++sub) {
                    const u32 mode = track->Mode;
                    const s32 before = track->_currentIndex;
                    track->update(0);
                    if (stands.empty() || stands.back() != track->_currentIndex)
                        stands.push_back(track->_currentIndex);
                    const bool cut = mode != track->Mode || before != track->_currentIndex;
                    if (cut && (track->Mode == 3 || track->Mode == 4)) {
                        // The eye on the stand, its kind of view.
                        const CAM_INFO& s = track->_cameraInfo[track->_currentIndex];
                        EXPECT_EQ(track->position.x, s.camPos.x);
                        EXPECT_EQ(track->Mode, s.camType == 1 ? 4u : 3u);
                        ++shown;
                    }
                }
                t += speed * 0.04f;
                ++frames;
            }
            // The stands follow each other in list order, all of them over the lap, most shown in their
            // own view (an orbit replaces one every 600 updates and where the bike is out of range).
            ASSERT_FALSE(stands.empty());
            for (size_t i = 1; i < stands.size(); ++i) {
                EXPECT_EQ(stands[i], (stands[i - 1] + 1) % s32(track->_numCameras)) << "cut " << i;
            }
            EXPECT_GE(stands.size(), size_t(track->_numCameras)) << frames << " frames";
            EXPECT_GE(shown * 2, s32(track->_numCameras)) << "stands shown " << shown;
        },
        "o01");
}

} // namespace
