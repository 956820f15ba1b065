/*
 * Follows a node's link for one button through the shared pointer array, which must be registered
 * first.
 */
#include "Cheats/CheatNode.h"

#include "base/x_debug.h"

CCheatNode** CCheatNode::_nodeArray = nullptr;

CCheatNode* CCheatNode::getNextNode(CheatButton dir) const {
    X_ASSERT(dir >= 0 && dir < NUM_CHEAT_BTN);
    if (dir < 0 || dir >= NUM_CHEAT_BTN) return nullptr;
    const s32 next = _adjNodes[dir];
    return next == -1 ? nullptr : _nodeArray[next];
}
