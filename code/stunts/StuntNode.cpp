/*
 * Answers questions about one tree node for a given stunt type and follows its edges by looking up
 * link indices in the shared node array. That array has to be set before any edge is followed, and
 * the links are used unchecked, relying on the range check made when the tree was loaded.
 */
#include "stunts/StuntNode.h"

#include "base/x_debug.h"

CStuntNode** CStuntNode::_nodeArray = nullptr;

namespace {
inline bool validType(stuntType type) { return type >= 0 && type < STUNT_NUM_STUNT_TYPES; }
inline bool validDir(stuntDir dir) { return dir >= 0 && dir < DIR_NUM_DIRS; }
} // namespace

bool CStuntNode::isLeaf(stuntType type) const {
    X_ASSERT(type >= 0 && type < STUNT_NUM_STUNT_TYPES);
    if (!validType(type)) return false;
    // An edge masked off for this type does not count, so a node can be a leaf for one type and
    // not another: mask 5 serves types 0 and 2 only.
    for (const _dirPtr& e : _adjNodes)
        if (e._link != -1 && (e._mask & (1u << type))) return false;
    return true;
}

stuntName CStuntNode::getStunt(stuntType type) const {
    X_ASSERT(type >= 0 && type < STUNT_NUM_STUNT_TYPES);
    if (!validType(type)) return STUNT_INVALID;
    return static_cast<stuntName>(_stunts[type]);
}

s32 CStuntNode::isReversed(stuntType type) const {
    X_ASSERT(type >= 0 && type < STUNT_NUM_STUNT_TYPES);
    if (!validType(type)) return 0;
    return _stuntReversed[type];
}

CStuntNode* CStuntNode::getNextNode(stuntDir dir, stuntType type) const {
    X_ASSERT(dir >= 0 && dir < DIR_NUM_DIRS);
    // clang-format off
    X_ASSERT(type >=0 && type < STUNT_NUM_STUNT_TYPES);
    // clang-format on
    if (!validDir(dir) || !validType(type)) return nullptr;
    const _dirPtr& e = _adjNodes[dir];
    if (e._link == -1 || !(e._mask & (1u << type))) return nullptr;
    return _nodeArray[e._link];
}

CStuntNode* CStuntNode::exploreNextNode(stuntDir dir) const {
    X_ASSERT(dir >= 0 && dir < DIR_NUM_DIRS);
    if (!validDir(dir)) return nullptr;
    // The mask is ignored here, just as checkDepth ignores it, so its limits hold for a search
    // through this method.
    const s32 link = _adjNodes[dir]._link;
    return link == -1 ? nullptr : _nodeArray[link];
}
