// The paused race's camera update when the first screen's camera id names no camera: a console line,
// nothing updated.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/Util.h"
#include "RqGame.h"
#include "tests/support/hal_fixture.h"

#include <string>

namespace {

// A camera that counts its updates.
struct CountingCamera : CCamera {
    // Counts calls only and does not call CCamera::update, so the test sees whether the camera was
    // reached, not what it did.
    void update(float) override { ++updates; }
    int updates = 0;
};

TEST_F(HalTest, UpdateCameraWithoutACameraAtTheViewsIdSaysSo) {
    C3DView* view = nullptr;
    consoleOf([&] { view = new C3DView(0, 1); });
    C3DView* views[1] = {view};
    // Points at a local array, so it is set back to null before the test returns.
    CRqGame::view = views;
    CModel* model = CModel::getModelPtr();
    auto* camera = new CountingCamera;
    model->objects.push_back(camera);
    model->objects.push_back(nullptr);
    // Index 0 holds the camera and index 1 a null entry, so the ids cover a hit, below the range,
    // an empty slot, one past the end and far past it.
    const struct {
        s32 id;
        int updates;
    } cases[] = {{0, 1}, {-1, 0}, {1, 0}, {2, 0}, {1000, 0}};
    for (const auto& c : cases) {
        camera->updates = 0;
        view->_cameraID = c.id;
        const std::string said = consoleOf([] { CUtil::UpdateCamera(0.02f); });
        EXPECT_EQ(camera->updates, c.updates) << "id " << c.id;
        const bool reported =
            said.find("no camera (object_id=" + std::to_string(c.id) + ")") != std::string::npos;
        EXPECT_EQ(reported, c.updates == 0) << "id " << c.id << ": " << said;
    }
    // The null entry comes off first, so the model is deleted without it in its list.
    model->objects.pop_back();
    delete CModel::modelPtr;
    CRqGame::view = nullptr;
    consoleOf([&] { delete view; });
}

} // namespace
