/*
 * Resolves a record's successor through the registered list and copies out its text, keeping both
 * within bounds even for damaged records.
 */
#include "Common/CreditNode.h"

CCredit** CCredit::_nodeArray = nullptr;
u32 CCredit::_numNodes = 0;

void CCredit::setRootArray(CCredit** nodes, u32 count) {
    _nodeArray = nodes;
    _numNodes = nodes ? count : 0;
}

CCredit* CCredit::getNextNode() {
    if (_nextNode < 0 || static_cast<u32>(_nextNode) >= _numNodes) return nullptr;
    return _nodeArray[_nextNode];
}

void CCredit::getString(char* buffer) const {
    u32 i = 0;
    for (; i + 1 < kTextBytes && _theString[i]; ++i) buffer[i] = _theString[i];
    buffer[i] = 0;
}
