// A fixed world object: one pinned body built from its description's collision hull.
#pragma once
#include "Models/HavokRigidObject.h"

class CHavokCollide;

class CHavokStaticRigidObject : public HavokRigidObject {
  public:
    // An object without a hull (the complex object's base).
    CHavokStaticRigidObject();
    // Group word 2 (fixed objects).
    explicit CHavokStaticRigidObject(int descId);
    // collideMask: the primitives' group word (a bike's static group g as the word 1 << (g - 1): that
    // bike only). Type records of objType 29 and 5 impose their own word.
    CHavokStaticRigidObject(int descId, unsigned int collideMask);
    // The body leaves the kit world and the solver (unless cleanup did it), then goes.
    ~CHavokStaticRigidObject() override;
    void update(float) override {} // a fixed body never moves
    // The model removes the object: body 0 leaves the kit world and the solver; it is kept.
    void cleanup() override;
    void doAction(const CPacket&, float) override {}
    void phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) override {}
    // Bodies into the toolkit and the intersection solver, then placed at the model pose.
    void updateModelWorld() override;

    CHavokCollide* collide = nullptr; // the hull it was built from, null without one

  protected:
    // Body 0 leaves the toolkit and the solver and loses its owner link.
    void leaveWorld();
    // Every primitive of body gets the group word.
    static void setGroups(Havok::RigidBody* body, unsigned int word);

  private:
    void build(int descId, unsigned int word);
};
