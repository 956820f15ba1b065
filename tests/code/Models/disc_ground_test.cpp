// The physics on each sample world as the race sets it up: boxes dropped through the kit rest on the
// heightfield's ground, downward segments meet it with the triangle's normal, and the ramps walk pairs
// one jump per take-off the course description lays out.
#include "Models/HavokDynamicRigidObject.h"
#include "Models/HavokJumpObject.h"
#include "Models/HavokLandObject.h"
#include "Models/HavokPickupObject.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "tests/code/world/disc_world.h"
#include "tests/support/physics_scene.h"
#include "tests/support/race_world.h"
#include "track_generator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

class DiscGround : public DiscWorldTest {};

TEST_F(DiscGround, BoxesRestOnTheGroundAndRaysMeetIt) {
    std::ifstream in(KV_SOURCE_DIR "/tools/mkdisc/data/tracks.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<mkdisc::TrackDesc> descs = mkdisc::parseTrackDescs(text.str());
    forEachDiscWorld(1, [&](DiscWorld& w) {
        RaceWorld race;
        race.initWorld(w.file);
        RaceWorld::initRamps();
        CModel* model = CModel::modelPtr;
        Havok::Subspace* sub = model->havokToolkit->getDefaultSubspace();
        CRamps* ramps = getRampsPtr();

        // Spots: along the way-point line (flat stretches and slopes) and the ramps' take-offs.
        std::vector<rqVector3d> spots;
        CSplineManager* sm = CSplineManager::getSplineManager();
        for (float t = 1; spots.size() < 7; t += 3001) {
            rqVector3d p, d;
            if (!sm->getPoint(t, WayPoint, p, d)) break;
            spots.push_back(p);
        }
        for (const RampPair& p : ramps->jumpRampPairSets)
            if (spots.size() < 10) spots.push_back(p.takeoff);
        ASSERT_GE(spots.size(), 7u);

        for (const rqVector3d& s : spots) {
            const float x = s.x * 0.01f, z = s.z * 0.01f;
            float h;
            Havok::Vector3 n;
            ASSERT_TRUE(race.heightfield->getHeightAndNormalAt(x, z, h, n)) << s.x << "," << s.z;
            const float gy = h - 160.0f; // the kit ground under the spot
            Havok::Subspace::RayHit hit{};
            ASSERT_TRUE(sub->castRay(Havok::Vector3(x, gy - 2, z), Havok::Vector3(x, gy + 2, z), nullptr,
                                     nullptr, hit));
            EXPECT_EQ(hit.body, race.ground);
            EXPECT_NEAR(hit.point.y, gy, 0.01f);
            EXPECT_NEAR(hit.normal.dot(n), 1.0f, 1e-3f);
        }
        std::vector<Havok::RigidBody*> boxes;
        for (const rqVector3d& s : spots) {
            Havok::RigidBody* b = scene::makeBox(0.1f, 0.1f, 0.1f, 10.0f, 1u << 3);
            const float x = s.x * 0.01f, z = s.z * 0.01f;
            model->havokToolkit->addRigidBody(b, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());
            b->setDisplayToWorldTransform(
                Havok::Transform(Havok::Vector3(x, race.heightfield->getHeightAt(x, z) - 160.0f - 0.5f, z),
                                 Havok::Quaternion::identity()));
            boxes.push_back(b);
        }
        float t = 0;
        for (int i = 0; i < 100; ++i) model->havokWorld->stepTo(t += 0.02f, 1);
        for (Havok::RigidBody* b : boxes) {
            const Havok::Vector3 p = b->m_position;
            const float gy = race.heightfield->getHeightAt(p.x, p.z) - 160.0f;
            EXPECT_NEAR(p.y + 0.1f, gy, 0.08f) << "box at " << p.x * 100 << "," << p.z * 100;
            model->havokToolkit->removeRigidBody(b);
            delete b;
        }

        // The world's placed physics objects: movables everywhere, pickups on freestyle worlds, jump and
        // landing areas on stadium and outdoor worlds, each body in the kit world.
        int movable = 0, pickups = 0, jumpAreas = 0, landAreas = 0;
        for (CModelObject* o : model->objects) {
            auto* r = dynamic_cast<HavokRigidObject*>(o);
            if (!r) continue;
            movable += dynamic_cast<CHavokDynamicRigidObject*>(o) != nullptr;
            pickups += dynamic_cast<CHavokPickupObject*>(o) != nullptr;
            jumpAreas += dynamic_cast<CHavokJumpObject*>(o) != nullptr;
            landAreas += dynamic_cast<CHavokLandObject*>(o) != nullptr;
            if (r->getRigidBody(0)) { EXPECT_TRUE(r->getRigidBody(0)->isInWorld()); }
        }
        EXPECT_GT(movable, 0);
        if (w.name[0] == 'f') { EXPECT_GT(pickups, 0); }
        if (w.name[0] == 'i' || w.name[0] == 'o') {
            EXPECT_GT(jumpAreas, 0);
            EXPECT_GT(landAreas, 0);
        }

        // The walk meets a take-off more than once (each stretch and side look), so the same pair comes
        // back; the distinct pairs are the generator's jumps, each take-off with its own landing.
        const mkdisc::TrackDesc* desc = nullptr;
        for (const auto& d : descs)
            if (d.name == std::string(w.name) + ".bin") desc = &d;
        ASSERT_NE(desc, nullptr);
        const std::vector<mkdisc::RampLayout> laid = mkdisc::rampLayouts(*desc);
        EXPECT_EQ(laid.size(), desc->jumps.size());
        auto nearestOf = [&](float x, float z, bool landing) {
            int best = -1;
            float bestD = 0;
            for (size_t k = 0; k < laid.size(); ++k) {
                const mkdisc::RampLayout& r = laid[k];
                const float dx = x - (landing ? r.landingX : r.takeoffX),
                            dz = z - (landing ? r.landingZ : r.takeoffZ);
                const float dd = std::sqrt(dx * dx + dz * dz);
                if (dd <= (landing ? r.landingReach : r.takeoffReach) + 200 && (best < 0 || dd < bestD))
                    best = int(k), bestD = dd;
            }
            return best;
        };
        std::vector<std::pair<int, int>> pairs;
        for (const RampPair& p : ramps->jumpRampPairSets) {
            const std::pair<int, int> ids(nearestOf(p.takeoff.x, p.takeoff.z, false),
                                          nearestOf(p.landing.x, p.landing.z, true));
            EXPECT_EQ(ids.first, ids.second) << "take-off (" << p.takeoff.x << ", " << p.takeoff.z
                                             << ") landing (" << p.landing.x << ", " << p.landing.z << ")";
            if (std::find(pairs.begin(), pairs.end(), ids) == pairs.end()) pairs.push_back(ids);
        }
        EXPECT_EQ(pairs.size(), laid.size()) << ramps->jumpRampPairSets.size() << " pairs";
    });
}

} // namespace
