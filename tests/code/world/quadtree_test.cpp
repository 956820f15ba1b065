// The world quad tree: containers, containment, the root staying in place, visits and teardown; the
// subtile view's level of detail and visibility.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_vector.h"
#include "hal/engine.h"
#include "tests/code/world/world_fixture.h"
#include "tests/support/hal_fixture.h"
#include "world/SubtileView.h"
#include "world/WorldQuadTree.h"

namespace {

CBoundingModelObject* square(f32 x, f32 z, f32 edge, f32 y0 = -10, f32 y1 = 10) {
    auto* o = new CBoundingModelObject;
    o->bBox.setBoundingBox(x, y0, z, x + edge, y1, z + edge);
    return o;
}

class QuadTree : public HalTest {
  protected:
    CWorldQuadTree op;
    // Visible clip space: world x and z within +-scale around the origin (y kept), as if the camera
    // looked down on it.
    void visibleWithin(f32 scale) {
        M4_Identity(kvEngineLocalToBoundingClip);
        kvEngineLocalToBoundingClip->M[0][0] = 1.0f / scale;
        kvEngineLocalToBoundingClip->M[1][1] = 1.0f / 100000.0f;
        kvEngineLocalToBoundingClip->M[2][2] = 1.0f / scale;
    }
};

TEST_F(QuadTree, TwoNeighboursGetAContainerAtTheOrigin) {
    const f32 w = 2800;
    CBoundingModelObject* a = square(0, 0, w);
    CBoundingModelObject* b = square(w, 0, w);
    auto* root = new CWorldTree(a);
    EXPECT_EQ(root->Add(b, op), 1);
    CBoundingBox* c = root->m_Data->getBounds();
    EXPECT_EQ(c->minX, 0.0f);
    EXPECT_EQ(c->maxX, 2 * w);
    EXPECT_EQ(c->maxZ, 2 * w);
    ASSERT_NE(root->m_Children[0], nullptr);
    ASSERT_NE(root->m_Children[1], nullptr);
    EXPECT_EQ(root->m_Children[0]->m_Data, a);
    EXPECT_EQ(root->m_Children[1]->m_Data, b);
    CWorldTree::DelTree(root, op);
}

TEST_F(QuadTree, ContainedObjectsGoBelowAndWidenTheNodeInY) {
    CBoundingModelObject* big = square(0, 0, 1000, -10, 10);
    auto* root = new CWorldTree(big);
    root->Add(square(500.3f, 499.7f, 500, -300, 5), op); // inside within the 0.5 slack: quadrant 3
    EXPECT_EQ(big->bBox.minY, -300.0f);
    EXPECT_EQ(big->bBox.maxY, 10.0f);
    ASSERT_NE(root->m_Children[3], nullptr);
    EXPECT_EQ(root->m_Data, big);
    // An object that contains the root's swaps with it; the root node stays the same node.
    CBoundingModelObject* huge = square(0, 0, 4000);
    CWorldTree* before = root;
    root->Add(huge, op);
    EXPECT_EQ(root, before);
    EXPECT_EQ(root->m_Data, huge);
    ASSERT_NE(root->m_Children[0], nullptr);
    EXPECT_EQ(root->m_Children[0]->m_Data, big);
    EXPECT_NE(root->m_Children[0]->m_Children[3], nullptr); // big kept its subtree
    CWorldTree::DelTree(root, op);
}

class QuadTreeOfSubtiles : public WorldFixture {};

TEST_F(QuadTreeOfSubtiles, VisitListsVisibleSubtilesInPreOrder) {
    HalTest::sent.clear();
    ::testing::internal::CaptureStdout();
    kvEngineInit(0, nullptr);
    ::testing::internal::GetCapturedStdout();
    build(2, 1);
    auto* root = new CWorldTree(world->stmList[0]);
    for (size_t i = 1; i < world->stmList.size(); ++i) {
        CWorldQuadTree fresh;
        root->Add(world->stmList[i], fresh);
    }
    CWorldQuadTree q;
    q.allocViewList();
    // Everything on screen: all 32 subtiles, each once.
    M4_Identity(kvEngineLocalToBoundingClip);
    kvEngineLocalToBoundingClip->M[0][0] = kvEngineLocalToBoundingClip->M[2][2] = 1.0f / 100000.0f;
    kvEngineLocalToBoundingClip->M[1][1] = 1.0f / 100000.0f;
    EXPECT_EQ(root->DoIt(q), 1);
    std::vector<u32> ids = q.viewList;
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 32u);
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(ids[i], i);
    // Only the first subtile's square (x, z within 0..2800 shifted to clip -1..1).
    q.reset();
    EXPECT_GE(q.viewList.capacity(), 1024u);
    M4_Identity(kvEngineLocalToBoundingClip);
    kvEngineLocalToBoundingClip->M[0][0] = kvEngineLocalToBoundingClip->M[2][2] = 1.0f / 1390.0f;
    kvEngineLocalToBoundingClip->M[1][1] = 1.0f / 100000.0f;
    kvEngineLocalToBoundingClip->M[3][0] = kvEngineLocalToBoundingClip->M[3][2] = -1400.0f / 1390.0f;
    root->DoIt(q);
    ASSERT_EQ(q.viewList.size(), 1u);
    EXPECT_EQ(q.viewList[0], 0u);
    // Off screen.
    q.reset();
    kvEngineLocalToBoundingClip->M[3][0] = 100.0f;
    EXPECT_EQ(root->DoIt(q), 0);
    EXPECT_TRUE(q.viewList.empty());
    world->stmList.clear(); // the tree owns them now
    world->quadTree = root; // and the world model deletes the tree
}

class SubtileLod : public WorldFixture {
  protected:
    C3DView* view = nullptr;
    CSubtileView* sv = nullptr;
    CCamera* camera = nullptr;
    CGameOptions options;
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        kvEngineInit(0, nullptr);
        view = new C3DView(0, 1);
        ::testing::internal::GetCapturedStdout();
        build(1, 1);
        camera = new CCamera;
        view->_cameraID = static_cast<s32>(CModel::modelPtr->objects.size());
        CModel::modelPtr->objects.push_back(camera);
        sv = new CSubtileView(world->stmList[0]);
        CWorldModel::terrainLod1Depth = 10, CWorldModel::terrainLod2Depth = 20;
        CWorldModel::terrainFarClipDepth = 30;
        CRqGame::viewDistanceTerrainAdjustment = 1000;
        CRqGame::gameOptions = &options;
        M4_Identity(kvEngineLocalToBoundingClip); // everything beyond +-1 unit is off screen
        kvEngineLocalToBoundingClip->M[0][0] = kvEngineLocalToBoundingClip->M[1][1] =
            kvEngineLocalToBoundingClip->M[2][2] = 1.0f / 1000000.0f;
    }
    void TearDown() override {
        delete sv;
        ::testing::internal::CaptureStdout();
        delete view;
        ::testing::internal::GetCapturedStdout();
        CRqGame::gameOptions = nullptr;
        CRqGame::viewDistanceTerrainAdjustment = 1000;
        WorldFixture::TearDown();
    }
    // The camera that far from the subtile's box centre along x; the decision.
    void at(f32 d) {
        const rqVector3d& c = world->stmList[0]->bBox.centerPoint;
        camera->position = rqVector3d(c.x + d, c.y, c.z);
        sv->calculateLodDepthClip(view, world->stmList[0]);
    }
};

TEST_F(SubtileLod, DistancesAgainstTheScaledTerrainSquares) {
    const struct {
        f32 d;
        s32 adjustment;
        s32 lod;
    } cases[] = {{1000, 1000, 0}, {1005, 1000, 1},  {2000, 1000, 1}, {2003, 1000, 2},
                 {3000, 1000, 2}, {3003, 1000, -1}, {1499, 500, 2},  {1510, 500, -1}};
    for (const auto& c : cases) {
        CRqGame::viewDistanceTerrainAdjustment = c.adjustment;
        at(c.d);
        EXPECT_EQ(sv->LOD, c.lod) << c.d << " at " << c.adjustment;
        if (c.lod >= 0) {
            EXPECT_EQ(sv->drawTerrain, 1);
            EXPECT_EQ(sv->drawWithClipping, CLIP_NONE);
        }
    }
    options.gameOptions = 0x1000000; // far subtiles kept at detail 2
    at(5000);
    EXPECT_EQ(sv->LOD, 2);
}

TEST_F(SubtileLod, OffScreenAndTerrainOnlyPartlyVisible) {
    kvEngineLocalToBoundingClip->M[3][0] = 100.0f; // shifts everything off screen
    at(100);
    EXPECT_EQ(sv->LOD, -1);
    EXPECT_EQ(sv->drawWithClipping, CLIP_OFFSCREEN);
    EXPECT_EQ(sv->depth, 900u + 100u);
    EXPECT_EQ(sv->drawTerrain, 0);
    // Only the space above the ground on screen: y beyond the ground's box but within the object box.
    M4_Identity(kvEngineLocalToBoundingClip);
    kvEngineLocalToBoundingClip->M[0][0] = kvEngineLocalToBoundingClip->M[2][2] = 1.0f / 1000000.0f;
    const CBoundingBox& terrain = world->stmList[0]->terrainBBox;
    kvEngineLocalToBoundingClip->M[1][1] = 1.0f / 100.0f;
    kvEngineLocalToBoundingClip->M[3][1] = -(terrain.minY - 150.0f) / 100.0f; // clip y 0 at 150 above
    at(100);
    EXPECT_EQ(sv->LOD, 0);
    EXPECT_EQ(sv->drawWithClipping, CLIP_TRICULL);
    EXPECT_EQ(sv->drawTerrain, 0);
}

} // namespace
