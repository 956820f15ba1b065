// Track worlds from one small course description each (data/tracks.txt): a closed centre line with its
// width, banking, jumps and ramps. Everything a world file holds is derived from that line, so the
// heights, the terrain-type map, the track lines, the checkpoints, the gates and the placements agree.
//
// Units: world units (the game's; 100 to the physics kit's metre), y pointing down in the file and up
// ("height") inside the generator. The course line is an ellipse with lobes, centred in the world:
//   r(a) = 1 + amp * sin(lobes * a + phase), point = centre + (rx * r cos a, rz * r sin a) * world width,
// or a stadium: straights of 2 (rx - rz) * world width along x joined by half circles of radius
// rz * world width, the start 2000 into the lower straight, which the course rides in +x.
#pragma once
#include "mkdisc.h"

#include <string>
#include <vector>

namespace mkdisc {

enum class WorldKind { Desert, Arena, Outdoor };

struct TrackDesc {
    std::string name;      // file name, "b01.bin"
    uint8_t worldType = 0; // WORLD_TYPE_*
    uint32_t tiles = 4;    // 4, 9 or 16 (square)
    uint32_t scaleXZ = 50; // cell size
    float rx = 0.35f, rz = 0.3f, amp = 0.0f, phase = 0.0f;
    uint32_t lobes = 0;
    float halfWidth = 1500;     // track half width
    float bank = 0.0f;          // largest cross slope in the curves
    float hills = 150;          // amplitude of the rolling ground
    std::vector<uint8_t> jumps; // take-off kinds, in course order
    uint32_t gates = 0;         // desert: gates before the finish gate (<= 24)
    bool stadium = false;       // the stadium shape; its features begin on the far straight
    float apron = 0;            // half width of open hardpack beside the start straight, -1500 to 12000
    float pickupStep = 0;       // > 0: pickups on the line this far apart off the ramps, instead of a dozen
    uint32_t seed = 1;

    WorldKind kind() const;
};

// The descriptions of data/tracks.txt; stops the build (fail) on a malformed line.
std::vector<TrackDesc> parseTrackDescs(const std::string& text);

// What the generator measured while building, for its tests.
struct TrackStats {
    float length = 0;           // course length
    float maxGradeOffRamps = 0; // steepest neighbouring-sample grade outside the jump bumps
    float maxStartSlope = 0;    // height spread over the start grid (+-1200 beside the line)
    uint32_t checkpoints = 0;   // checkpoint numbers across the track (none on desert courses)
    uint32_t pickups = 0, pickupSubtiles = 0;
    uint32_t objectTypes = 0, cameras = 0, wayPoints = 0;
    std::vector<float> checkpointS; // course distance of each checkpoint, in number order
};

// One jump as laid out: the take-off and the landing marker areas, each by its centre on the course line
// (world x, z) and its reach (half its length along the line or its half width across, the larger).
struct RampLayout {
    float takeoffX = 0, takeoffZ = 0, takeoffReach = 0;
    float landingX = 0, landingZ = 0, landingReach = 0;
    float lipX = 0, lipZ = 0, dirX = 0, dirZ = 0; // the kicker's top on the line, the line's direction there
};

struct TrackWorld {
    Bytes file;
    TrackStats stats;
};

// The whole world file. Throws std::invalid_argument on a description it cannot lay out.
TrackWorld buildTrackWorld(const TrackDesc& d);

// The jumps buildTrackWorld lays out for d, in course order (the course and its features only).
std::vector<RampLayout> rampLayouts(const TrackDesc& d);

} // namespace mkdisc
