// A fixed object of one fixed body per collision piece (the freestyle arena).
#pragma once
#include "Models/HavokStaticRigidObject.h"

#include <vector>

class CHavokComplexStaticRigidObject : public CHavokStaticRigidObject {
  public:
    explicit CHavokComplexStaticRigidObject(int descId);
    // Every body loses its owner link, leaves the toolkit and goes.
    ~CHavokComplexStaticRigidObject() override;
    void setRigidBody(Havok::RigidBody* body) override { rigidBodyList.push_back(body); }
    // The list's entry; null outside it.
    Havok::RigidBody* getRigidBody(int index) override;
    int getRigidBodyCount() override { return static_cast<int>(rigidBodyList.size()); }

    std::vector<Havok::RigidBody*> rigidBodyList; // owned
};
