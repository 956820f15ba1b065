// Computer riders in a closed loop on the sample disc: every racer's bike driven only by its rider's
// packets through the physics kit, the laps counted by the way-point line.
#include "AI/AIInterface.h"
#include "GameOptions.h"
#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "world/SplineManager.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool finite(const rqVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Horizontal distance from p to the way-point line, sampled every 25 units of way time.
float offLine(const rqVector3d& p) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    float best = 1e30f;
    rqVector3d q, d;
    for (float t = 1; sm->getPoint(t, WayPoint, q, d); t += 25) {
        const float dx = q.x - p.x, dz = q.z - p.z, dd = dx * dx + dz * dz;
        if (dd < best) best = dd;
    }
    return std::sqrt(best);
}

struct Field {
    RaceTrack* track = nullptr;
    CAIInterface* ai[8] = {};
    unsigned count = 0;

    // count racers on the grid two abreast: racer 0 the human one, handed to the computer at difficulty 3
    // as the hardcore-driver cheat does, the others computer riders at difficulties 1, 2, 3 in turn.
    Field(const char* world, unsigned racers) : count(racers) {
        track = new RaceTrack(world, racers);
        if (!track->ok()) return;
        track->options->_cheatList |= 1u << CHEAT_HARDCORE_DRIVER;
        CAIBikeIter* list = CAIBikeIter::getInstance();
        for (unsigned i = 0; i < count; ++i) {
            HavokBike* b = track->racers->initRacer(i, 1); // ridden by the computer, racer 0 too
            if (i == 0) {
                EXPECT_EQ(b->isIK, 1); // still the human racer's bike
            }
            ai[i] = new CAIInterface;
            ai[i]->setActiveObject(track->racers->bikeId[i]);
            ai[i]->startPos(1 + 300.0f * static_cast<float>(count - 1 - i / 2), i % 2 ? 150.0f : -150.0f);
            ai[i]->setChaseTarget(track->racers->bikeId[0]);
            ai[i]->setDifficulty(i == 0 ? 3 : 1 + static_cast<int>(i % 3));
            list->addBike(b);
            b->startRace = 1;
        }
    }
    ~Field() {
        for (CAIInterface* a : ai) delete a;
        delete CAIBikeIter::theBikeIter;
        delete track;
    }
    // One race frame: decision passes of the riders whose turn it is in the first step, two model steps,
    // then the way positions of the frame's parity.
    void frame(unsigned f, int stride) {
        CModel* model = CModel::getModelPtr();
        model->updatesPerFrame = 2;
        model->updateCount = 0;
        for (int step = 0; step < 2; ++step) {
            std::vector<CPacket> packets;
            if (step == 0)
                for (unsigned i = 0; i < count; ++i)
                    if (f % static_cast<unsigned>(stride) == i % static_cast<unsigned>(stride))
                        ai[i]->processAI(packets, stride);
            model->processPackets(packets, globalTime);
            model->update(globalTime);
            globalTime += 0.02f;
        }
        for (unsigned i = 0; i < count; ++i)
            if (i % 2 == f % 2) ai[i]->advanceWayPos(*track->racers->bike[i]);
    }
};

class AiRace : public HalTest {};

// Seven computer riders at difficulties 1 to 3 and the hardcore driver's, driven only by their packets, at
// decision strides 1 and 4: within 25 x 1.5 x two laps at the slowest timing (seconds) + 250 frames every
// rider rides two laps, no lap count ever falls, nothing turns into no number, and every rider keeps to the
// track as the bike's own test counts it (within 4000 of the way-point line). Each difficulty's mean lap
// (the first two laps, from the start) is printed beside its timings.
TEST_F(AiRace, ComputerRidersRideTwoLaps) {
    struct Case {
        const char* world;
        std::vector<int> strides;
    } cases[] = {{"o01.bin", {1, 4}}, {"b01.bin", {1}}};
    for (const Case& c : cases)
        for (int stride : c.strides) {
            const char* world = c.world;
            Field* field = nullptr;
            consoleOf([&] { field = new Field(world, 8); });
            ASSERT_TRUE(field->track->ok());
            const float* timings = CSplineManager::getSplineManager()->AITimings;
            float slowest = 0;
            for (float t : CSplineManager::getSplineManager()->AITimings) slowest = t > slowest ? t : slowest;
            const unsigned frames = static_cast<unsigned>(25 * 1.5f * 2 * slowest) + 250;
            float worst[8] = {}, twoLaps[8] = {};
            int lap[8] = {};
            consoleOf([&] {
                for (unsigned f = 0; f < frames; ++f) {
                    field->frame(f, stride);
                    for (unsigned i = 0; i < field->count; ++i) {
                        HavokBike* b = field->track->racers->bike[i];
                        ASSERT_TRUE(finite(b->position) && finite(b->linearVelocity))
                            << world << " racer " << i << " frame " << f;
                        ASSERT_GE(b->curLap, lap[i]) << world << " racer " << i << " frame " << f;
                        if (b->curLap == 2 && lap[i] == 1) twoLaps[i] = static_cast<float>(f) / 25;
                        lap[i] = b->curLap;
                        if (f % 10 || lap[i] >= 2) continue;
                        const float d = offLine(b->position);
                        if (d > worst[i]) worst[i] = d;
                    }
                }
            });
            for (unsigned i = 0; i < field->count; ++i) {
                EXPECT_GE(lap[i], 2) << world << " stride " << stride << " racer " << i << " in " << frames;
                EXPECT_LT(worst[i], 4000.0f) << world << " stride " << stride << " racer " << i;
            }
            for (int d = 1; d <= 3; ++d) {
                float sum = 0;
                int n = 0;
                for (unsigned i = 0; i < field->count; ++i)
                    if (field->ai[i]->decisionMaker.difficulty == d && twoLaps[i] > 0)
                        sum += twoLaps[i] / 2, ++n;
                std::printf(
                    "%s stride %d difficulty %d: mean lap %.2f s over %d riders, timings %.2f-%.2f s\n",
                    world, stride, d, n ? sum / static_cast<float>(n) : 0.0f, n, timings[2 * d - 2],
                    timings[2 * d - 1]);
            }
            consoleOf([&] { delete field; });
        }
}

// The computer riders draw from the shared random sequence and the kit runs bit-exact: two races on
// "b01.bin" from a fresh start end in the same state.
TEST_F(AiRace, TwoRacesOnTheBajaTrackHashTheSame) {
    uint64_t hashes[2] = {};
    for (uint64_t& h : hashes) {
        Field* field = nullptr;
        consoleOf([&] { field = new Field("b01.bin", 8); });
        ASSERT_TRUE(field->track->ok());
        consoleOf([&] {
            for (unsigned f = 0; f < 300; ++f) field->frame(f, 2);
        });
        h = field->track->racers->hash();
        consoleOf([&] { delete field; });
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

} // namespace
