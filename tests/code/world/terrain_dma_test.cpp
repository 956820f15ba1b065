// The terrain renderer's DMA structure over the sample disc's 16-tile world b01: the runs one subtile
// queues at each level of detail, the programs by players and clipping, the stitching runs and seam
// fixers, the full-budget skip, and the set-up the loader leaves (edge strips, palettes, level-1 images).
#include "disc_world.h"
#include "Bases/VIEW/camera.h"
#include "Common/rqTexture.h"
#include "base/x_memmap.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "world/SubtileModel.h"
#include "world/SubtileViewPS2.h"
#include "world/TerrainMicroCode.h"

#include <vector>

namespace {

// One queued task, with its tags held by value: a test can go on examining a run after queued()
// has ended the frame. The closing tag is kept too, so a size checked against tags counts it.
struct DmaRun {
    u32 addr; // the task's first tag
    std::vector<_kv_dma_tag> tags;
};

// The runs of the build list's tasks from index `from` on (cnt tags step over their data).
std::vector<DmaRun> runsFrom(s32 from) {
    std::vector<DmaRun> runs;
    for (s32 i = from; i < kvDmaBuild->numTasks; ++i) {
        DmaRun r{kvDmaBuild->dma[i].dmaAdr, {}};
        const _kv_dma_tag* t = host_ptr_as<_kv_dma_tag>(r.addr);
        // The guard stops a chain that lacks a closing tag after 4096 tags; such a run is still
        // returned, so the size checks in the tests are what expose it.
        for (int guard = 0; guard < 4096; ++guard) {
            r.tags.push_back(*t);
            if (t->id == KV_DMA_REFE || t->id == KV_DMA_END) break;
            // A cnt tag carries its data in line, so the next tag lies qwc quadwords beyond it:
            // with qwc 3, at t + 4. Tags of the other kinds point elsewhere for their data and are
            // followed directly by the next tag.
            t = t->id == KV_DMA_CNT ? t + 1 + t->qwc : t + 1;
        }
        runs.push_back(r);
    }
    return runs;
}

// Drops the top four address bits, so that a host pointer compares equal to the addresses held in
// tasks and tags. Each comparison in this suite needs both sides in this form.
u32 phys(const void* p) { return ee_addr(p) & 0x0FFFFFFF; }

// Finds a run by what its first tag sends, not by where the run itself lies. Several runs can
// begin with the same block, and the first in queue order wins. The pointer leads into the
// caller's vector and must not outlive it.
const DmaRun* runAt(const std::vector<DmaRun>& runs, const void* first) {
    for (const DmaRun& r : runs)
        if (r.tags[0].addr == phys(first)) return &r;
    return nullptr;
}

// Compares the task's own address, since a program is queued as a ready-made chain instead of
// being referenced from a tag. The result is the index in chains of the earliest program queued,
// or ~0u when none of them was.
u32 programOf(const std::vector<DmaRun>& runs, u32* const* chains, u32 count) {
    for (const DmaRun& r : runs)
        for (u32 i = 0; i < count; ++i)
            if (r.addr == phys(chains[i])) return i;
    return ~0u;
}

// Takes a plain address, so it masks the top bits itself. Only a tag's start address counts, in
// the half-open range from addr to addr + bytes: a transfer starting below the range and running
// into it is not noticed.
bool touches(const std::vector<DmaRun>& runs, u32 addr, u32 bytes) {
    for (const DmaRun& r : runs)
        for (const _kv_dma_tag& t : r.tags)
            if (t.addr >= (addr & 0x0FFFFFFF) && t.addr < (addr & 0x0FFFFFFF) + bytes) return true;
    return false;
}

class TerrainDma : public DiscWorldTest {
  protected:
    // The stitching test changes this global, and an assertion may leave it at any setting.
    // Restoring it here, which gtest does even after a fatal failure, keeps later tests from
    // losing their seam fixers.
    void TearDown() override {
        CRqGame::dmaPerformance = PERFORMANCE_NORMAL;
        DiscWorldTest::TearDown();
    }
    // Queues fn's drawing in a fresh frame and returns its runs.
    template <class F> static std::vector<DmaRun> queued(F fn) {
        kvEngineBeginFrame();
        // Taken after the frame has begun, so tasks queued by the frame's own start are left out
        // and index 0 of the result is the first thing fn queued.
        const s32 from = kvDmaBuild->numTasks;
        fn();
        std::vector<DmaRun> runs = runsFrom(from);
        kvEngineEndFrame();
        return runs;
    }
    // The cast is unchecked and id indexes the list directly, so an edge id of -1, meaning no
    // neighbour, must not be passed.
    static CSubtileViewPS2* subtile(DiscWorld& w, s32 id) {
        return static_cast<CSubtileViewPS2*>(w.wv->stvList[id]);
    }
};

TEST_F(TerrainDma, FullDetailRunsAndPrograms) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            ASSERT_EQ(w.wv->stvList.size(), 256u);
            CSubtileViewPS2* s = subtile(w, 21);
            const _SubtileHeightData* hd = s->subtileModel->heightData;
            s->LOD = 0;
            s->drawWithClipping = CLIP_TRICULL;
            CGameOptions* options = CRqGame::gameOptions;
            // With the cache on, a bitmap sent in the one-player pass could be found there in the
            // two-player pass and not be sent again. The upload checks below need each pass to
            // show its own uploads.
            kvTextureDisableCache();
            for (s32 players : {1, 2}) {
                SCOPED_TRACE(players);
                options->numHumanPlayers = players;
                // Puts context 2's test into the same known state before each pass, so the alpha
                // test bits checked at the end cannot be left over from the previous player count.
                kvSetDefaultTestEnv2(0, 0, 0, 0, 0, 0, 1, 2);
                const std::vector<DmaRun> runs = queued([&] { s->render(nullptr); });
                const DmaRun* height = runAt(runs, CSubtileViewPS2::gifTagBuffer);
                ASSERT_NE(height, nullptr);
                // GIF tags, set-up, row 0, the start, then 55 row-and-continue pairs.
                ASSERT_EQ(height->tags.size(), 114u);
                EXPECT_EQ(height->tags[0].qwc, 3);
                EXPECT_EQ(height->tags[1].addr, phys(s->subtileSetup));
                EXPECT_EQ(height->tags[1].qwc, 5);
                EXPECT_EQ(height->tags[2].addr, phys(&hd->row[0]));
                EXPECT_EQ(height->tags[3].addr, phys(CSubtileViewPS2::mscal));
                // Tags 0 to 3 are the fixed start, so row r sits at 2 + 2r and its continue at 3 +
                // 2r: row 1 at 4 and 5, row 55 at 112 and 113. The last continue is therefore also
                // the tag that closes the run.
                for (u32 r = 1; r < 56; ++r) {
                    EXPECT_EQ(height->tags[2 + 2 * r].addr, phys(&hd->row[r]));
                    EXPECT_EQ(height->tags[2 + 2 * r].qwc, 8);
                    EXPECT_EQ(height->tags[3 + 2 * r].addr, phys(CSubtileViewPS2::mscnt));
                }
                for (u32 i = 0; i + 1 < 114; ++i) EXPECT_EQ(height->tags[i].id, KV_DMA_REFS);
                EXPECT_EQ(height->tags[113].id, KV_DMA_REFE);
                // The four codes differ only in their low ten bits: 0x027 for rows 0 and 54, 0x1BE
                // for rows 1 and 55. The target alternates with the row's parity, so a row does
                // not land on the one sent just before it.
                EXPECT_EQ(hd->row[0].viftag[3], 0x6D0E4027u);
                EXPECT_EQ(hd->row[1].viftag[3], 0x6D0E41BEu);
                EXPECT_EQ(hd->row[54].viftag[3], 0x6D0E4027u);
                EXPECT_EQ(hd->row[55].viftag[3], 0x6D0E41BEu);
                EXPECT_EQ(hd->row[55].viftag[3] & 0x3FF, 0x1BEu);
                // The first run is the flush; the program by players.
                EXPECT_EQ(runs[0].tags[0].addr, phys(CSubtileViewPS2::flusha));
                // The order matters: programOf gives an index into this array, which is compared
                // with players - 1, so the one-player program must come first.
                u32* const lod0[2] = {vu1TerrainLod0ClipNew, vu1TerrainLod0ClipNoMtex};
                EXPECT_EQ(programOf(runs, lod0, 2), u32(players - 1));
                // Two players upload no detail texture; context 2's test is set all the same.
                const _FS_BITMAP& detail = CSubtileModel::detailBitmap->fsBitmap;
                EXPECT_EQ(touches(runs, detail.pixdata, detail.width * detail.height), players == 1);
                const _FS_BITMAP& own = s->subtileModel->terrainBitmap->fsBitmap;
                EXPECT_TRUE(touches(runs, own.pixdata, own.width * own.height));
                const u64 test = defaultEnv2.gs_draw.test2.value;
                EXPECT_EQ(test & 1, 1u);                   // alpha test
                EXPECT_EQ((test >> 1) & 7, 6u);            // method 6
                EXPECT_EQ((test >> 4) & 0xFF, 8u);         // reference 8
                EXPECT_EQ((test >> 16) & 7, 1u | 2u << 1); // depth test, method 2
            }
            kvTextureEnableCache();
        },
        "b01");
}

TEST_F(TerrainDma, ReducedDetailProgramsByClippingAndNothingAtMinusOne) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            CSubtileViewPS2* s = subtile(w, 40);
            u32* const lod1[2] = {vu1TerrainLod1New, vu1TerrainLod1Clip};
            struct Case {
                s32 lod;
                ClipFlags clip;
                u32 program;
            } cases[] = {{1, CLIP_NONE, 0}, {1, CLIP_TRICULL, 1}, {2, CLIP_NONE, 0}, {2, CLIP_OFFSCREEN, 1}};
            // Levels 1 and 2 share the same two programs. Clipping alone picks between them, and
            // any setting other than CLIP_NONE takes the second.
            for (const Case& c : cases) {
                s->LOD = c.lod;
                s->drawWithClipping = c.clip;
                const std::vector<DmaRun> runs = queued([&] { s->render(nullptr); });
                EXPECT_EQ(programOf(runs, lod1, 2), c.program);
                const DmaRun* setup = runAt(runs, s->subtileSetup);
                ASSERT_NE(setup, nullptr);
                // At reduced detail the set-up block travels in a run of its own, whereas at full
                // detail it is the second tag of the height run.
                EXPECT_EQ(setup->tags.size(), 1u);
                EXPECT_EQ(setup->tags[0].qwc, 5);
                // The engine's run sends the level-1 stream from offset 192.
                EXPECT_NE(runAt(runs, static_cast<u8*>(s->lod1) + 192), nullptr);
            }
            s->LOD = -1;
            kvEngineBeginFrame();
            const s32 tasks = kvDmaBuild->numTasks;
            // The tag pointer is watched as well as the task count, because tags written without
            // being queued would leave the count unchanged. Both must be read before the frame
            // ends, which is why queued() is not used here.
            _kv_dma_tag* at = kvEngineDmaTagPtr;
            s->render(nullptr);
            s->renderStitching(nullptr, w.wv);
            EXPECT_EQ(kvDmaBuild->numTasks, tasks);
            EXPECT_EQ(kvEngineDmaTagPtr, at);
            kvEngineEndFrame();
        },
        "b01");
}

TEST_F(TerrainDma, StitchingRunsProgramsAndSeamFixers) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            CSubtileViewPS2* s = subtile(w, 21);
            CSubtileViewPS2* right = subtile(w, s->rightEdgeId);
            CSubtileViewPS2* below = subtile(w, s->bottomEdgeId);
            EXPECT_EQ(s->rightEdgeId, 22);
            EXPECT_EQ(s->bottomEdgeId, 25);
            u32* const stitch[4] = {vu1TerrainStitchingMultiTexture, vu1TerrainStitchingClip,
                                    vu1TerrainStitching0, vu1TerrainStitchingCull};
            struct Case {
                s32 lod, players;
                ClipFlags clip;
                u32 program;
            } cases[] = {
                {0, 1, CLIP_NONE, 0}, {0, 2, CLIP_NONE, 1}, {1, 1, CLIP_NONE, 2}, {2, 1, CLIP_TRICULL, 3}};
            right->LOD = 1;
            below->LOD = 0;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.program);
                s->LOD = c.lod;
                s->drawWithClipping = c.clip;
                CRqGame::gameOptions->numHumanPlayers = c.players;
                for (Performance dma : {PERFORMANCE_NORMAL, PERFORMANCE_SLOW, PERFORMANCE_VERY_SLOW}) {
                    CRqGame::dmaPerformance = dma;
                    const std::vector<DmaRun> runs = queued([&] { s->renderStitching(nullptr, w.wv); });
                    // Only the first three programs are searched. The seam fixers also use the
                    // cull program, so finding it would not tell which one the seams themselves
                    // got; for that case the search must come back empty, and cullSent below
                    // checks the rest.
                    EXPECT_EQ(programOf(runs, stitch, 3), c.program < 3 ? c.program : ~0u);
                    const DmaRun* bottom = runAt(runs, CSubtileViewPS2::gifTagBuffer);
                    ASSERT_NE(bottom, nullptr);
                    ASSERT_EQ(bottom->tags.size(), 8u);
                    EXPECT_EQ(bottom->tags[1].addr, phys(s->bottomEdgeSetup));
                    const _TerrainVertStrip& own =
                        c.lod == 0 ? s->bottomEdgeStripLOD0 : s->bottomEdgeStripLOD1;
                    EXPECT_EQ(bottom->tags[2].addr, phys(own.viftag));
                    EXPECT_EQ(bottom->tags[2].qwc, 2);
                    EXPECT_EQ(bottom->tags[3].addr, phys(own.viftag2));
                    EXPECT_EQ(bottom->tags[3].id, KV_DMA_REF);
                    // The vertex count is rounded up to fours, and one quadword is added for the
                    // one that starts at viftag2: 57 vertices give 60 / 4 + 1 = 16.
                    EXPECT_EQ(bottom->tags[3].qwc, (own.numVerts + 3) / 4 + 1);
                    EXPECT_EQ(bottom->tags[4].addr,
                              phys(below->topEdgeStripLOD0.viftag)); // the neighbour's level
                    EXPECT_EQ(bottom->tags[6].addr, phys(CSubtileViewPS2::mscal));
                    EXPECT_EQ(bottom->tags[7].addr, phys(CSubtileViewPS2::flusha));
                    // Seams are recognised by their eight tags alone, so another kind of run of
                    // that length in this pass would be counted as one. Fixers are the seams whose
                    // second tag sends a fixer set-up block.
                    u32 seams = 0, fixers = 0;
                    for (const DmaRun& r : runs)
                        if (r.tags.size() == 8) {
                            ++seams;
                            if (r.tags[1].addr == phys(s->bottomSeamFixerSetup) ||
                                r.tags[1].addr == phys(s->rightSeamFixerSetup))
                                ++fixers;
                        }
                    // Relies on PERFORMANCE_NORMAL ordering below PERFORMANCE_SLOW: the fixers are
                    // extra work that is dropped at the two slower settings, while both plain
                    // seams stay.
                    EXPECT_EQ(fixers, dma < PERFORMANCE_SLOW ? 2u : 0u);
                    EXPECT_EQ(seams, 2u + fixers);
                    u32* const cull[1] = {vu1TerrainStitchingCull};
                    const bool cullSent = programOf(runs, cull, 1) == 0;
                    EXPECT_EQ(cullSent, c.program == 3 || dma < PERFORMANCE_SLOW);
                }
            }
            // A neighbour not drawn has no seam.
            below->LOD = -1;
            s->LOD = 0;
            // The loop above ends at PERFORMANCE_VERY_SLOW, which would drop the right fixer as
            // well and leave one seam instead of two.
            CRqGame::dmaPerformance = PERFORMANCE_NORMAL;
            const std::vector<DmaRun> runs = queued([&] { s->renderStitching(nullptr, w.wv); });
            u32 seams = 0;
            for (const DmaRun& r : runs) seams += r.tags.size() == 8;
            EXPECT_EQ(seams, 2u); // the right seam and its fixer
        },
        "b01");
}

// The world view's terrain passes: every reduced-detail program before the first full-detail one; the
// reduced-detail bitmaps go up again for a second view of the frame (the cache is off for them), the
// full-detail ones are found in the cache; with bit 8 clear the levels are still chosen, nothing is drawn.
TEST_F(TerrainDma, WorldViewQueuesReducedDetailFirstAndNothingWithoutBitEight) {
    forEachDiscWorld(
        0x100,
        [](DiscWorld& w) {
            CWorldModel::terrainLod1Depth = 60, CWorldModel::terrainLod2Depth = 200;
            CWorldModel::terrainFarClipDepth = 300;
            CRqGame::viewDistanceTerrainAdjustment = 1000;
            f32 gy = 0;
            groundY(w.world, 20000, 20000, gy);
            auto* cam = new CCamera;
            cam->position = rqVector3d(20000, gy - 400, 20000);
            cam->lookPos = rqVector3d(40000, gy, 30000);
            C3DView* view = CRqGame::view[0];
            // The id is the index the camera is about to receive, so it has to be read before the
            // push_back that follows.
            view->_cameraID = static_cast<s32>(CModel::modelPtr->objects.size());
            CModel::modelPtr->objects.push_back(cam);
            u32* const lod1[2] = {vu1TerrainLod1New, vu1TerrainLod1Clip};
            u32* const lod0[2] = {vu1TerrainLod0ClipNew, vu1TerrainLod0ClipNoMtex};
            auto isIn = [](const DmaRun& r, u32* const* chains) {
                return r.addr == phys(chains[0]) || r.addr == phys(chains[1]);
            };
            std::vector<DmaRun> second;
            const std::vector<DmaRun> runs = queued([&] {
                view->setupCamera();
                w.wv->render(view);
                // Both render calls share one frame. Since runsFrom reads to the end of the list,
                // second is exactly the tail of runs, which the order check below uses to cut it
                // off.
                const s32 from = kvDmaBuild->numTasks;
                w.wv->render(view);
                second = runsFrom(from);
            });
            size_t lastLod1 = 0, firstLod0 = runs.size(), n1 = 0, n0 = 0;
            // Only the first call's runs are examined. The second call queues its reduced-detail
            // programs after the first call's full-detail ones, so including it would push
            // lastLod1 past firstLod0 and fail the check.
            for (size_t i = 0; i < runs.size() && i < runs.size() - second.size(); ++i) {
                if (isIn(runs[i], lod1)) lastLod1 = i, ++n1;
                if (isIn(runs[i], lod0) && firstLod0 == runs.size()) firstLod0 = i;
                n0 += isIn(runs[i], lod0);
            }
            ASSERT_GT(n1, 0u);
            ASSERT_GT(n0, 0u);
            EXPECT_LT(lastLod1, firstLod0);
            u32 reducedUp = 0, fullUp = 0, reduced = 0, full = 0;
            for (CSubtileView* v : w.wv->stvList) {
                // Subtiles with a negative level or without drawTerrain are not drawn, so a
                // missing upload says nothing about the cache for them.
                if (v->LOD < 0 || !v->drawTerrain) continue;
                const _FS_BITMAP& b = v->subtileModel->terrainBitmap->fsBitmap;
                const bool up = touches(second, b.pixdata, b.width * b.height);
                (v->LOD == 0 ? full : reduced) += 1;
                (v->LOD == 0 ? fullUp : reducedUp) += up;
            }
            EXPECT_EQ(reducedUp, reduced);
            EXPECT_EQ(fullUp, 0u) << "of " << full;

            CRqGame::gameOptions->gameOptions = 0;
            // 7 is none of the levels used here (-1 to 2), so a subtile holding anything else
            // afterwards shows that the level choice ran although nothing was drawn.
            for (CSubtileView* v : w.wv->stvList) v->LOD = 7;
            const std::vector<DmaRun> none = queued([&] {
                view->setupCamera();
                w.wv->render(view);
            });
            for (const DmaRun& r : none) {
                EXPECT_FALSE(isIn(r, lod0) || isIn(r, lod1));
                EXPECT_NE(r.tags[0].addr, phys(CSubtileViewPS2::gifTagBuffer));
                EXPECT_NE(r.tags[0].addr, phys(CSubtileViewPS2::flusha));
            }
            u32 chosen = 0;
            for (CSubtileView* v : w.wv->stvList) chosen += v->LOD != 7;
            EXPECT_GT(chosen, 0u);
        },
        "b01");
}

TEST_F(TerrainDma, AFullFrameSkipsTheRemainingSubtilesWithOneMessage) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            // One frame is kept open across all 40 passes, 10240 render calls over 256 subtiles,
            // so the tasks pile up until the budget is reached. Going through queued() for each
            // pass would start afresh every time.
            kvEngineBeginFrame();
            std::string said = consoleOf([&] {
                for (int pass = 0; pass < 40; ++pass)
                    for (CSubtileView* v : w.wv->stvList) {
                        auto* s = static_cast<CSubtileViewPS2*>(v);
                        s->LOD = 0;
                        s->render(nullptr);
                    }
            });
            EXPECT_LE(kvDmaBuild->numTasks, KV_DMA_MAX_TASKS);
            EXPECT_EQ(kvDmaDroppedTasks, 0u); // skipped before the list overflowed
            size_t n = 0;
            for (size_t at = said.find("remaining subtiles skipped"); at != std::string::npos;
                 at = said.find("remaining subtiles skipped", at + 1))
                ++n;
            EXPECT_EQ(n, 1u) << said;
            kvEngineEndFrame();
            for (CSubtileView* v : w.wv->stvList) v->LOD = -1;
        },
        "b01");
}

// The loader's set-up: the edge strips of both levels, the edge set-up blocks and the palettes.
TEST_F(TerrainDma, EdgeStripsSetUpAndPalettes) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            CSubtileViewPS2* s = subtile(w, 21);
            EXPECT_EQ(s->topEdgeStripLOD0.numVerts, 57);
            EXPECT_EQ(s->topEdgeStripLOD0.viftag2[3], 0x6E3C41B9u); // 57 unpacked as 60
            EXPECT_EQ(s->bottomEdgeStripLOD0.viftag2[3], 0x6E3C4028u);
            EXPECT_EQ(s->leftEdgeStripLOD0.viftag2[3], 0x6E3841B9u);
            EXPECT_EQ(s->rightEdgeStripLOD0.viftag[3], 0x6C010027u);
            // Word 15 is one less than the strip's vertex count: 57 vertices along this bottom
            // edge give 56, and the 56 of the east subtile below give 55.
            EXPECT_EQ(s->bottomEdgeSetup[15], 56u);
            EXPECT_EQ(s->rightEdgeSetup[15], 55u);
            EXPECT_EQ(s->bottomEdgeSetup[17], 1u);
            EXPECT_EQ(s->rightEdgeSetup[17], 0u);
            f32 f;
            // The set-up block is an array of integer words, so the float's bits are copied out;
            // converting the word would give a different number.
            std::memcpy(&f, &s->bottomSeamFixerSetup[12], 4);
            EXPECT_EQ(f, 0.75f);
            std::memcpy(&f, &s->rightEdgeSetup[12], 4);
            EXPECT_EQ(f, 1.0f);
            // Last tile column: no right neighbour; 56 vertices along the bottom.
            CSubtileViewPS2* east = subtile(w, 16 * 3 + 7);
            EXPECT_EQ(east->rightEdgeId, -1);
            // An inner bottom edge has 57 vertices because it also takes the corner at x 56.
            // Without a right neighbour that corner is left out.
            EXPECT_EQ(east->bottomEdgeStripLOD0.numVerts, 56);
            EXPECT_EQ(east->bottomEdgeSetup[15], 55u);
            EXPECT_EQ(subtile(w, 255)->bottomEdgeId, -1);
            // Level-1 strips: sorted, ending at the corner, top ones in the frame of the subtile above.
            for (const _TerrainVertStrip* e : {&s->topEdgeStripLOD1, &s->bottomEdgeStripLOD1}) {
                // Fatal, because the next checks index data by numVerts - 1 and would read before
                // the array for an empty strip.
                ASSERT_GE(e->numVerts, 2);
                EXPECT_LE(e->numVerts, 57);
                EXPECT_EQ(e->data[e->numVerts - 1].x, 56);
                for (s32 i = 1; i < e->numVerts; ++i) EXPECT_LT(e->data[i - 1].x, e->data[i].x);
                EXPECT_EQ(e->viftag2[3] >> 16 & 0xFF, u32(e->numVerts + 3) & ~3u);
            }
            EXPECT_EQ(s->topEdgeStripLOD1.data[0].z, 56);
            // The left strip likewise uses the frame of the subtile to its left, where the shared
            // edge is x 56. The right strip stops at z 55, as the corner belongs to the bottom
            // strip.
            EXPECT_EQ(s->leftEdgeStripLOD1.data[0].x, 56);
            EXPECT_EQ(s->rightEdgeStripLOD1.data[s->rightEdgeStripLOD1.numVerts - 1].z, 55);
            // After the merge the terrain's colours 0-15 are the detail's, in the GS's CSM1 palette order.
            const u32* detail = host_ptr_as<u32>(CSubtileModel::detailBitmap->fsBitmap.coldata);
            const u32* terrain = host_ptr_as<u32>(s->subtileModel->terrainBitmap->fsBitmap.coldata);
            for (u32 c = 0; c < 16; ++c) {
                // Swaps bits 3 and 4 of the colour number: 3 stays 3, 8 is stored at 16 and 15 at
                // 23. The first 16 colours are thus not one contiguous stretch of the palette.
                const u32 stored = (c & ~0x18u) | (c & 8) << 1 | (c & 16) >> 1;
                EXPECT_EQ(terrain[stored], detail[stored]) << c;
            }
        },
        "b01");
}

// In a world three tiles wide the last subtile column of a tile stitches to the first of the next tile.
TEST_F(TerrainDma, RightNeighboursAcrossTilesOfAThreeWideWorld) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            // The ids below use 3 as the number of tiles in a row, so any other width would make
            // them name the wrong subtiles.
            ASSERT_EQ(CWorldModel::worldWidthInTiles, 3);
            for (s32 tz = 0; tz < 3; ++tz)
                for (s32 tx = 0; tx < 3; ++tx) {
                    // Position 15 is a tile's last row and last column. Its right neighbour is
                    // position 12 of the next tile and the one below is position 3 of the tile
                    // beneath: subtile 15 pairs with 28 and 51.
                    const s32 id = 16 * (tx + 3 * tz) + 15;
                    EXPECT_EQ(subtile(w, id)->rightEdgeId, tx < 2 ? 16 * ((tx + 1) + 3 * tz) + 12 : -1) << id;
                    EXPECT_EQ(subtile(w, id)->bottomEdgeId, tz < 2 ? 16 * (tx + 3 * (tz + 1)) + 3 : -1) << id;
                }
        },
        "b03");
}

} // namespace
