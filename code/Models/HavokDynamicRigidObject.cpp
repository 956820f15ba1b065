/*
 * Wraps one movable rigid body built from a description's first collision hull. updateModelWorld
 * hands it to the toolkit, update then copies its pose to the model and pins it after a long
 * enough slow spell, and the destructor takes it out again before deleting it.
 */
#include "Models/HavokDynamicRigidObject.h"

#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "base/x_printf.h"
#include "world/WorldView.h"

CHavokDynamicRigidObject::CHavokDynamicRigidObject(int descId) : HavokRigidObject(descId) {
    CModel::getModelPtr();
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descId);
    auto* body = new Havok::RigidBody;
    // The body is created in every case, so a missing record or hull still leaves rigidBody set.
    if (!desc || !desc->typeInfo) {
        x_printf("HavokDynamicRigidObject: description %d has no type record, the body is empty\n", descId);
    } else if (!desc->collisionIdList.empty()) {
        const s32 hullId = static_cast<s32>(desc->collisionIdList[0]);
        collide = CResourceStorage<CHavokCollide>::instance.get(hullId);
        const _Info* info = desc->typeInfo;
        if (collide)
            collide->addCollisionToRigidBody(body, info->massInKg, info->elasticity, info->friction);
        else
            x_printf("HavokDynamicRigidObject: hull %d of description %d does not exist\n", hullId, descId);
    }
    body->setPinned(false);
    for (Havok::Primitive* p : body->getCollidableList()) p->m_collisionGroups = 8;
    setRigidBody(body);
    body->m_userInfo = static_cast<CDynamicObject*>(this);
}

CHavokDynamicRigidObject::~CHavokDynamicRigidObject() {
    if (!rigidBody) return;
    if (CModel* model = CModel::modelPtr) model->havokToolkit->removeRigidBody(rigidBody);
    rigidBody->m_userInfo = nullptr;
    delete rigidBody;
    rigidBody = nullptr;
}

void CHavokDynamicRigidObject::update(float) {
    activeTime -= 1;
    if (rigidBody) {
        if (rigidBody->m_linearVelocity.length() > 1.0f) activeTime = 60;
        // The test is for exactly 0, so pinning is tried once per rest: the count goes on below
        // zero until a speed above 1 puts it back to 60. A body that stays slow from the start is
        // pinned on the 60th update.
        if (activeTime == 0 && !rigidBody->isPinned()) rigidBody->setPinned(true);
    }
    updateModelObjectFromHavok();
}

void CHavokDynamicRigidObject::updateModelWorld() {
    if (!rigidBody) return;
    // The origin is provisional; the model's pose is written to the body right after it.
    CModel::getModelPtr()->havokToolkit->addRigidBody(rigidBody, Havok::Vector3(0, 0, 0),
                                                      Havok::Quaternion::identity());
    updateHavokFromModelObject();
}
