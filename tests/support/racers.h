// Racers as the race builds them on a world that RaceWorld has set up: the bike hulls (master pack
// sub-files 77, 78, 79) and a bike description, then per racer the bike, its ratings, name and lap, the
// wheel-ray solver filled from the default subspace, its vehicle action in the kit (held by the toolkit's
// clean-up), the bike appended to the model, and the racer's computer-rider interface (made, pointed at
// the bike, chasing racer 0, at the options' difficulty) with the bike in the riders' bike list. A frame
// is the race's: two model steps, packets of every racer before the first and of the human racers again
// before the second, then the way-position step (way time and laps) of the racers of the frame's parity.
#pragma once
#include "Network/packet.h"
#include "base/x_types.h"

#include <cstdint>
#include <vector>

class HavokBike;
class CAIInterface;
namespace Havok {
class HavokVehicleAction;
}

struct Racers {
    // Loads the master pack (kept until the racers go) and registers the hulls and the description.
    Racers();
    // Every bike out of the model and deleted, the hulls and the description out of their registries.
    ~Racers();
    Racers(const Racers&) = delete;
    Racers& operator=(const Racers&) = delete;

    // The race's racer set-up for racer `index` (a computer racer when CPU is non-zero), bike number
    // `bikeNum` and rider number `riderNum` of the rating tables; not yet placed. Racers are set up in
    // index order from 0 (each chases racer 0).
    HavokBike* initRacer(unsigned index, unsigned CPU, unsigned bikeNum = 11, unsigned riderNum = 0);
    // setStartPos at the way-point line's point at way time t, heading along the line, shifted sideways by
    // `side` world units (positive right); the bike's curWayTime becomes t and its lap state the line's
    // start (as the interface's startPos leaves it).
    void placeOnSpline(unsigned index, float t, float side = 0);
    // One race frame; packets[i] holds racer i's action bits and amounts (computer racers too).
    struct Input {
        s32 action = 0;
        u8 parms[10] = {};
        // Action bits with the throttle and the left and right turn amounts.
        static Input pad(s32 action, u8 accel = 0, u8 left = 0, u8 right = 0) {
            Input in;
            in.action = action, in.parms[4] = accel, in.parms[2] = left, in.parms[3] = right;
            return in;
        }
    };
    void frame(const std::vector<Input>& inputs);
    // A scripted rider's input for racer i: throttle `accel`, steering toward the way-point line's point
    // `ahead` way time past the bike's own with a turn amount growing with the angle to it and easing off
    // with the lean the bike already has toward it, and the brake instead of the throttle above 40 display
    // units when that point lies more than 0.5 radians off.
    Input followLine(unsigned i, u8 accel, float ahead = 600) const;
    // The bike lies within 4000 world units of its way-point line point (what the update counts as on
    // the track) and nothing about it is infinite or NaN.
    bool onTrack(unsigned i) const;
    // The frame's way-position step: each interface's advanceWayPos for the racers of this frame's
    // parity (even racers in even frames); then the frame count moves on.
    void trackWayTimes();
    // A hash of every kit body of the bikes and the bikes' published members.
    uint64_t hash() const;

    void* pack = nullptr;
    s32 descId = -1;
    s32 hullIds[3] = {-1, -1, -1};
    HavokBike* bike[8] = {};
    s32 bikeId[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // model ids
    Havok::HavokVehicleAction* action[8] = {};
    CAIInterface* ai[8] = {};
    unsigned count = 0;
    unsigned frameCount = 0; // frames run, for the way-position parity
};

class CWorldModel;
class CWorldView;
class CTrackCamera;
class C3DView;
class CGameStart;
class CGameOptions;
struct RaceWorld;

// A race on a sample-disc world for the whole-bike runs and the benchmark: the world file loaded and its
// objects placed as the race does, RaceWorld's map, heightfield and ramps, the race statics (options,
// racer counts, a started race start), and the racers. The statics go back to empty at the end.
struct RaceTrack {
    // name is the world file's name without "WORLD\" ("o01.bin"); racers the number of racers.
    RaceTrack(const char* name, unsigned racers);
    ~RaceTrack();
    RaceTrack(const RaceTrack&) = delete;
    RaceTrack& operator=(const RaceTrack&) = delete;
    bool ok() const { return file != nullptr; }

    CGameOptions* options = nullptr;
    void* file = nullptr;
    CWorldModel* world = nullptr;
    CWorldView* worldView = nullptr;
    CTrackCamera* cam = nullptr;
    C3DView* view = nullptr;
    C3DView* views[1] = {};
    CGameStart* start = nullptr;
    RaceWorld* race = nullptr;
    Racers* racers = nullptr;
};
