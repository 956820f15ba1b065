// The particle view: which listed particles reach the primitive layer, with which vertices, and when a
// texture is uploaded. The primitive and texture calls are wrapped at link time and only recorded.
#include "Bases/VIEW/ParticleView.h"
#include "Common/rqTexture.h"
#include "hal/hardware/hprim.h"
#include "hal/texture.h"
#include "tests/code/particle/particle_fixture.h"
#include "tests/support/registries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One recorded primitive call. The vertices are copied, so a test can read them after the caller's
// quad, triangle or line is gone.
struct Drawn {
    ParticleType type;
    std::vector<_kv_vertex> v;
};
std::vector<Drawn> drawn;
int uploads = 0;
kv_texture_handle fakeHandle;

// Reads n vertices in a row starting at v, so the wrappers below rely on v1 and its followers
// lying back to back in the primitive structs.
void record(ParticleType type, const _kv_vertex* v, int n) { drawn.push_back({type, {v, v + n}}); }

} // namespace

extern "C" {
// The linker's wrap option sends calls of a symbol to its __wrap_ twin. The symbol is the mangled
// C++ name, so these are extern "C" to avoid a second mangling, and a change to a wrapped
// function's name or parameter types needs a matching change here.
void __wrap__Z14kvPrimDrawQuadP8_kv_quad(_kv_quad* q) { record(QUAD_PARTICLE, &q->v1, 4); }
void __wrap__Z13kvPrimDrawTriP12_kv_triangle(_kv_triangle* t) { record(TRI_PARTICLE, &t->v1, 3); }
void __wrap__Z14kvPrimDrawLineP8_kv_line(_kv_line* l) { record(LINE_PARTICLE, &l->v1, 2); }
// Never looks at the bitmap, so an empty CTexture is enough for a test; the counter is all that
// tells one upload from two.
kv_texture_handle* __wrap__Z23kvTextureLoadTextureMemP10_FS_BITMAP(_FS_BITMAP*) {
    ++uploads;
    return &fakeHandle;
}
void __wrap__Z25kvDisplaySetActiveTextureP17kv_texture_handle(kv_texture_handle*) {}
}

namespace {

// Adds a 3D view, a particle view and one registered texture to the particle fixture. A test emits
// particles into ps, calls render, and then reads what the wrappers left in drawn and uploads.
class ParticleViewTest : public ParticleTest {
  protected:
    C3DView* view = nullptr;
    CParticleView* pv = nullptr;
    s32 texId = -1;

    void SetUp() override {
        ParticleTest::SetUp();
        consoleOf([&] { view = new C3DView(0, 1); });
        // No camera: its matrices hold whatever the heap handed out (the address sanitizer fills it).
        // Zero ones build no projection, which the view's cull takes as "draw everything".
        std::memset(&view->_view3d.cameraMatrix, 0, sizeof view->_view3d.cameraMatrix);
        std::memset(&view->_view3d.kvViewLocalToWorld, 0, sizeof view->_view3d.kvViewLocalToWorld);
        // Links particle list 0 to this view. Without the link the particle view finds no list to
        // draw, as ViewWithoutAListDrawsNone shows.
        ps->viewPtr[0] = &view->_view3d;
        pv = new CParticleView(0, -1);
        texId = CResourceStorage<CTexture>::instance.add(new CTexture);
        // The records are globals that outlive a test, so each test has to start them empty.
        drawn.clear();
        uploads = 0;
    }
    void TearDown() override {
        delete pv;
        consoleOf([&] { delete view; });
        emptyRegistry<CTexture>();
        ParticleTest::TearDown();
    }
    // A quad whose corners stay as given, listed in pool order.
    void fixedQuad(s32 tex, const rqVector3d (&corners)[4]) {
        CQuadParticle t = quad(PARTICLE_FIXED_QUAD, 10);
        t.texID = tex;
        // Four different channel values, so a channel put in the wrong place shows in the r and a
        // checks.
        t.color = CColorRGBA(10, 20, 30, 40);
        for (int i = 0; i < 4; ++i) t.worldVerts[i] = corners[i];
        ps->emitParticle(&t);
    }
    // Returns the console text of the call, which is where tests look for the view's complaints.
    std::string render() {
        return consoleOf([&] { pv->render(view); });
    }
};

const rqVector3d kSquare[4] = {rqVector3d(0, 0, 0), rqVector3d(0, 0, 1), rqVector3d(1, 0, 1),
                               rqVector3d(1, 0, 0)};

TEST_F(ParticleViewTest, EmptyListStillActivatesTheView) {
    render();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(kvDisplayGetActiveView(), &view->_view3d);
}

TEST_F(ParticleViewTest, QuadCornersGoOutInOrder3012) {
    struct Case {
        s32 tex;
        bool textured;
    } cases[] = {{-1, false}, {0, true}};
    for (const Case& c : cases) {
        // A fresh particle system per case, or the first case's quad would be drawn again and the
        // count would be 2. It knows neither camera nor view, so both are set again.
        delete ps;
        ps = CParticleSystem::getInstance();
        ps->cameraId[0] = 0, ps->viewPtr[0] = &view->_view3d;
        drawn.clear();
        fixedQuad(c.tex == 0 ? texId : -1, kSquare);
        render();
        ASSERT_EQ(drawn.size(), 1u);
        // The corners 3, 0, 1, 2 of kSquare. Texture coordinate (0, 0) therefore belongs to corner
        // 3, and (1, 0) to corner 0.
        const f32 want[4][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
        const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            const _kv_vertex& v = drawn[0].v[i];
            EXPECT_EQ(v.x, want[i][0]) << i;
            EXPECT_EQ(v.y, want[i][1]) << i;
            EXPECT_EQ(v.z, want[i][2]) << i;
            EXPECT_EQ(v.r, 10u);
            EXPECT_EQ(v.a, 40u);
            if (c.textured) {
                EXPECT_EQ(v.s, st[i][0]) << i;
                EXPECT_EQ(v.t, st[i][1]) << i;
                EXPECT_EQ(v.q, 1.0f);
            }
        }
    }
}

TEST_F(ParticleViewTest, AtMost2000Drawn) {
    for (int k = 0; k < 2500; ++k) {
        // Corner 3 carries the quad's number in x. As corner 3 goes out first, v[0].x tells which
        // quad was drawn.
        const rqVector3d c[4] = {rqVector3d(0, 0, 0), rqVector3d(0, 0, 1), rqVector3d(1, 0, 1),
                                 rqVector3d(f32(k), 0, 0)};
        fixedQuad(-1, c);
    }
    render();
    // 2500 are listed and the first 2000 drawn, numbers 0 to 1999. The ASSERT also keeps front()
    // and back() from running on an empty vector.
    ASSERT_EQ(drawn.size(), 2000u);
    EXPECT_EQ(drawn.front().v[0].x, 0.0f);
    EXPECT_EQ(drawn.back().v[0].x, 1999.0f);
}

// Depth-managed particles at falling depths, so the list runs in the order given.
TEST_F(ParticleViewTest, UploadOnlyWhenTheTextureChanges) {
    struct Case {
        std::vector<ParticleType> types; // textured quads, untextured triangles
        // Two quads in a row share one upload. An untextured triangle between them breaks the run,
        // so the same texture is uploaded a second time.
        int uploads;
    } cases[] = {{{QUAD_PARTICLE, QUAD_PARTICLE}, 1}, {{QUAD_PARTICLE, TRI_PARTICLE, QUAD_PARTICLE}, 2}};
    for (const Case& c : cases) {
        delete ps;
        ps = CParticleSystem::getInstance();
        ps->cameraId[0] = 0, ps->viewPtr[0] = &view->_view3d;
        f32 z = 500;
        for (ParticleType t : c.types) {
            if (t == QUAD_PARTICLE) {
                CQuadParticle q = quad(PARTICLE_DEPTH_MANAGED, 10, rqVector3d(0, 0, z));
                q.texID = texId;
                ps->emitParticle(&q);
            } else {
                CTriParticle tri;
                tri.type = TRI_PARTICLE, tri.flags = PARTICLE_DEPTH_MANAGED, tri.duration = 10;
                tri.pos = rqVector3d(0, 0, z);
                // All corners fall on one point: only the type and place in the drawing order are
                // checked, not the shape.
                for (auto& w : tri.worldVerts) w = tri.pos;
                ps->emitParticle(&tri);
            }
            z -= 100;
        }
        drawn.clear();
        uploads = 0;
        render();
        ASSERT_EQ(drawn.size(), c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(drawn[i].type, c.types[i]);
        EXPECT_EQ(uploads, c.uploads);
    }
}

TEST_F(ParticleViewTest, TextureOutsideTheRegistryDrawsUntextured) {
    fixedQuad(texId + 7, kSquare);
    const std::string out = render();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(uploads, 0);
    // A textured quad has s = 1 at vertex 1 and t = 1 at vertex 2, so zeros at these two show that
    // no texture coordinates were written.
    EXPECT_EQ(drawn[0].v[1].s, 0.0f);
    EXPECT_EQ(drawn[0].v[2].t, 0.0f);
    EXPECT_NE(out.find("not in the registry"), std::string::npos) << out;
}

TEST_F(ParticleViewTest, ViewWithoutAListDrawsNone) {
    fixedQuad(-1, kSquare);
    // The quad stays listed; only the link from the list to the view is cut, so the empty result
    // comes from the missing link and not from an empty list.
    ps->viewPtr[0] = nullptr;
    const std::string out = render();
    EXPECT_TRUE(drawn.empty());
    EXPECT_NE(out.find("no particle list"), std::string::npos) << out;
}

TEST_F(ParticleViewTest, FeatureBitOffDrawsNothing) {
    fixedQuad(-1, kSquare);
    // Clears every option bit after the quad is listed, so it is the drawing that is held back
    // here, not the emission.
    options.gameOptions = 0;
    render();
    EXPECT_TRUE(drawn.empty());
}

} // namespace
