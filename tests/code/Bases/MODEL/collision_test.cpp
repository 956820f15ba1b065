// Collision forwarding on a real kit world: bodies register interest on the model's event filter, as
// the physics objects do, and carry their object in the user-info pointer.
#include "model_fixture.h"

#include "tests/support/physics_scene.h"

namespace {

struct Hit {
    std::string who, other;
};
std::vector<Hit> g_hits;

class Body : public CDynamicObject {
  public:
    explicit Body(std::string n) : name(std::move(n)) {}
    void doAction(const CPacket&, float) override {}
    void collisionHandler(CModelObject* other, const Havok::CollisionEvent&) override {
        g_hits.push_back({name, other ? static_cast<Body*>(other)->name : "null"});
    }
    std::string name;
};

class Collisions : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_hits.clear();
    }
    Havok::RigidBody* body(Body* owner, float y, bool fixed, uint32_t groups) {
        Havok::RigidBody* b = scene::makeBox(fixed ? 5.0f : 0.5f, 0.5f, fixed ? 5.0f : 0.5f, 10.0f, groups);
        if (fixed) b->setFixed();
        b->m_userInfo = owner;
        if (owner) add(owner);
        model->havokToolkit->addRigidBody(b, Havok::Vector3(0, y, 0), Havok::Quaternion());
        auto* filter = static_cast<Havok::CollisionEventFilter*>(
            model->havokToolkit->getDefaultSubspace()->getResolver()->getEventPipe());
        for (Havok::Primitive* p : b->getCollidableList())
            filter->registerInterest(p, nullptr, 0.0f, 0.0f, Havok::CollisionEvent::defaultID);
        return b;
    }
    void run(int subSteps) {
        float t = 0.02f;
        for (int i = 0; i < subSteps; ++i, t += 0.02f) model->update(t);
    }
};

// y points down: the ground lies at y 2, the falling box above it at y 0.
TEST_F(Collisions, ABodyLandingOnOneWithoutAnObjectGetsNullAsTheOther) {
    body(nullptr, 2.0f, true, 1u << 2);
    body(new Body("falling"), 0.0f, false, 1u << 2);
    run(50);
    ASSERT_FALSE(g_hits.empty());
    EXPECT_EQ(g_hits[0].who, "falling");
    EXPECT_EQ(g_hits[0].other, "null");
}

TEST_F(Collisions, TwoModelBodiesReachAThenB) {
    body(new Body("ground"), 2.0f, true, 1u << 2);
    body(new Body("falling"), 0.0f, false, 1u << 2);
    run(50);
    ASSERT_GE(g_hits.size(), 2u);
    EXPECT_EQ(g_hits[0].who, "ground"); // made first: the event's A
    EXPECT_EQ(g_hits[0].other, "falling");
    EXPECT_EQ(g_hits[1].who, "falling");
    EXPECT_EQ(g_hits[1].other, "ground");
}

TEST_F(Collisions, ABodyInGroupOneReachesNobody) {
    Havok::RigidBody* ground = body(new Body("ground"), 2.0f, true, 1u << 2);
    Havok::RigidBody* falling = body(new Body("falling"), 0.0f, false, 1u | (1u << 2));
    run(50);
    EXPECT_TRUE(g_hits.empty());
    EXPECT_LT(falling->m_position.y, ground->m_position.y - 0.9f); // it did land on the ground
}

} // namespace
