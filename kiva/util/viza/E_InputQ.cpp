#include "util/viza/E_InputQ.h"

namespace {
_input_event Queue[INPUTQ_SIZE];
s32 Head = 0;  // next write slot
s32 Tail = 0;  // next read slot
s32 Count = 0; // events queued
} // namespace

void INPUTQ_InitModule() { Head = Tail = Count = 0; }

void INPUTQ_KillModule() {}

void INPUTQ_EnQueue(const _input_event* ev) {
    if (Count >= INPUTQ_SIZE) return;
    // Insertion in stamp order from the write slot back towards the read slot; an equal stamp stays
    // behind the queued one. Within a poll stamps only grow, so nothing moves.
    s32 slot = Head;
    for (s32 n = 0; n < Count; ++n) {
        const s32 prev = (slot + INPUTQ_SIZE - 1) % INPUTQ_SIZE;
        if (Queue[prev].Timestamp <= ev->Timestamp) break;
        Queue[slot] = Queue[prev];
        slot = prev;
    }
    Queue[slot] = *ev;
    Head = (Head + 1) % INPUTQ_SIZE;
    ++Count;
}

s32 INPUTQ_DeQueue(_input_event* ev) {
    if (Count == 0) return 0;
    *ev = Queue[Tail];
    Tail = (Tail + 1) % INPUTQ_SIZE;
    --Count;
    return 1;
}
