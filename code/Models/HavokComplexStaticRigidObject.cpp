/*
 * Builds a fixed body for each geometry piece of the description's first collision hull and keeps
 * them in rigidBodyList, which owns them. The constructor fills the list first, then pins the
 * bodies, sets their group and links them back to the object. The destructor undoes this and
 * allows for the model being gone by then.
 */
#include "Models/HavokComplexStaticRigidObject.h"

#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Intersection.h"
#include "base/x_printf.h"
#include "world/WorldView.h"

CHavokComplexStaticRigidObject::CHavokComplexStaticRigidObject(int descId) {
    CModel::getModelPtr();
    descriptionId = descId;
    setBoundingBox(descId);
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descId);
    // A missing description or hull, or an empty id list, leaves an object with a body count of 0.
    if (!desc) {
        x_printf("HavokComplexStaticRigidObject: description %d does not exist, no bodies\n", descId);
        return;
    }
    if (desc->collisionIdList.empty()) return;
    collide = CResourceStorage<CHavokCollide>::instance.get(static_cast<s32>(desc->collisionIdList[0]));
    if (!collide) {
        x_printf("HavokComplexStaticRigidObject: hull %d does not exist, no bodies\n",
                 static_cast<s32>(desc->collisionIdList[0]));
        return;
    }
    const _Info* info = desc->typeInfo;
    for (size_t i = 0; i < collide->geometry.size(); ++i) {
        auto* body = new Havok::RigidBody;
        // Inside the constructor this call reaches this class's own override, which appends, so
        // entry i of the list belongs to piece i.
        setRigidBody(body);
        if (info)
            collide->addSingleCollisionToRigidBody(static_cast<s32>(i), body, info->massInKg,
                                                   info->elasticity, info->friction);
        else
            collide->addSingleCollisionToRigidBody(static_cast<s32>(i), body, 100.0f, 0.25f, 1.0f);
    }
    for (Havok::RigidBody* b : rigidBodyList) {
        b->setPinned(true);
        b->setFixed();
        setGroups(b, 2);
        b->m_userInfo = static_cast<CDynamicObject*>(this);
    }
}

CHavokComplexStaticRigidObject::~CHavokComplexStaticRigidObject() {
    CModel* model = CModel::modelPtr;
    for (Havok::RigidBody* b : rigidBodyList) {
        b->m_userInfo = nullptr;
        // The toolkit has to let go of the body before the delete, or it would keep a dangling
        // pointer.
        if (model) model->havokToolkit->removeRigidBody(b);
        delete b; // leaves the intersection solver on its way
    }
    rigidBodyList.clear();
}

Havok::RigidBody* CHavokComplexStaticRigidObject::getRigidBody(int index) {
    if (index < 0 || static_cast<size_t>(index) >= rigidBodyList.size()) return nullptr;
    return rigidBodyList[index];
}
