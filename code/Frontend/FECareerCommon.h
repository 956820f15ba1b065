// What the career screens share: the career slot in play and the node alphas they show and hide with.
#pragma once
#include "Frontend/FEFrontend.h"
#include "util/viza/SM_SMngr.h"

// Entry cfc of CareerFile; slot 0 when cfc names none of the six.
inline CareerData& FE_Career() { return CareerFile[cfc >= 0 && cfc < kNumCareerSlots ? cfc : 0]; }

// Shown 255, dimmed 127, hidden 0; a missing node (null) is left out.
inline void FE_SetAlpha(_smdlhdr* n, u8 alpha) {
    if (n) n->Alpha = alpha;
}

// A handler that consumes its message and does nothing else.
inline s32 FE_Consume() {
    SM_AcknowledgeMsg();
    return 0;
}
