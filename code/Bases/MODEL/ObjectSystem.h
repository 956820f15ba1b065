// An object made of sub-objects and the connections between them (the particle system is one).
#pragma once
#include "Bases/MODEL/ModelObject.h"

#include <vector>

class CObjectConnection : public CDynamicObject {
  public:
    CObjectConnection();
    void doAction(const CPacket&, float) override {}

    CDynamicObject* connectedChildren[2];
    rqVector3d connectionPoints[2];
};

class CObjectSystem : public CDynamicObject {
  public:
    CObjectSystem() {}
    ~CObjectSystem() override {} // frees both lists, not the objects they name
    virtual void Update(float) {}

    std::vector<CModelObject*> objects;
    std::vector<CObjectConnection> connections;
};
