// The model: the race's simulation. It owns the physics kit's toolkit and world, keeps every simulated
// object in one list whose index is the object's id, hands input packets to their targets, steps the
// kit and then updates the objects once per physics sub-step (0.02 s, two a frame), and forwards the
// kit's collision events to both colliding objects.
//
// Collision groups (numbered 1..32) set on the kit's detector: (1,2) (1,6) (6,6) (2,2) (5,1) (5,2)
// off; (4,1) (4,2) (4,4) (5,4) (5,5) on. Every other pair keeps the kit's default, which is enabled:
// the kit's table starts with all pairs colliding (a primitive's group word of 0 still collides with
// nothing). Events whose either side is in group 1 reach no object.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "Network/packet.h"
#include "base/x_types.h"
#include "platform/physics/havok.h"

#include <vector>

class CModel {
  public:
    CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // The running model, made on first use.
    static CModel* getModelPtr();
    // A new model, not stored (null when the heap is exhausted).
    static CModel* newModelPtr();

    // Each PKT_ACTION packet in list order to processActionPacket; other kinds are skipped.
    void processPackets(std::vector<CPacket>& packets, float currentTime);
    // The target slot's doAction; an empty slot, an id outside the list or an object that takes no
    // packets drops it.
    virtual void processActionPacket(const CPacket& pkt, float currentTime);
    // Deletes the objects still registered (not those removed), the event filter and the toolkit.
    virtual ~CModel();
    // One sub-step at absolute race time _time (seconds).
    void update(float _time);
    // cleanup() and an empty slot for every slot holding obj; obj is not deleted (the caller owns it).
    void removeObject(CModelObject* obj);

    // Called only by the two callback proxies, during the kit's step.
    void onCollide(Havok::Event& e);
    void onPhantomCollide(Havok::Event& e);

    std::vector<CModelObject*> objects; // index = id; null = removed
    Havok::World* havokWorld;           // the toolkit's default world
    Havok::Toolkit* havokToolkit;       // owned
    s32 worldId;                        // id of the world model
    s32 updateCount;                    // sub-steps done this frame; the race zeroes it each frame
    s32 updatesPerFrame;                // the race sets 2
    s32 lastUpdateThisFrame;            // 1 during the frame's last sub-step

    static CModel* modelPtr;

  private:
    Havok::CollisionEventFilter* eventFilter = nullptr; // the resolver's event pipe, owned
};
