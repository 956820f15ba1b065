// A particle system with the particle feature on, one player, CPU load level 0, and a camera at the
// origin looking down +z (right +x, up -y) as model object 0.
#pragma once
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "particle/particleSystem.h"
#include "tests/support/hal_fixture.h"

class ParticleTest : public HalTest {
  protected:
    CGameOptions options;
    CParticleSystem* ps = nullptr;
    CCamera* camera = nullptr;

    void SetUp() override {
        HalTest::SetUp();
        options.gameOptions = 0x10000;
        CRqGame::gameOptions = &options;
        CRqGame::splitScreen = 0;
        CRqGame::performance = PERFORMANCE_VERY_FAST;
        camera = new CCamera;
        camera->position = rqVector3d(0, 0, 0);
        camera->forwardVec = rqVector3d(0, 0, 1);
        camera->rightVec = rqVector3d(1, 0, 0);
        camera->upVec = rqVector3d(0, -1, 0);
        CModel::getModelPtr()->objects.push_back(camera);
        ps = CParticleSystem::getInstance();
        ps->cameraId[0] = ps->cameraId[1] = 0;
    }
    void TearDown() override {
        delete ps;
        delete CModel::modelPtr;
        CRqGame::gameOptions = nullptr;
        CRqGame::splitScreen = 0;
        CRqGame::performance = PERFORMANCE_VERY_FAST;
        HalTest::TearDown();
    }

    // A dust-like quad template: size (4, 0, 2), white, no movement.
    static CQuadParticle quad(u32 flags, u32 duration, const rqVector3d& pos = rqVector3d(0, 0, 100)) {
        CQuadParticle q;
        q.type = QUAD_PARTICLE;
        q.flags = flags;
        q.duration = duration;
        q.pos = pos;
        q.vel = rqVector3d(0, 0, 0);
        q.color = CColorRGBA(255, 255, 255, 100);
        q.colorRate = CColorRateRGBA(0, 0, 0, 0);
        q.size = rqVector3d(4, 0, 2);
        q.expand = 0;
        q.directionVector = rqVector3d(0, 0, 0);
        return q;
    }
    // The first claimed quad of the first block.
    CQuadParticle* firstQuad() const { return &ps->block[0]->qParticle[0]; }
};
