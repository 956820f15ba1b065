// Views, view objects and the recycle bins: ids, the empty-slot message, ownership across split views.
#include "Audio/SoundObject.h"
#include "Audio/SoundView.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Bases/VIEW/3DView.h"
#include "base/x_stdio.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Capture = PrintCapture;

// A sound object that records what happens to it.
struct Probe : CSoundObject {
    // Static, so the tags can still be read after the probes themselves are deleted; SetUp clears
    // them because they carry over between tests.
    static inline std::vector<int> updated, deleted;
    int tag;
    Probe(int modelId, int t) : CSoundObject(modelId, 0), tag(t) {}
    ~Probe() override { deleted.push_back(tag); }
    CSoundReader* getCurrentSound(CModelObject*) override { return nullptr; }
    void update(CSoundView* view, f32 time) override {
        // Noted before the base update, which may take the object out of its view, as it does for
        // a model id of -1.
        updated.push_back(tag);
        CSoundObject::update(view, time);
    }
};

class Views : public ::testing::Test {
  protected:
    void SetUp() override { Probe::updated.clear(), Probe::deleted.clear(); }
    // A fixture member outlives the views that are locals of a test body, so it is still there
    // when they are destroyed.
    CPS2AudioMemoryManager amm;
};

TEST_F(Views, IdsAreConsecutiveAndSurviveRemoval) {
    CSoundView view(amm);
    Probe *a = new Probe(0, 0), *b = new Probe(0, 1), *c = new Probe(0, 2);
    EXPECT_EQ(view.insertObject(a), 0);
    EXPECT_EQ(view.insertObject(b), 1);
    // Removal empties the slot instead of closing the gap, so b keeps its id 1 as its index.
    view.removeObject(a);
    EXPECT_EQ(view._objects[0], nullptr);
    EXPECT_EQ(view._objects[1], b);
    EXPECT_EQ(view.insertObject(c), 2);  // a new id, the empty slot is not reused
    EXPECT_TRUE(Probe::deleted.empty()); // removal deletes nothing; the bin does at its end
}

TEST_F(Views, EmptySlotIsReportedAndSkipped) {
    Capture cap;
    CSoundView view(amm);
    for (int i = 0; i < 4; ++i) view.insertObject(new Probe(0, i));
    view.removeObject(view._objects[2]);
    view.update(0.0f);
    EXPECT_EQ(Probe::updated, (std::vector<int>{0, 1, 3}));
    EXPECT_NE(cap.text.find("object not found (object_id=2)\n"), std::string::npos);
    cap.text.clear();
    view.render();
    // rfind with position 0 matches only at the very start, so the message must be the first thing
    // render prints. The clear above keeps the update's copy of it out of the check.
    EXPECT_EQ(cap.text.rfind("object not found (object_id=2)\n", 0), 0u);
}

TEST_F(Views, RemovalOfAStrangerOrNullChangesNothing) {
    CSoundView view(amm);
    Probe* a = new Probe(0, 0);
    view.insertObject(a);
    // On the stack and never inserted, so no bin owns it and its own scope destroys it.
    Probe stranger(0, 9);
    view.removeObject(&stranger);
    view.removeObject(nullptr);
    EXPECT_EQ(view._objects, (std::vector<CViewObject<CSoundView>*>{a}));
}

TEST_F(Views, SelfRemovalInsideTheUpdateTouchesNoFreedObject) {
    Capture cap;
    {
        CSoundView view(amm);
        Probe* gone = new Probe(-1, 7); // its model object is gone: it takes itself out
        view.insertObject(gone);
        view.insertObject(new Probe(0, 8));
        view.update(0.0f);
        EXPECT_EQ(view._objects[0], nullptr);
        // The removal happens while the probe's own update is still running, so deleting it there
        // would pull the object from under its method. It stays alive in the bin until the view
        // goes.
        EXPECT_TRUE(Probe::deleted.empty());
        view.update(0.0f); // the empty slot is only reported
    }
    // Checked outside the inner scope, once the view and its bin are gone; the removed probe is
    // deleted too, in the order of insertion.
    EXPECT_EQ(Probe::deleted, (std::vector<int>{7, 8}));
}

TEST_F(Views, ObjectInBothSplitViewsIsDeletedOnce) {
    Capture cap;
    auto* first = new CSoundView(amm);
    auto* second = new CSoundView(amm);
    Probe* shared = new Probe(0, 1);
    first->insertObject(shared);
    second->insertObject(shared);
    first->insertObject(new Probe(0, 2));
    // Three insertions but two objects: the bin is shared by both views and lists an object once,
    // which is what prevents a double delete.
    EXPECT_EQ(CSoundView::_recycleBin->_objects.size(), 2u);
    first->removeObject(shared); // the other view still lists it
    // After this, first still lists probe 2, which no longer exists, so first may only be
    // destroyed, not updated or rendered.
    delete second;               // the first destroyed deletes the bin and every object
    EXPECT_EQ(CSoundView::_recycleBin, nullptr);
    EXPECT_EQ(Probe::deleted, (std::vector<int>{1, 2}));
    EXPECT_NE(cap.text.find("CRecyclBin Destructor\n"), std::string::npos);
    delete first; // frees only its list
    EXPECT_EQ(Probe::deleted.size(), 2u);
}

TEST(ThreeDViews, StripsOfTheFrame) {
    Capture cap;
    struct Case {
        u32 player, players;
        u16 y, h;
    } cases[] = {{0, 1, 0, 448}, {0, 2, 0, 224}, {1, 2, 224, 224}, {0, 0, 0, 448}};
    for (const Case& c : cases) {
        cap.text.clear();
        C3DView view(c.player, c.players);
        EXPECT_EQ(view._view3d.originY, c.y) << c.player << "/" << c.players;
        EXPECT_EQ(view._view3d.viewPortHeight, c.h);
        EXPECT_EQ(view._view3d.viewPortWidth, 640);
        EXPECT_EQ(view._view2d.originY, c.y);
        EXPECT_EQ(view._view2d.viewPortHeight, c.h);
        EXPECT_EQ(view._view3d.farPlane, 131072.0f);
        EXPECT_EQ(view.viewNum, static_cast<s32>(c.player));
        EXPECT_EQ(kvDisplayGetActiveView(), &view._view3d);
        EXPECT_NE(C3DView::_recycleBin, nullptr);
        // Compares two truth values: the message has to appear for 0 players and has to be absent
        // for the others.
        EXPECT_EQ(cap.text.find("no players") != std::string::npos, c.players == 0);
    }
    EXPECT_EQ(C3DView::_recycleBin, nullptr);
    // Each turn clears the text at its start, not its end, so what the last view's destructor
    // printed is still here after the loop.
    EXPECT_NE(cap.text.find("C3DView Destructor\n"), std::string::npos);
}

} // namespace
