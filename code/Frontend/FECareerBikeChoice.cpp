// The career bike choice (screen 3), from the hub: pages through the thirteen bikes; a locked bike cannot
// be taken.
#include "Frontend/FEFrontend.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"
#include "util/viza/SM_SMngr.h"

// The bike on show, 0 to 12. Paging changes only this; the career slot gets it in the accept
// handler.
s8 careerbikechosen = 0;

namespace {

_smdlhdr* careerbiketext[13] = {};
_smdlhdr* careerbikepic[13] = {};
_smdlhdr* careerbikeattrib[13] = {};
_smdlhdr* careerBikeLockedTexture = nullptr;

void showBike(int k, u8 a) {
    FE_SetAlpha(careerbiketext[k], a);
    FE_SetAlpha(careerbikepic[k], a);
    FE_SetAlpha(careerbikeattrib[k], a);
}

// Only the value 1 counts as unlocked, the same test the accept handler makes, so the lock shown
// and the refusal agree.
void showLock() { FE_SetAlpha(careerBikeLockedTexture, unlockedBikes[careerbikechosen] == 1 ? 0 : 255); }

s32 CareerBikeChoice_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    const int b = FE_Career().bikenum;
    // A stored number outside 0 to 12 opens on bike 0, which keeps the index valid for the node
    // tables and unlockedBikes.
    careerbikechosen = static_cast<s8>(b >= 0 && b < 13 ? b : 0);
    for (int k = 0; k < 13; ++k) {
        // Three ids belong to each bike and the next bike starts 4 higher: bike 12 has 140, 141
        // and 142.
        careerbiketext[k] = FE_Node(94 + 4 * k);
        careerbikepic[k] = FE_Node(93 + 4 * k);
        careerbikeattrib[k] = FE_Node(92 + 4 * k);
        showBike(k, k == careerbikechosen ? 255 : 0);
    }
    careerBikeLockedTexture = FE_Node(147);
    setUpLockedBikes();
    showLock();
    SM_AcknowledgeMsg();
    return 0;
}

s32 page(int step) {
    showBike(careerbikechosen, 0);
    // Adding 13 before the remainder makes both ends wrap: left from bike 0 gives 12, right from
    // bike 12 gives 0.
    careerbikechosen = static_cast<s8>((careerbikechosen + step + 13) % 13);
    showBike(careerbikechosen, 255);
    showLock();
    FE_PlayCue(2, 3);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerBikeChoice_OnRight(_smdlhdr*, s32, s32, s32, s32) { return page(1); }
s32 CareerBikeChoice_OnLeft(_smdlhdr*, s32, s32, s32, s32) { return page(-1); }

s32 CareerBikeChoice_OnUp(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerBikeChoice_OnDown(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerBikeChoice_OnRender(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }

s32 CareerBikeChoice_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(8, 9);
    // Cancelling does not keep the slot's earlier bike: it is set to 0 whatever it held when the
    // screen opened.
    FE_Career().bikenum = 0;
    return 0;
}

s32 CareerBikeChoice_OnAccept(_smdlhdr*, s32, s32, s32, s32) {
    // A refused bike leaves the slot untouched, and the message is not acknowledged.
    if (unlockedBikes[careerbikechosen] != 1) {
        FE_PlayCue(8, 9);
        return 0;
    }
    FE_PlayCue(6, 7);
    // CareerBikeChoice_OnCancel sets bikenum to 0, so the chosen bike is stored after this message
    // is sent; stored before it, the choice would be overwritten by that handler.
    SM_SendMessage(SM_GetCurScreen(), SM_MSG_CANCEL, 0, 0, 0);
    FE_Career().bikenum = careerbikechosen;
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerBikeChoice_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerBikeChoiceMap[] = {
    {SM_MSG_INITIALUPDATE, 3, CareerBikeChoice_OnInitialUpdate},
    {SM_MSG_CANCEL, 3, CareerBikeChoice_OnCancel},
    {SM_MSG_RENDER, 3, CareerBikeChoice_OnRender},
    {SM_MSG_ACCEPT, 3, CareerBikeChoice_OnAccept},
    {SM_MSG_DOWN, 3, CareerBikeChoice_OnDown},
    {SM_MSG_UP, 3, CareerBikeChoice_OnUp},
    {SM_MSG_RIGHT, 3, CareerBikeChoice_OnRight},
    {SM_MSG_LEFT, 3, CareerBikeChoice_OnLeft},
    {SM_MSG_SYNC, 3, CareerBikeChoice_OnSync},
    {0, 0, nullptr},
};

} // namespace

s32 CareerBikeChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerBikeChoiceMap, This, Msg, Param1, Param2, Param3);
}
