// Writer of a subtile's reduced-detail terrain image (world file label 5) in the layout of
// code/world/TerrainLod1.h: the engine header with one material, the batches of strips, the material
// table and a small placeholder bitmap.
#pragma once
#include "mkdisc.h"

#include <vector>

namespace mkdisc {

// One strip's vertices as the terrain programs read them: x | yLow << 8 | z << 16 | yHi << 24 (x and z in
// grid steps inside the subtile, raw height yLow + 256 yHi).
using TerrainStrip = std::vector<uint32_t>;

// The image of strips, grouped into batches of TERRAIN_LOD1_BATCH_STRIPS (each at most 256 vertices);
// span is the subtile's side and hi its height reach for the bounding box, world units.
Bytes writeTerrainLod1(const std::vector<TerrainStrip>& strips, float span, float hi);

} // namespace mkdisc
