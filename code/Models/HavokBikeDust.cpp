// Dust behind the rear wheel of a riding bike and under the scraping corners of a sliding crashed one:
// camera-facing quads coloured like the ground under the bike, darkened and smoothed, sized by the
// surface class. World units; particle times count model steps.
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/BikeSuspension.h"
#include "Models/ColorHSV.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "particle/particleSystem.h"
#include "particle/random.h"
#include "world/WorldModel.h"

#include <algorithm>

namespace {

// One kind of dust of a surface class. The colour and duration fields are not read: the colour comes
// from the ground, the duration from the distance to the player's camera.
struct _DustTerrainData {
    u32 r, g, b, a;
    u32 size; // world units
    f32 expand;
    u32 duration;
    f32 freqScale;
};
// data[0] the normal dust, data[1] the dust-cloud variant.
struct _DustTerrain {
    _DustTerrainData data[2];
};

// By surface class: hardpack, cement, loam, clay, sand, grass, gravel, oil.
const _DustTerrain dustTerrainTable[8] = {
    {{{0, 0, 0, 0, 40, 0.05f, 0, 1.0f}, {0, 0, 0, 0, 50, 0.25f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 30, 0.185f, 0, 1.0f}, {0, 0, 0, 0, 40, 0.25f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 50, 0.185f, 0, 1.0f}, {0, 0, 0, 0, 60, 0.33f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 50, 0.185f, 0, 1.0f}, {0, 0, 0, 0, 60, 0.33f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 60, 0.28f, 0, 1.0f}, {0, 0, 0, 0, 70, 0.38f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 30, 0.33f, 0, 1.0f}, {0, 0, 0, 0, 40, 0.44f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 50, 0.185f, 0, 1.0f}, {0, 0, 0, 0, 60, 0.25f, 0, 2.0f}}},
    {{{0, 0, 0, 0, 10, 0.185f, 0, 1.0f}, {0, 0, 0, 0, 20, 0.125f, 0, 2.0f}}},
};

// The filter's output after one step with input x.
int filtered(CFilter& f, int x) {
    f.lo0 += f.loCoefficient * f.lo1;
    f.lo1 = static_cast<f32>(x) - f.lo0;
    return static_cast<int>(f.lo0);
}

void resetFilter(CFilter& f, int x) {
    f.lo0 = static_cast<f32>(x);
    f.lo1 = 0;
}

// Updates a computer bike's dust lives: 15 close to the human player's camera, none beyond about 7448.
u32 dustDuration(const HavokBike& b) {
    if (CRqGame::splitScreen) return 20;
    if (!b.isCPU) return 10;
    const HavokBike* human = nullptr;
    for (u32 i = 0; i < CRqGame::numOfTotalRacers && i < 8; ++i)
        if (CRqGame::bike[i] && CRqGame::bike[i]->isCPU == 0) human = CRqGame::bike[i];
    CModel* model = CModel::modelPtr;
    if (!human || human->cameraId == -1 || !model || human->cameraId < 0 ||
        static_cast<size_t>(human->cameraId) >= model->objects.size() || !model->objects[human->cameraId])
        return 20;
    f32 q;
    rqMathVectorDistanceSquared(&q, &model->objects[human->cameraId]->position, &b.bikePos);
    return static_cast<u32>(15.0f * (1.0f - std::min(1.0f, q / 64000000.0f)));
}

} // namespace

void HavokBike::emitParticleTrail() {
    if (!CRqGame::gameOptions || !(CRqGame::gameOptions->gameOptions & 0x10000)) return;
    if (crashState == 0) {
        if (framesInAir >= 5 || linearVelocityMag <= 1.388889f) return;
        const f32 radius = m_wheels ? m_wheels->getRadius(1) : 0.0f; // kit units
        const f32 wheelBottom = wheelPos[1].y + 100.0f * radius;
        emitDust(rqVector3d(bikePos.x, wheelBottom - 15.0f, bikePos.z), &numBackDustParticles, 4);
    } else if (crashState >= 2 && crashMoving) {
        // The four corners of the crash box nearest the ground.
        for (int k = 0; k < 4; ++k)
            if (crashCornerOnGround[k])
                emitDust(rqVector3d(crashCorner[k].x, heightAtWheel[1] - 20.0f, crashCorner[k].z),
                         &numBackDustParticles, 2);
    }
}

void HavokBike::emitDust(rqVector3d startPos, float* numParticles, float distScale) {
    const u32 cls = std::min(getTerrainParticleType(terrainType), 7u);
    const _DustTerrainData& d = dustTerrainTable[cls].data[dustCloudCounter > 0 ? 1 : 0];

    // The ground's colour just under the bike, lifted by the rear suspension's travel.
    f32 lift = 8.0f;
    if (!lockSuspension) {
        const f32 rest = m_suspension ? m_suspension->getSuspensionRestLength(0) : 0.0f;
        const f32 current = m_suspension ? m_suspension->suspensionCurrentLength[1] : 0.0f;
        lift = 1.75f * 100.0f * (rest - current) - 20.0f;
    }
    int r = 0, g = 0, b = 0;
    CModel* model = CModel::modelPtr;
    if (CWorldModel* world = model ? getWorldModel(model->worldId) : nullptr) {
        const _RGBA_GEO c = world->getLocationPixelColor(position + upDir * lift);
        r = static_cast<int>(c.r), g = static_cast<int>(c.g), b = static_cast<int>(c.b);
    }
    int h, s, v;
    rgb_to_hsv(r, g, b, &h, &s, &v);
    v = static_cast<int>(static_cast<f32>(v) * 0.4f);
    if ((flags >> BIKE_LAND) & 1u) {
        resetFilter(particalFilterR, h);
        resetFilter(particalFilterG, s);
        resetFilter(particalFilterB, v);
    } else {
        h = filtered(particalFilterR, h);
        s = filtered(particalFilterG, s);
        v = filtered(particalFilterB, v);
    }
    hsv_to_rgb(h, s, v, &r, &g, &b);

    CQuadParticle dust;
    dust.type = QUAD_PARTICLE;
    dust.flags = 60;
    dust.time = 0;
    dust.texID = dustTexID;
    dust.gravity = 0;
    dust.vel = rqVector3d(0, 0, 0);
    dust.directionVector = rqVector3d(0, 0, 0);
    dust.angVel = rqVector3d(0, 0, 0);
    dust.color = CColorRGBA(static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b), 128);
    const f32 size = static_cast<f32>(d.size);
    dust.size = rqVector3d(size + 10.0f, 0, size + 10.0f);
    dust.expand = 2.0f * d.expand;
    dust.duration = dustDuration(*this);
    if (dust.duration < 2) return;

    // The oil row's range starts below zero: its spacing is taken as at least 0 before the +10.
    const f32 random = GetRandomNumber(size - 20.0f, size + 20.0f);
    u32 n = random > 0 ? static_cast<u32>(random) : 0u;
    if (n < 6) n += 10;
    const f32 particleDist = distScale * static_cast<f32>(n / 2);

    const rqVector3d p = startPos + upDir * 15.0f;
    const rqVector3d o1 = fRightDir * (0.33f * size) + fForwardDir * (0.5f * particleDist);
    const rqVector3d o2 = fRightDir * (-0.33f * size) + fForwardDir * (0.5f * particleDist - 5.0f);
    *numParticles =
        (*numParticles + 100.0f * std::min(linearVelocityMag, 50.0f) / 60.0f / particleDist) * d.freqScale;
    dust.colorRate = CColorRateRGBA(0, 0, 0, static_cast<s8>(-static_cast<int>(128 / (2 * dust.duration))));

    rqVector3d back = linearVelocity;
    rqMathVectorNormalize(&back);
    const rqVector3d delta = back * -particleDist; // the way the bike came
    CParticleSystem* ps = CParticleSystem::getInstance();
    while (*numParticles >= 1) {
        const rqVector3d q = p + delta * *numParticles;
        for (const rqVector3d* o : {static_cast<const rqVector3d*>(nullptr), &o1, &o2}) {
            dust.pos = o ? q + *o : q;
            ps->emitParticle(&dust);
        }
        *numParticles -= 1;
    }
    if (dustCloudCounter > 0) --dustCloudCounter;
}
