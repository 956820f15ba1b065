/*
 * Builds one pinned body from a description's first hull, enters it into the toolkit and the
 * intersection solver, and takes it out of both again. Construction only makes the body;
 * updateModelWorld enters it later. The body's owner link doubles as the mark that it has not left
 * yet: leaveWorld clears it and the destructor reads it, so cleanup followed by destruction
 * removes the body once.
 */
#include "Models/HavokStaticRigidObject.h"

#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Intersection.h"
#include "base/x_printf.h"
#include "world/WorldView.h"

CHavokStaticRigidObject::CHavokStaticRigidObject() {}

CHavokStaticRigidObject::CHavokStaticRigidObject(int descId) : HavokRigidObject(descId) { build(descId, 2); }

CHavokStaticRigidObject::CHavokStaticRigidObject(int descId, unsigned int collideMask)
    : HavokRigidObject(descId) {
    build(descId, collideMask);
}

void CHavokStaticRigidObject::build(int descId, unsigned int word) {
    CModel::getModelPtr();
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (!desc) x_printf("HavokStaticRigidObject: description %d does not exist, the body is empty\n", descId);
    auto* body = new Havok::RigidBody;
    if (desc && !desc->collisionIdList.empty()) {
        const s32 hullId = static_cast<s32>(desc->collisionIdList[0]);
        collide = CResourceStorage<CHavokCollide>::instance.get(hullId);
        if (!collide) {
            x_printf("HavokStaticRigidObject: hull %d of description %d does not exist\n", hullId, descId);
        } else if (const _Info* info = desc->typeInfo) {
            collide->addCollisionToRigidBody(body, info->massInKg, info->elasticity, info->friction);
            // The type record's word beats the one passed in, but only when the hull exists;
            // 4194304 is 1 << 22.
            if (info->objType == 29) word = 4;
            if (info->objType == 5) word = 4194304;
        } else {
            collide->addCollisionToRigidBody(body, 100.0f, 0.25f, 1.0f);
        }
    }
    body->setPinned(true);
    // The word reaches only primitives already on the body, so the hull has to be added first.
    setGroups(body, word);
    setRigidBody(body);
    // Stored as a CDynamicObject*: a void pointer has to be cast back to the very type it came
    // from.
    body->m_userInfo = static_cast<CDynamicObject*>(this);
}

void CHavokStaticRigidObject::setGroups(Havok::RigidBody* body, unsigned int word) {
    for (Havok::Primitive* p : body->getCollidableList()) p->m_collisionGroups = word;
}

void CHavokStaticRigidObject::leaveWorld() {
    Havok::RigidBody* body = getRigidBody(0);
    if (!body) return;
    body->m_userInfo = nullptr;
    if (CModel* model = CModel::modelPtr) model->havokToolkit->removeRigidBody(body);
    Havok::IntersectionSolver& solver = getIntersectionPtr()->m_raycaster;
    if (solver.containsRigidBody(body)) solver.removeRigidBody(body);
}

CHavokStaticRigidObject::~CHavokStaticRigidObject() {
    Havok::RigidBody* body = rigidBody;
    if (!body) return;
    if (body->m_userInfo) leaveWorld();
    delete body;
    rigidBody = nullptr;
}

void CHavokStaticRigidObject::cleanup() { leaveWorld(); }

void CHavokStaticRigidObject::updateModelWorld() {
    Havok::Toolkit* tk = CModel::getModelPtr()->havokToolkit;
    Havok::IntersectionSolver& solver = getIntersectionPtr()->m_raycaster;
    for (int i = 0, n = getRigidBodyCount(); i < n; ++i) {
        Havok::RigidBody* b = getRigidBody(i);
        if (!b) continue;
        // Each body enters at the origin, unturned; the call after the loop gives it the real
        // pose.
        tk->addRigidBody(b, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());
        solver.addRigidBody(b);
    }
    updateHavokFromModelObject();
}
