// The physics on each sample world as the race sets it up: boxes dropped through the kit rest on the
// heightfield's ground, downward segments meet it with the triangle's normal, the ramps walk pairs one
// jump per take-off the course description lays out, and a bike thrown off each lip at the assisted jump
// speeds comes down on its landing marker.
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
#include <cstdio>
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

// Every generated jump on every world, through the world's own terrain and terrain-type map: a point
// mass leaving the lip along the line, at the kicker's angle, at each off-ramp speed the jump assist sets
// for top speeds M 72 to 82 when no in-air correction follows (M - 10, M - 15 or M - 20, not below 64:
// 62 to 72 display units), falls under 15.1074 kit units a second squared and comes down on the landing
// marker of its take-off's kind. At the speed that the in-air correction follows (M - 5), the extra
// gravity that brings the bike from the lip to its pair's landing point lies inside a human's clamp (-6
// to 3 times gravity).
TEST_F(DiscGround, JumpsComeDownOnTheirLandingMarkers) {
    std::ifstream in(KV_SOURCE_DIR "/tools/mkdisc/data/tracks.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<mkdisc::TrackDesc> descs = mkdisc::parseTrackDescs(text.str());
    const u32 kinds[8][2] = {{122, 120}, {123, 120}, {116, 119}, {113, 119},
                             {115, 118}, {112, 118}, {114, 117}, {111, 117}}; // take-off, its landing
    const float gravity = 15.1074f;
    forEachDiscWorld(1, [&](DiscWorld& w) {
        RaceWorld race;
        race.initWorld(w.file);
        RaceWorld::initRamps();
        CTerrainType* map = getTerrainTypePtr();
        CRamps* ramps = getRampsPtr();
        const mkdisc::TrackDesc* desc = nullptr;
        for (const auto& d : descs)
            if (d.name == std::string(w.name) + ".bin") desc = &d;
        ASSERT_NE(desc, nullptr);
        auto height = [&](float x, float z) {
            float y = 0;
            EXPECT_TRUE(groundY(w.world, x, z, y)) << x << "," << z;
            return -y;
        };
        float angles[2] = {90, 0}, reach[2] = {1e9f, 0}, marker[2] = {1e9f, 0}, extra[2] = {1e9f, -1e9f};
        for (const mkdisc::RampLayout& r : mkdisc::rampLayouts(*desc)) {
            const float len = std::hypot(r.dirX, r.dirZ), dx = r.dirX / len, dz = r.dirZ / len;
            auto at = [&](float d, float& x, float& z) { x = r.lipX + d * dx, z = r.lipZ + d * dz; };
            float x, z;
            at(-100, x, z);
            const u32 takeoff = map->getTypeAtPoint(x, z);
            u32 landing = 0;
            for (const auto& k : kinds)
                if (k[0] == takeoff) landing = k[1];
            ASSERT_NE(landing, 0u) << "no take-off before the lip at " << r.lipX << "," << r.lipZ;
            // The launch: the kicker's slope below its top cell.
            float x0, z0, x1, z1;
            at(-300, x0, z0);
            at(-100, x1, z1);
            const float lipH = height(r.lipX, r.lipZ);
            const float theta = std::atan((height(x1, z1) - height(x0, z0)) / 200);
            angles[0] = std::min(angles[0], theta * 57.29578f),
            angles[1] = std::max(angles[1], theta * 57.29578f);
            // The landing marker along the flight line.
            float from = -1, to = -1;
            for (float d = 0; d < 5000; d += 10) {
                at(d, x, z);
                if (map->getTypeAtPoint(x, z) == landing) {
                    if (from < 0) from = d;
                    to = d;
                }
            }
            ASSERT_GT(from, 0) << "no landing " << landing << " past the lip";
            marker[0] = std::min(marker[0], from), marker[1] = std::max(marker[1], to);
            for (float display = 62; display <= 72; display += 1) {
                const float v = 100 * display / 2.16f; // world units a second
                float d = 0, h = lipH, vx = v * std::cos(theta), vy = v * std::sin(theta);
                for (float t = 0; t < 5; t += 0.001f) {
                    d += vx * 0.001f, h += vy * 0.001f, vy -= 100 * gravity * 0.001f;
                    at(d, x, z);
                    if (t > 0.02f && h <= height(x, z)) break;
                }
                EXPECT_EQ(map->getTypeAtPoint(x, z), landing)
                    << display << " display units off the lip at " << r.lipX << "," << r.lipZ << " come down "
                    << d << " past it, the marker runs " << from << " to " << to;
                reach[0] = std::min(reach[0], d), reach[1] = std::max(reach[1], d);
            }
            // The in-air correction toward the pair's landing point, as it stands at the lip.
            const RampPair* pair = ramps->getJumpRampPair(rqVector3d(r.lipX, -lipH, r.lipZ));
            ASSERT_NE(pair, nullptr) << "no pair for the lip at " << r.lipX << "," << r.lipZ;
            const float range = 0.01f * ((pair->landing.x - r.lipX) * dx + (pair->landing.z - r.lipZ) * dz);
            // The walk records the landing where it leaves the marker, not at its near edge.
            const float lx = pair->landing.x - r.lipX, lz = pair->landing.z - r.lipZ, ll = std::hypot(lx, lz);
            EXPECT_GT(ll, 2000) << "the pair's landing lies " << ll << " past the lip";
            EXPECT_EQ(map->getTypeAtPoint(pair->landing.x - 100 * lx / ll, pair->landing.z - 100 * lz / ll),
                      landing);
            const float drop = 0.01f * (pair->landing.y + lipH);
            for (float m = 72; m <= 82; m += 1) {
                const float v = (m - 5) / 2.16f, t = range / (v * std::cos(theta));
                const float g = 2 * (drop + v * std::sin(theta) * t) / (t * t) - gravity;
                EXPECT_GE(g, -6 * gravity) << "top speed " << m << ", range " << range;
                EXPECT_LE(g, 3 * gravity) << "top speed " << m << ", range " << range;
                extra[0] = std::min(extra[0], g / gravity), extra[1] = std::max(extra[1], g / gravity);
            }
        }
        std::printf("%s: lip %.1f-%.1f deg, 62-72 display units come down %.0f-%.0f past it, landing marker "
                    "%.0f-%.0f; correction at M - 5 %.2f to %.2f g\n",
                    w.name, double(angles[0]), double(angles[1]), double(reach[0]), double(reach[1]),
                    double(marker[0]), double(marker[1]), double(extra[0]), double(extra[1]));
    });
}

// "o01.bin", the riding test ground: from 1500 before the start line to 22000 after it the line runs
// straight and level over class-0 ground (hardpack, the hole shot and a checkpoint), the track never
// off track; beside its first 12000 lies open level hardpack 3500 to either side with no body in it; and
// its one ramp pair is a jump-skill pair on the line.
TEST_F(DiscGround, TheRidingGroundOfO01) {
    forEachDiscWorld(
        1,
        [&](DiscWorld& w) {
            RaceWorld race;
            race.initWorld(w.file);
            RaceWorld::initRamps();
            CTerrainType* map = getTerrainTypePtr();
            CSplineManager* sm = CSplineManager::getSplineManager();
            rqVector3d start, tangent;
            ASSERT_TRUE(sm->getPoint(1, WayPoint, start, tangent));
            const float len = std::hypot(tangent.x, tangent.z), fx = tangent.x / len, fz = tangent.z / len;
            float level = 0;
            ASSERT_TRUE(groundY(w.world, start.x, start.z, level));
            auto open = [](float along, float across) {
                return along > -1500 && along < 12000 && std::fabs(across) <= 3500;
            };
            int samples = 0;
            for (float along = -1500; along <= 22000; along += 100)
                for (float across = -3500; across <= 3500; across += 250) {
                    if (std::fabs(across) > 1500 && !open(along, across)) continue;
                    const float x = start.x + along * fx - across * fz,
                                z = start.z + along * fz + across * fx;
                    float y = 0;
                    ASSERT_TRUE(groundY(w.world, x, z, y)) << along << " along, " << across << " across";
                    EXPECT_NEAR(y, level, 1.0f) << along << " along, " << across << " across";
                    const u32 t = map->getTypeAtPoint(x, z);
                    EXPECT_TRUE(t == 0 || t == 124 || t >= 128)
                        << "type " << t << " at " << along << " along, " << across << " across";
                    ++samples;
                }
            EXPECT_GT(samples, 5000);
            // The way-point line keeps to the straight: at 20000 along it is still on it.
            rqVector3d p, d;
            float far = 0;
            for (float t = 1; sm->getPoint(t, WayPoint, p, d); t += 100) {
                const float along = (p.x - start.x) * fx + (p.z - start.z) * fz;
                const float across = (p.x - start.x) * fz - (p.z - start.z) * fx;
                if (std::fabs(across) > 20) break;
                far = along;
            }
            EXPECT_GT(far, 22000);
            for (CModelObject* o : CModel::modelPtr->objects) {
                auto* r = dynamic_cast<HavokRigidObject*>(o);
                if (!r || !r->getRigidBody(0)) continue;
                const float along = (o->position.x - start.x) * fx + (o->position.z - start.z) * fz;
                const float across = (o->position.x - start.x) * fz - (o->position.z - start.z) * fx;
                EXPECT_FALSE(open(along, across) ||
                             (along >= -1500 && along <= 22000 && std::fabs(across) < 1500))
                    << "a body at " << along << " along, " << across << " across";
            }
            CRamps* ramps = getRampsPtr();
            ASSERT_FALSE(ramps->jumpRampPairSets.empty());
            for (const RampPair& pair : ramps->jumpRampPairSets) {
                const float dx = pair.landing.x - pair.takeoff.x, dz = pair.landing.z - pair.takeoff.z;
                const float dl = std::hypot(dx, dz);
                u32 first = 0;
                for (float k = -600; k < dl && !first; k += 10) {
                    const u32 t =
                        map->getTypeAtPoint(pair.takeoff.x + k * dx / dl, pair.takeoff.z + k * dz / dl);
                    if (t >= 111 && t <= 123) first = t;
                }
                EXPECT_EQ(first, 113u) << "a jump_skill2 take-off";
                EXPECT_EQ(map->getTypeAtPoint(pair.landing.x - 100 * dx / dl, pair.landing.z - 100 * dz / dl),
                          119u);
            }
        },
        "o01");
}

} // namespace
