// The career rider choice (screen 8): pages through the nine riders; accepting one gives the new career
// its rider and his own bike, marks the slot used and opens the series choice.
#include "Frontend/FEFrontend.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"
#include "util/viza/SM_SMngr.h"

// CR_ItemCurrent drives the whole screen: the initial update fetches the node pairs and shows the
// one it names, Left and Right move it through page(), and Accept reads it to fill the career
// slot. The index is not reset on entry, so the screen reopens on the rider last shown. The
// initial update has to run before the other handlers because it fills the node arrays they work
// on.
s8 CR_ItemCurrent[1] = {0};
s8 CR_ItemCount[1] = {9};
s8 careerriderchoice = 0;

// Each rider's own bike.
const s8 kCareerRiderBike[9] = {4, 9, 2, 10, 6, 1, 12, 0, 8};

namespace {

_smdlhdr* CR_rider[9] = {};
_smdlhdr* CR_rider_pic[9] = {};

// An index outside 0..8 reads as 0, so the array lookups stay in bounds even if CR_ItemCurrent was
// set elsewhere.
int current() { return CR_ItemCurrent[0] >= 0 && CR_ItemCurrent[0] < 9 ? CR_ItemCurrent[0] : 0; }

// Hides all nine pictures but no rider node, so the caller must first hide the rider it is
// leaving, as page() does.
void show(int k) {
    for (int i = 0; i < 9; ++i) FE_SetAlpha(CR_rider_pic[i], 0);
    FE_SetAlpha(CR_rider[k], 255);
    FE_SetAlpha(CR_rider_pic[k], 255);
}

s32 CareerRiderChoice_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    FE_StartTitle(507);
    careerriderchoice = 0;
    for (int k = 0; k < 9; ++k) {
        CR_rider[k] = FE_Node(535 + 3 * k);
        CR_rider_pic[k] = FE_Node(536 + 3 * k);
        FE_SetAlpha(CR_rider[k], 0);
    }
    show(current());
    SM_AcknowledgeMsg();
    return 0;
}

s32 page(int step) {
    FE_SetAlpha(CR_rider[current()], 0);
    // Adding 9 before the remainder keeps it from going negative: Left from rider 0 gives (0 - 1 +
    // 9) % 9 = 8, and Right from rider 8 gives 18 % 9 = 0.
    CR_ItemCurrent[0] = static_cast<s8>((current() + step + 9) % 9);
    show(current());
    FE_PlayCue(2, 3);
    return 0;
}

s32 CareerRiderChoice_OnRight(_smdlhdr*, s32, s32, s32, s32) { return page(1); }
s32 CareerRiderChoice_OnLeft(_smdlhdr*, s32, s32, s32, s32) { return page(-1); }
s32 CareerRiderChoice_OnUp(_smdlhdr*, s32, s32, s32, s32) { return 0; }
s32 CareerRiderChoice_OnDown(_smdlhdr*, s32, s32, s32, s32) { return 0; }

s32 CareerRiderChoice_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(8, 9);
    return 0;
}

s32 CareerRiderChoice_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    CareerData& c = FE_Career();
    c.ridernum = static_cast<s8>(current());
    c.bikenum = kCareerRiderBike[current()];
    c.used = 1;
    FE_PlayCue(6, 7);
    FE_AcceptFade(This);
    SM_ScreenLink(6);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderChoice_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerRiderChoiceMap[] = {
    {SM_MSG_INITIALUPDATE, 8, CareerRiderChoice_OnInitialUpdate},
    {SM_MSG_CANCEL, 8, CareerRiderChoice_OnCancel},
    {SM_MSG_ACCEPT, 8, CareerRiderChoice_OnAccept},
    {SM_MSG_DOWN, 8, CareerRiderChoice_OnDown},
    {SM_MSG_UP, 8, CareerRiderChoice_OnUp},
    {SM_MSG_RIGHT, 8, CareerRiderChoice_OnRight},
    {SM_MSG_LEFT, 8, CareerRiderChoice_OnLeft},
    {SM_MSG_SYNC, 8, CareerRiderChoice_OnSync},
    {0, 0, nullptr},
};

} // namespace

s32 CareerRiderChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerRiderChoiceMap, This, Msg, Param1, Param2, Param3);
}
