/*
 * Casts the shadow of a bike and its rider onto the terrain, once per stored light. For each cast,
 * the flattened bounds select a patch of terrain cells, the posed shadow geometries are rendered
 * from above into a texture covering that patch, and the patch is drawn with that texture in the
 * caller's view. The patch vertices sit in one class-wide array, so a cast must be drawn before
 * the next one refills it. The texture camera is fitted to the patch bounds and not to the
 * model's, which keeps texture and cells aligned.
 */
#include "Views/ShadowMotionView.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/ParticleViewCull.h"
#include "Common/MotionView.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// At six vertices a cell, kMaxPatchCells cells take 83 * 6 = 498 of the 500 entries.
rqVector3d CShadowMotionView::vertList[500];
_matrix4 CShadowMotionView::preRotateMat;
_matrix4 CShadowMotionView::crashPreRotateMat;

namespace {

constexpr f32 kDegToRad = 0.01745329238474369f;
constexpr int kPatchSide = 9; // cells a side of a cut patch: 81, the largest square within 83

// The shadow texture's view; its record is read only while the texture is drawn.
_kv_view shadowView;

CModelObject* objectOf(s32 id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return model->objects[id];
}

// The -1 covers a negative level of detail as well as one past the list, so a caller needs a
// single test.
s32 entryAt(const std::vector<s32>& list, s32 lod) {
    return lod >= 0 && static_cast<size_t>(lod) < list.size() ? list[lod] : -1;
}

// The plane of the terrain triangle under (trunc x, trunc z); 0 without terrain there.
f32 groundUnder(f32 x, f32 z) {
    f32 h = 0.0f;
    CModel* model = CModel::modelPtr;
    if (model) getGroundSample(getWorldModel(model->worldId), x, z, &h, nullptr);
    return h;
}

// m = s m: the uniform scale first.
void scaleFirst(_matrix4& m, f32 s) {
    // Rows 0 to 2 hold the model's axes, so the model shrinks about its own origin; row 3, the
    // place on the ground, keeps its value.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.M[r][c] *= s;
}

bool tinyCheat() { return CRqGame::gameOptions && (CRqGame::gameOptions->_cheatList & (1u << CHEAT_TINY)); }

_vector3d normalised(_vector3d v) {
    rqMathVectorNormalize(&v);
    return v;
}
_vector3d cross(const _vector3d& a, const _vector3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
f32 dot(const _vector3d& a, const _vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// The fade distance is read once here, so a view keeps the value in force when it was made.
CShadowMotionView::CShadowMotionView(int modelId, int descId, CMotionView* model1View, int model2Id,
                                     int desc2Id, CMotionView* model2View, int)
    : CShadowView(modelId, descId), _model1View(model1View), _model2View(model2View), _model2Id(model2Id),
      _desc2Id(desc2Id), _shadowFadeDist(static_cast<f32>(C3DViewObject::getObjectLod1DepthSquared())) {
    // Both matrices are class-wide; each construction writes the same values again.
    M4_Identity(&preRotateMat);
    M4_RotateZOn(&preRotateMat, 3.1415927f);
    M4_Identity(&crashPreRotateMat);
    M4_RotateXOn(&crashPreRotateMat, 1.5707964f);
    M4_RotateZOn(&crashPreRotateMat, 3.1415927f);
}

CShadowMotionView::~CShadowMotionView() { _lightSources.clear(); }

// The light is a copy, so the caller's vector keeps its length. Its y must not be 0, because
// createModelMatrix divides by it.
void CShadowMotionView::addLightSource(rqVector3d light) {
    rqMathVectorNormalize(&light);
    _lightSources.push_back(light);
}

// Without a light nothing is drawn; each further light repeats the whole pass, texture included.
void CShadowMotionView::render(C3DView* view) {
    for (rqVector3d& light : _lightSources) renderShadow(view, light);
}

void CShadowMotionView::createModelMatrix(CModelObject* model, rqVector3d& light, _matrix4& M) {
    const rqVector3d p = model->position;
    const f32 h = groundUnder(p.x, p.z);
    // Negative in the air, since y grows downwards: a bike at y -300 over ground at -200 has a
    // jump of -100.
    const f32 jump = p.y - h;
    _matrix4 turn, first;
    M4_Identity(&turn);
    auto* bike = dynamic_cast<HavokBike*>(model);
    // A bike that is not crashing is posed from its heading, relative pitch and roll. A crashing
    // bike, or an object that is no HavokBike, takes its orientation quaternion, which needs the
    // other pre-rotation.
    if (bike && !bike->crashing) {
        // Heading 0 faces +z and a forwardDir of (1, 0, 0) gives 90 degrees; it is turned back to
        // radians below, like the pitch and roll.
        const f32 heading = x_atan2(bike->forwardDir.x, bike->forwardDir.z) * 57.2957763671875f;
        M4_RotateXOn(&turn, -bike->bikeRelativePitch * kDegToRad);
        M4_RotateZOn(&turn, -bike->bikeRoll * kDegToRad);
        // The heading comes last, so that pitch and roll are applied while the bike still faces
        // along its own axes.
        M4_RotateYOn(&turn, heading * kDegToRad);
        first = preRotateMat;
    } else {
        Q_SetupMatrix(&model->qOrientation, &turn);
        first = crashPreRotateMat;
    }
    M4_Mult(&M, &turn, &first); // the pre-rotation first

    // The height goes in before the shear, which turns it into a sideways shift of the shadow. The
    // ground position must be added after the shear, or its height would shift the shadow too.
    const _vector3d up{0.0f, jump, 0.0f};
    M4_TranslateBy(&M, &up);
    _matrix4 shear, sheared;
    M4_Identity(&shear);
    // Row 1 is what a point's y contributes: nothing to y, which flattens the model, and -0.4 *
    // light.x / light.y to x, likewise for z. With light.x / light.y = 1, a point 100 above the
    // ground (y -100) lands 40 further along x.
    shear.M[1][0] = -0.4f * light.x / light.y, shear.M[1][1] = 0.0f,
    shear.M[1][2] = -0.4f * light.z / light.y;
    M4_Mult(&sheared, &shear, &M); // M S
    M = sheared;
    const _vector3d at{p.x, h, p.z};
    M4_TranslateBy(&M, &at);
}

void CShadowMotionView::makeGridBBox(CBoundingBox& gridBox, rqVector3d* v, int numGrids) {
    const int last = 6 * numGrids - 1;
    // Relies on the patch order: the first cell has the lowest x and z, the last cell the highest.
    // Vertices 0 and 1 share a cell's low-x edge, 4 and 5 its high-x edge, but the cell's diagonal
    // decides which of a pair has the lower z, hence the comparisons.
    const f32 minZ = v[0].z < v[1].z ? v[0].z : v[1].z;
    const f32 maxZ = v[last].z > v[last - 1].z ? v[last].z : v[last - 1].z;
    gridBox.setBoundingBox(v[0].x, 0.0f, minZ, v[last].x, 0.0f, maxZ);
}

bool CShadowMotionView::terrainPatch(const CBoundingBox& box, CBoundingBox& gridBox, s32& across, s32& down) {
    across = down = 0;
    CModel* model = CModel::modelPtr;
    CWorldModel* world = model ? getWorldModel(model->worldId) : nullptr;
    const s32 g = CSubtileModel::gridSize;
    if (!world || g <= 0) return false;
    const f32 fg = static_cast<f32>(g);
    // The low edge is truncated and the high edge rounded up, so partly covered cells count. With
    // a grid size of 100, x from 250 to 620 gives x0 = 2 and x1 = 7, five cells.
    const s32 x0 = static_cast<s32>(box.minX / fg), z0 = static_cast<s32>(box.minZ / fg);
    const s32 x1 = static_cast<s32>(x_ceil(box.maxX / fg)), z1 = static_cast<s32>(x_ceil(box.maxZ / fg));
    // The longer side is used both ways, because the texture is square.
    const s32 n = (x1 - x0) > (z1 - z0) ? x1 - x0 : z1 - z0;
    f32 x = box.minX, z = box.minZ, size = static_cast<f32>(n * g);
    if (n > kPatchSide) { // wider than vertList: the cells around the middle
        // From x0 = 2 to x1 = 14 there are 12 cells, so the cut starts at 2 + (12 - 9) / 2 = 3 and
        // ends at 12. A side that already fits keeps its start.
        const s32 sx = (x1 - x0) > kPatchSide ? x0 + ((x1 - x0) - kPatchSide) / 2 : x0;
        const s32 sz = (z1 - z0) > kPatchSide ? z0 + ((z1 - z0) - kPatchSide) / 2 : z0;
        x = static_cast<f32>(sx * g), z = static_cast<f32>(sz * g), size = static_cast<f32>(kPatchSide * g);
    }
    const s32 cells = world->getAreaTris(x, z, size, size, vertList, across, down);
    if (cells <= 0 || cells > kMaxPatchCells) return false; // no terrain under the box: no shadow
    makeGridBBox(gridBox, vertList, cells);
    return true;
}

void CShadowMotionView::setupCamera(_kv_view* v, CBoundingBox* box) {
    const rqVector3d c = box->centerPoint;
    const f32 hc = groundUnder(c.x, c.z);
    // Half the texture's side over the view plane distance: 128 / 2048 = 0.0625 at level 0, 64 /
    // 2048 = 0.03125 otherwise. It must change together with the size S in createShadowTexture.
    const f32 t = _model1View && _model1View->LOD == 0 ? 0.0625f : 0.03125f;
    v->kvViewPlaneDist = 2048.0f;
    // The height at which half the box's width fills half the texture: a box 400 wide at level 0
    // needs 200 / 0.0625 = 3200.
    const f32 H = ((box->maxX - box->minX) / 2) / t;
    const _vector3d C{c.x, hc, c.z};
    const _vector3d P{c.x, hc - H, c.z}; // H above the ground
    const _vector3d forward = normalised({C.x - P.x, C.y - P.y, C.z - P.z});
    // Looking along +y, this gives right = (1, 0, 0) and up = (0, 0, -1). The reference vector
    // lies along z because one along y would be parallel to forward and give a zero cross product.
    const _vector3d right = normalised(cross({0.0f, 0.0f, -1.0f}, forward));
    const _vector3d up = normalised(cross(forward, right));
    _matrix4 m;
    M4_Identity(&m);
    const _vector3d* axes[3] = {&right, &up, &forward};
    for (int col = 0; col < 3; ++col) {
        m.M[0][col] = axes[col]->x, m.M[1][col] = axes[col]->y, m.M[2][col] = axes[col]->z;
        // Row 3 moves the camera's position P to the origin of its own axes.
        m.M[3][col] = -dot(P, *axes[col]);
    }
    kvDisplaySetCameraMatrix(v, &m);
}

kv_texture_handle* CShadowMotionView::createShadowTexture(CGeometry** shadowGeom, CMotionView** objView,
                                                          _matrix4* objLocalToWorld, CBoundingBox* shadowBox,
                                                          unsigned int numGeoms) {
    const u16 S = _model1View && _model1View->LOD == 0 ? 256 : 128;
    // The display has the texture's size just while the view is created, then goes back to 640 x
    // 448.
    kvDisplayInit(S, S);
    kvDisplayCreateView3D(&shadowView, 0, 0, S, S, 1.0f, 65535.0f, 0x11);
    kvDisplayInit(640, 448);
    setupCamera(&shadowView, shadowBox);

    kv_texture_handle* texture = kvTextureCreateRenderBuffer(S, S, 32, 0);
    if (!texture) return nullptr;
    kvSwitchToRenderBuffer(texture, 0, 0);
    kvDisplayClearFrameBuffer(&shadowView, 0);
    kvDisplaySetMode(0x1000000 | 0x200);
    kvDisplayActivateView(&shadowView);
    for (unsigned int i = 0; i < numGeoms; ++i) {
        CMotionView* mv = objView[i];
        // A view without a bone palette has no pose to draw, so its geometry is left out of the
        // texture.
        if (!mv || !mv->bonePalette) continue;
        const _geo_skeleton skel{mv->skel.boneCount, reinterpret_cast<_geo_bone*>(mv->skel.boneArray)};
        kvEngineSetBoneArray(mv->bonePalette, &skel);
        // One matrix serves all the geometries of a cast, so rider and bike can share a texture
        // just when both are posed in the same frame.
        kvEngineSetLocalToWorld(objLocalToWorld);
        kvEngineDrawGeometry(shadowGeom[i]->geo);
    }
    return texture;
}

void CShadowMotionView::applyTexture(C3DView* aView, rqVector3d* v, int across, int down,
                                     kv_texture_handle* shadowTex) {
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    kvDisplaySetActiveTexture(shadowTex);

    CModelObject* camera = objectOf(aView->_cameraID);
    CModelObject* bike = objectOf(modelObjectId);
    // The negated test also stops a fade distance that is not a number, and it keeps 0 out of the
    // division below.
    if (!camera || !bike || !(_shadowFadeDist > 0.0f)) return;
    const f32 dx = camera->position.x - bike->position.x, dy = camera->position.y - bike->position.y;
    const f32 dz = camera->position.z - bike->position.z;
    // This is the squared distance over 10000, cut to a whole number: 2000 units away gives 400.
    // With a fade distance of 1600 the alpha is then 80 - 20 = 60.
    f32 d = static_cast<f32>(static_cast<u32>((dx * dx + dy * dy + dz * dz) / 10000.0f));
    if (d > _shadowFadeDist) d = _shadowFadeDist;
    const s32 alpha = static_cast<s32>(80.0f - 80.0f * d / _shadowFadeDist);
    // An alpha below 10 means that more than 7/8 of the fade distance is used up.
    if (alpha < 10) return; // too faint

    _matrix4 identity;
    // The patch vertices are world positions, so the matrix left by the shadow geometries has to
    // be replaced.
    M4_Identity(&identity);
    kvEngineSetLocalToWorld(&identity);
    kvDisplayActivateView(&aView->_view3d);
    kvEngineBuildView(&aView->_view3d);
    const PrimViewReach reaches(&aView->_view3d);
    const f32 g = static_cast<f32>(CSubtileModel::gridSize);
    // Texture coordinates of the grid lines (a patch is at most 56 cells a side), divided once.
    f32 sAt[kMaxPatchCells + 1], tAt[kMaxPatchCells + 1];
    for (int j = 0; j <= across; ++j) sAt[j] = static_cast<f32>(j) / across;
    // t falls from 1 to 0 as z grows, because the texture camera's up axis is -z.
    for (int i = 0; i <= down; ++i) tAt[i] = 1.0f - static_cast<f32>(i) / down;
#ifdef __SSE2__
    // A corner: 3 above the ground point (y points down), full grey at the fade's alpha.
    const __m128 lift = _mm_set_ps(0.0f, 0.0f, 3.0f, 0.0f);
    // _mm_set lists the highest lane first, so these clear the fourth lane of a loaded point and
    // put 1 into w.
    const __m128 keepXyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)), wOne = _mm_set_ps(1.0f, 0, 0, 0);
    const __m128i grey = _mm_set_epi32(alpha, 128, 128, 128);
    const auto corner = [&](_kv_vertex& o, const rqVector3d& p, f32 s, f32 t) {
        // The aligned load reads four floats, so each rqVector3d must be 16 bytes wide and start
        // on a 16-byte boundary; the vertex needs the same alignment for the stores.
        const __m128 xyz = _mm_sub_ps(_mm_load_ps(&p.x), lift);
        _mm_store_ps(&o.x, _mm_or_ps(_mm_and_ps(xyz, keepXyz), wOne));
        _mm_store_ps(&o.s, _mm_set_ps(0.0f, 1.0f, t, s));
        _mm_store_si128(reinterpret_cast<__m128i*>(&o.r), grey);
    };
#else
    const auto corner = [&](_kv_vertex& o, const rqVector3d& p, f32 s, f32 t) {
        o = _kv_vertex{p.x, p.y - 3.0f, p.z, 1.0f, s, t, 1.0f, 0.0f, 128, 128, 128, static_cast<u32>(alpha)};
    };
#endif
    _kv_quad quad;
    for (int i = 0; i < down; ++i)
        for (int j = 0; j < across; ++j) {
            // Vertices 0, 1, 4 and 5 are the cell's four different corners; 2 and 3 repeat corners
            // along the diagonal.
            const rqVector3d* V = &v[6 * (i * across + j)];
            const f32 s0 = sAt[j], s1 = sAt[j + 1], t0 = tAt[i], t1 = tAt[i + 1];
            // The corner with the lowest x and z names the cell, whichever way its diagonal runs.
            const rqVector3d& N = V[1].z < V[0].z ? V[1] : V[0];
            const s32 cx = static_cast<s32>(N.x / g), cz = static_cast<s32>(N.z / g);
            // The cell's diagonal, as the patch was cut.
            if ((cz & 1) == 0 || (cz + 1) % 56 == 0 || (cx + 1) % 56 == 0) {
                corner(quad.v1, V[1], s0, t1), corner(quad.v2, V[0], s0, t0);
                corner(quad.v3, V[4], s1, t0), corner(quad.v4, V[5], s1, t1);
            } else {
                // Here vertex 1 has the lower z, not vertex 0. The corners run round in the same
                // direction as above but start one later, which turns the quad's own diagonal to
                // match the terrain.
                corner(quad.v1, V[1], s0, t0), corner(quad.v2, V[5], s1, t0);
                corner(quad.v3, V[4], s1, t1), corner(quad.v4, V[0], s0, t1);
            }
            if (reaches(&quad.v1, 4)) kvPrimDrawQuad(&quad);
        }
    kvPrimSendBuffers();
}

void CShadowMotionView::renderShadow(C3DView* view, rqVector3d& light) {
    if (!CRqGame::gameOptions || !(CRqGame::gameOptions->gameOptions & 0x8000)) return;
    auto* bike = dynamic_cast<HavokBike*>(objectOf(modelObjectId));
    // The shadow is laid over terrain cells, so a bike driving on an object gets none.
    if (!bike || bike->drivingOnObject || !_model1View) return;
    const s32 L = _model1View->LOD;
    if (L < 0 || L >= 2) return;
    // Racers with isCPU 1 give up their shadow first: at the slowest performance level at any
    // depth, at the next one beyond a depth of 2500.
    if (bike->isCPU == 1) {
        if (CRqGame::performance == PERFORMANCE_VERY_SLOW) return;
        if (CRqGame::performance == PERFORMANCE_SLOW && static_cast<f32>(_model1View->depth) > 2500.0f)
            return;
    }
    CModelObject* rider = objectOf(_model2Id);
    CObjectDescription* bikeDesc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    CObjectDescription* riderDesc = CResourceStorage<CObjectDescription>::instance.get(_desc2Id);
    if (!rider || !bikeDesc || !riderDesc) return;
    CResourceStorage<CGeometry>& geos = CResourceStorage<CGeometry>::instance;
    // The geometries follow this view's own LOD, while the bike view's LOD decides above whether
    // there is a shadow and how large its texture is. The plain geometries supply the bounds, the
    // shadow geometries are drawn.
    const s32 ids[4] = {entryAt(bikeDesc->geometryIdList, LOD), entryAt(bikeDesc->shadowGeometryIdList, LOD),
                        entryAt(riderDesc->geometryIdList, LOD),
                        entryAt(riderDesc->shadowGeometryIdList, LOD)};
    CGeometry* g[4];
    for (int i = 0; i < 4; ++i) {
        // A description without a geometry for this level is a normal case and stays silent; an id
        // that leads to no geometry is reported.
        if (ids[i] == -1) return;
        g[i] = geos.get(ids[i]);
        if (!g[i]) {
            x_printf("CShadowMotionView: geometry %d does not exist; no shadow\n", ids[i]);
            return;
        }
    }
    CGeometry *bikeGeo = g[0], *bikeShadow = g[1], *riderGeo = g[2], *riderShadow = g[3];

    _matrix4 bikeMatrix;
    createModelMatrix(bike, light, bikeMatrix);
    if (tinyCheat()) scaleFirst(bikeMatrix, 0.25f);
    s32 across, down;

    // One shadow: the patch under box, its texture from the posed geometries, the patch drawn.
    const auto cast = [&](CBoundingBox& box, CBoundingBox& gridBox, CGeometry** shadows, CMotionView** views,
                          _matrix4* m, unsigned int n) {
        if (!terrainPatch(box, gridBox, across, down)) return;
        // The camera gets gridBox, the bounds of the cells found, so that the texture's edges fall
        // on the patch's edges.
        kv_texture_handle* texture = createShadowTexture(shadows, views, m, &gridBox, n);
        kvDisplayActivateView(&view->_view3d);
        // Needed even when no texture was made, since drawing must go on in the frame buffer in
        // either case.
        kvSwitchToFrameBuffer();
        if (texture) applyTexture(view, vertList, across, down, texture);
    };

    // crashState separates the two shadows, whereas createModelMatrix picks the bike's pose by
    // crashing.
    if (bike->crashState != 0) { // the rider is off the bike: the rider's shadow, then the bike's
        _matrix4 riderMatrix;
        createModelMatrix(rider, light, riderMatrix);
        if (tinyCheat()) scaleFirst(riderMatrix, 0.25f);
        transformBBox(riderGeo, &riderMatrix, riderBox);
        cast(riderBox, riderGridBox, &riderShadow, &_model2View, &riderMatrix, 1);
        transformBBox(bikeGeo, &bikeMatrix, bikeBox);
        cast(bikeBox, bikeGridBox, &bikeShadow, &_model1View, &bikeMatrix, 1);
        return;
    }
    // Riding: the rider's pose is in the bike's frame, so both take the bike's matrix.
    transformBBox(bikeGeo, &bikeMatrix, bikeBox);
    transformBBox(riderGeo, &bikeMatrix, riderBox);
    riderBikeBox.setBoundingBox(bikeBox.minX, bikeBox.minY, bikeBox.minZ, bikeBox.maxX, bikeBox.maxY,
                                bikeBox.maxZ);
    // The joint box covers both models, so neither is cut off at the edge of the shared texture.
    riderBikeBox.expand(&riderBox);
    CGeometry* shadows[2] = {bikeShadow, riderShadow};
    CMotionView* views[2] = {_model1View, _model2View};
    cast(riderBikeBox, riderBikeGridBox, shadows, views, &bikeMatrix, 2);
}
