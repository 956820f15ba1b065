// Damaged world files through the race's set-up of the world physics: a copy the loader takes gets its
// terrain-type map, heightfield and ramps, and every lookup over the world stays inside its data.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/RQHeightfield.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "tests/code/world/world_file.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/loaded_world.h"
#include "tests/support/mutation.h"
#include "tests/support/race_world.h"
#include "tests/support/registries.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

namespace {

class DamagedWorld : public HalTest {};

// Builds one sound world, then hands each mutated copy through the same steps as a race: file
// check, load, physics set-up, lookups. Nothing compares the lookup results; the reads themselves
// are the test, and the value the lambda returns tells the runner whether the copy was taken.
TEST_F(DamagedWorld, MapHullsAndHeightsRefusedOrReadInside) {
    CGameOptions options;
    options.gameOptions = 0x1; // collision hulls
    options.trackType = TRACKTYPE_OUTDOOR;
    CRqGame::gameOptions = &options;
    CRqGame::numOfHumanRacers = 1;
    C3DView* view = nullptr;
    consoleOf([&] { view = new C3DView(0, 1); });
    // A stack array that the global view pointer refers to, as gameOptions refers to the local
    // options; both globals go back to null before the test returns.
    C3DView* views[1] = {view};
    CRqGame::view = views;

    worldfile::WorldDesc s;
    s.tiles = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    s.types = {{6}, {22}, {1}, {8}, {7}, {29, 1, 0, 3}};
    s.types[2].hullHalf = 200;
    s.placements = {{0, 1, 100, 100, 200},  {1, 2, 10, 0, 10},      {2, 3, 3000, 0, 10},
                    {3, 5, 3000, -5, 3000}, {4, 6, 6000, -5, 3000}, {5, 7, 9000, -5, 3000}};
    const mkdisc::Bytes sample = worldfile::build(s);
    // The fields: words of the terrain-type map's row table and of the hull sub-files' headers.
    std::vector<kvtest::Field> fields;
    {
        // Probed on a copy, so the sample given to the mutator stays exactly as built.
        std::vector<u8> copy(sample);
        CFileManager fm;
        fm.checkPackedFile(copy.data(), static_cast<u32>(copy.size()), "w");
        const u8* map = static_cast<const u8*>(fm.loadSubFileLabel(copy.data(), 4, 0));
        if (map) {
            // The mutator works on offsets into the file, so the map's address is turned into its
            // distance from the start of the copy.
            const u32 at = static_cast<u32>(map - copy.data());
            // One 4-byte word in every 97, that is every 388 bytes: offsets 0, 388, 776 up to
            // 114460, 296 fields in all.
            for (u32 o = 0; o < 114688; o += 4 * 97) fields.push_back({at + o, 4});
        }
    }
    // The lambda goes through this global, so it has to exist before the first run; one that is
    // already there is kept.
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    const kvtest::MutationStats st =
        kvtest::runMutations("world physics", kvtest::Mutator(sample, 21, fields),
                             kvtest::mutationCount(2000), [&](u8* data, u32 size) {
                                 // A copy that fails here was never loaded, so there is nothing to
                                 // release.
                                 if (!CFileManager::fileManagerPtr->checkPackedFile(data, size, "w"))
                                     return false;
                                 const LoadedWorld lw = loadWorld(data, true);
                                 // The second way to refuse: the loader leaves wlb null. The view
                                 // exists either way and is released below, so the answer is read
                                 // before that.
                                 const bool took = lw.view->wlb != nullptr;
                                 if (took) {
                                     // Lives only inside this block, so the race's physics is gone
                                     // before releaseWorld takes the world from under it.
                                     RaceWorld race;
                                     race.initWorld(data);
                                     RaceWorld::initRamps();
                                     CTerrainType* map = getTerrainTypePtr();
                                     const float w = static_cast<float>(CWorldModel::worldWidth);
                                     Havok::Vector3 pts[2], norm[2];
                                     float dist[2];
                                     // Starts 100 units outside the near edges and may run up to
                                     // 200 past the width, so points off the world are asked for
                                     // as well.
                                     for (float z = -100; z < w + 200; z += 333)
                                         for (float x = -100; x < w + 200; x += 333) {
                                             map->getTypeAtPoint(x, z);
                                             // World units to kit units, 100 to 1: x = -100 asks
                                             // at -1.
                                             race.heightfield->getHeightAt(x * 0.01f, z * 0.01f);
                                             pts[0] = pts[1] = Havok::Vector3(x * 0.01f, 150.0f, z * 0.01f);
                                             race.heightfield->collidePoints(pts, 2, 1.0f, dist, norm);
                                         }
                                     // getRowHeights fills as many floats as the heightfield is
                                     // wide, so this buffer has room for rows of up to 896
                                     // samples.
                                     static float row[896];
                                     for (int r = 0; r < race.heightfield->m_resolution_z; r += 37)
                                         race.heightfield->getRowHeights(r, row);
                                 }
                                 releaseWorld(lw.view);
                                 return took;
                             });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // Both outcomes must occur, or the run would have exercised only the refusals or only the
    // lookups.
    EXPECT_GT(st.refused, 0u);
    EXPECT_GT(st.taken, 0u);

    consoleOf([&] { delete view; });
    CRqGame::view = nullptr;
    CRqGame::gameOptions = nullptr;
}

} // namespace
