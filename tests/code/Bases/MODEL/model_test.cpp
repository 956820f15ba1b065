/*
 * Drives the model's sub-step loop with objects that log what happens to them, and reads the log
 * to see who ran and in which order. Objects are put straight into the model's list, and their
 * index there is the id that packets and views use. The tests cover update limits, packet
 * delivery, the pause rules, removal and destruction, and the collision groups set up in the kit.
 * The pause switches and the view pointer are statics that the fixture puts back before each test.
 */
#include "model_fixture.h"

#include "Bases/MODEL/ObjectSystem.h"
#include "Bases/VIEW/3DView.h"

namespace {

// Shared by the logging classes below. Deleting the model at the end of a test still writes to it,
// so it is emptied at the start of the next one.
std::vector<std::string> g_log;

// Logs its updates, packets, clean-ups and destruction under its name.
class Probe : public CDynamicObject {
  public:
    explicit Probe(std::string n, int maxUp = 100) : name(std::move(n)) { maxUpdates = maxUp; }
    ~Probe() override { g_log.push_back("~" + name); }
    // The callback runs after the log entry, so a change it makes to the pause state can affect
    // just the objects that follow.
    void update(float) override {
        ++updates;
        lastFlags.push_back(CModel::modelPtr->lastUpdateThisFrame);
        g_log.push_back(name);
        if (onUpdate) onUpdate();
    }
    void cleanup() override { g_log.push_back("cleanup " + name); }
    void doAction(const CPacket& p, float) override { actions.push_back(p._action); }

    std::string name;
    int updates = 0;
    std::vector<s32> lastFlags;
    std::vector<s32> actions;
    // A plain function pointer, so a test can pass a lambda only if it captures nothing.
    void (*onUpdate)() = nullptr;
};

// Takes no packets.
class Plain : public CModelObject {
  public:
    void update(float) override { g_log.push_back("plain"); }
};

class Model : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_log.clear();
    }
};

// The limit counts sub-steps per frame and is capped by the frame's two: 0 keeps an object still,
// 100 means both. Over three frames the counts are 0, 3, 6 and 6.
TEST_F(Model, MaxUpdatesChoosesTheSubStepsOfAFrame) {
    const struct { int maxUpdates, perFrame; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {100, 2}};
    std::vector<Probe*> probes;
    for (const auto& c : cases) {
        probes.push_back(new Probe("p", c.maxUpdates));
        add(probes.back());
    }
    float t = 0.02f;
    for (int f = 0; f < 3; ++f) frame(t);
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(probes[i]->updates, 3 * cases[i].perFrame) << cases[i].maxUpdates;
    // The one-update object runs in the last sub-step, when the flag is up.
    EXPECT_EQ(probes[1]->lastFlags, (std::vector<s32>{1, 1, 1}));
    // The flag is down in the first sub-step of a frame and up in the second.
    EXPECT_EQ(probes[3]->lastFlags, (std::vector<s32>{0, 1, 0, 1, 0, 1}));
}

TEST_F(Model, UnpausedSubStepStepsTheKitToTheTimeAndMakesTheTimer) {
    EXPECT_EQ(CTimer::timerPtr, nullptr);
    model->update(0.02f);
    EXPECT_NE(CTimer::timerPtr, nullptr);
    EXPECT_FLOAT_EQ(model->havokWorld->getCurrentTime(), 0.02f);
    // The argument is the time to reach, not a step to add: after 0.02 and 0.04 the kit stands at
    // 0.04, not 0.06.
    model->update(0.04f);
    EXPECT_FLOAT_EQ(model->havokWorld->getCurrentTime(), 0.04f);
}

TEST_F(Model, PacketsReachTheirTargetsInListOrderAndOthersAreDropped) {
    auto* a = new Probe("a");
    auto* b = new Probe("b");
    // The ids are 0 for a, 1 for the plain object, 2 for b and 3 for an empty slot.
    const s32 ida = add(a), idPlain = add(new Plain), idb = add(b), idEmpty = add(nullptr);
    unsigned char parms[10] = {};
    std::vector<CPacket> packets = {
        CPacket(ida, PKT_ACTION, 1, parms),     CPacket(idb, PKT_ACTION, 2, parms),
        CPacket(ida, PKT_ACTION, 3, parms),     CPacket(ida, PKT_ACK, 4, parms),
        CPacket(ida, PKT_NACK, 5, parms),       CPacket(ida, PKT_UPDATE, 6, parms),
        CPacket(ida, PKT_INVALID, 7, parms),    CPacket(idPlain, PKT_ACTION, 8, parms),
        CPacket(idEmpty, PKT_ACTION, 9, parms), CPacket(99, PKT_ACTION, 10, parms),
        CPacket(-1, PKT_ACTION, 11, parms),
    };
    // Only action packets for an object that takes them get through. The other kinds, the null
    // slot, the index past the end and -1 are passed over, and the caller's list is left as it
    // was.
    model->processPackets(packets, 0);
    EXPECT_EQ(a->actions, (std::vector<s32>{1, 3}));
    EXPECT_EQ(b->actions, (std::vector<s32>{2}));
    EXPECT_EQ(packets.size(), 11u);
}

TEST_F(Model, PausedOnlyThePauseObjectRunsAndTheKitStandsStill) {
    auto* a = new Probe("a");
    auto* pause = new Probe("pause");
    add(a);
    add(pause);
    // One unpaused sub-step first, so the kit's clock has a value, 0.02, that it can be seen to
    // keep.
    model->update(0.02f);
    CPauseObj::pauseSwitch = 1;
    CPauseObj::selfPauseObject = pause;
    g_log.clear();
    model->update(0.04f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pause"}));
    EXPECT_FLOAT_EQ(model->havokWorld->getCurrentTime(), 0.02f);
}

// The camera stands after the pause object in the list and is limited to one update, which
// unpaused would wait for the last sub-step. Here it is updated in the first sub-step and ahead of
// the pause object.
TEST_F(Model, PausedWithPauseDrawZeroTheFirstScreensCameraComesFirst) {
    auto* pause = new Probe("pause");
    auto* camera = new Probe("camera", 1);
    add(pause);
    const s32 camId = add(camera);
    C3DView view(0, 1);
    view._cameraID = camId;
    C3DView* views[1] = {&view};
    CRqGame::view = views;
    CPauseObj::pauseSwitch = 1;
    CPauseObj::selfPauseObject = pause;
    CPauseObj::pauseDraw = 0;
    model->update(0.02f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"camera", "pause"}));
    g_log.clear();
    CPauseObj::pauseDraw = 1;
    model->update(0.04f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pause"}));
    // The pointer must not outlive the local array it points to.
    CRqGame::view = nullptr;
}

// The pause switch is looked at for each object during the pass, not once before it. The object
// ahead of the pause object has been skipped by then and is not made up for.
TEST_F(Model, AnUnpauseMidPassAppliesToTheObjectsAfterIt) {
    auto* before = new Probe("before");
    auto* pause = new Probe("pause");
    auto* after = new Probe("after");
    add(before);
    add(pause);
    add(after);
    pause->onUpdate = [] { CPauseObj::pauseSwitch = 0; };
    CPauseObj::pauseSwitch = 1;
    CPauseObj::selfPauseObject = pause;
    model->update(0.02f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pause", "after"}));
}

// Slots are set to null rather than erased, because erasing would shift the ids of the objects
// behind them. An object in two slots gets two clean-ups.
TEST_F(Model, RemovalEmptiesEverySlotAndCleansUpForEach) {
    auto* twice = new Probe("twice");
    auto* other = new Probe("other");
    add(twice);
    add(other);
    add(twice);
    model->removeObject(twice);
    EXPECT_EQ(g_log, (std::vector<std::string>{"cleanup twice", "cleanup twice"}));
    EXPECT_EQ(model->objects[0], nullptr);
    EXPECT_EQ(model->objects[1], other);
    EXPECT_EQ(model->objects[2], nullptr);
    g_log.clear();
    Probe stranger("stranger");
    model->removeObject(&stranger);
    // Slots 0 and 2 hold null by now, so a plain search for the argument would match them; null
    // has to be turned away.
    model->removeObject(nullptr);
    EXPECT_TRUE(g_log.empty());
    delete twice; // the caller owns a removed object
}

// An object registered twice must be deleted once, or its memory would be freed again. A removed
// one is no longer the model's, so the test deletes it.
TEST_F(Model, DestructionDeletesWhatIsRegisteredOnceAndNotWhatWasRemoved) {
    auto* kept = new Probe("kept");
    auto* removed = new Probe("removed");
    auto* twice = new Probe("twice");
    add(kept);
    add(removed);
    add(twice);
    add(twice);
    model->removeObject(removed);
    g_log.clear();
    delete model;
    model = nullptr;
    EXPECT_EQ(g_log, (std::vector<std::string>{"~kept", "~twice"}));
    EXPECT_EQ(CModel::modelPtr, nullptr);
    delete removed;
    // The next race makes a fresh model.
    model = CModel::getModelPtr();
    EXPECT_TRUE(model->objects.empty());
}

// Pairs missing from the exceptions stay enabled, such as 3 with 3 or 7 with 24. Groups 2 and 6 do
// not collide with themselves, while group 1 does.
TEST_F(Model, GroupPairsAsTheRaceNeedsThemOthersCollide) {
    Havok::CollisionDetector* cd = model->havokToolkit->getDefaultCollisionDetector();
    ASSERT_EQ(model->havokToolkit->getDefaultSubspace()->getCollisionDetector(), cd);
    const struct {
        int a, b;
        bool on;
    } pairs[] = {{1, 2, false}, {1, 6, false}, {6, 6, false}, {2, 2, false}, {4, 1, true},
                 {4, 2, true},  {4, 4, true},  {5, 1, false}, {5, 2, false}, {5, 4, true},
                 {5, 5, true},  {3, 3, true},  {7, 24, true}, {1, 1, true}};
    for (const auto& p : pairs) EXPECT_EQ(cd->isCollisionEnabled(p.a, p.b), p.on) << p.a << "," << p.b;
    // Positive because y points down.
    EXPECT_FLOAT_EQ(model->havokToolkit->getDefaultSubspace()->getGravity().y, 15.1074f);
}

TEST_F(Model, ObjectDefaults) {
    CModelObject o;
    EXPECT_EQ(o.descriptionId, -1);
    EXPECT_EQ(o.maxUpdates, 100);
    EXPECT_EQ(o.qOrientation.S, 1.0f);
    EXPECT_EQ(o.getBounds(), nullptr);
    CBoundingModelObject bm(-1); // no description: bounds left as they are
    // The box is returned even while it is not valid, so a non-null answer does not mean there are
    // bounds to use; bboxValid tells that.
    EXPECT_EQ(bm.getBounds(), &bm.bBox);
    EXPECT_EQ(bm.bBox.bboxValid, 0);
    EXPECT_EQ(bm.setBoundingBox(-1), nullptr);
    CObjectSystem* sys = nullptr;
    (void)sys;
    CObjectConnection c;
    EXPECT_EQ(c.connectedChildren[0], nullptr);
    EXPECT_EQ(c.linearVelocity.x, 0.0f);
}

} // namespace
