// The credits list the credits screen rolls: the master pack's credits sub-file (a count N, 12 unused
// bytes, N CCredit records), indexed in place. The list is checked once when it is made: a count past
// the sub-file is cut to the records it holds, and successors outside the list, font types without a
// font and texts without a terminator are reported (the records' users stay inside the list, draw those
// lines in the main font and cut their texts at 49 characters).
#pragma once
#include "Common/CreditNode.h"
#include "base/x_types.h"

class CCreditMgr {
  public:
    // Destroys the previous manager and makes one over the size bytes at data; stores it in theCreditMgr.
    static CCreditMgr* initialize(void* data, s32 size);

    CCreditMgr(void* data, s32 size);
    ~CCreditMgr();
    CCreditMgr(const CCreditMgr&) = delete;
    CCreditMgr& operator=(const CCreditMgr&) = delete;

    CCredit* current() { return _curNode; } // null for an empty list
    void reset();
    // Moves to the current record's successor: 1, or 0 (staying) at the end of the chain.
    s32 next();
    CCredit* operator[](u32 i); // null when i >= N
    u32 count() const { return _numCreditNodes; }

    CCredit** _creditTreeRoot; // N record pointers; null for an empty list
    CCredit* _curNode;
    u32 _numCreditNodes;

    static CCreditMgr* theCreditMgr;
};
