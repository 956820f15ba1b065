// A fresh running model per test, with the race statics it reads back at their start values.
#pragma once
#include "Bases/MODEL/model.h"
#include "Common/timer.h"
#include "PauseObj.h"
#include "RqGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ModelTest : public ::testing::Test {
  protected:
    CModel* model = nullptr;

    void SetUp() override {
        CPauseObj::pauseSwitch = 0;
        CPauseObj::pauseDraw = 1;
        CPauseObj::selfPauseObject = nullptr;
        CRqGame::view = nullptr;
        model = CModel::getModelPtr();
        ASSERT_NE(model, nullptr);
        model->updateCount = 0;
        model->updatesPerFrame = 2;
    }
    void TearDown() override {
        delete model;
        delete CTimer::timerPtr;
        CPauseObj::pauseSwitch = 0;
        CPauseObj::selfPauseObject = nullptr;
    }
    s32 add(CModelObject* o) {
        model->objects.push_back(o);
        return static_cast<s32>(model->objects.size()) - 1;
    }
    // One frame of two sub-steps from time t.
    void frame(float& t) {
        model->updateCount = 0;
        for (int i = 0; i < 2; ++i) {
            model->update(t);
            t += 0.02f;
        }
    }
};
