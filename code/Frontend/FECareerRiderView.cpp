// The career rider view (screen 4): the rider and the levels 1..5 of his four skills; the ability points
// won in series are spent here tentatively, Accept commits them and Cancel drops them.
#include "Frontend/FEFrontend.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"
#include "util/viza/SM_SMngr.h"

// Spending is kept apart from the slot: maxpts holds the points still free and allocpts the levels
// added to each row, and Right and Left move one point between them while swapping the lit level
// mark and counter. Up and Down choose the row in careerRiderView. The initial update resets all
// three from the slot and looks up the nodes. Among the handlers only Accept writes the slot, so
// Cancel needs no undo: the next initial update starts again from the stored values.
s8 maxpts = 0;
s8 allocpts[4] = {};
s8 careerRiderView = 0;

namespace {

constexpr int CRV_ItemCount = 5;
_smdlhdr* CRV_modes[4][CRV_ItemCount] = {};
_smdlhdr* CRV_SkillPoints[13] = {};
_smdlhdr* CRV_rider_pic[10] = {};
_smdlhdr* CRV_rider[10] = {};

// The row order is Jumping, Cornering, Stability, Stunt. CareerRiderView_OnAccept adds allocpts in
// the same order, so the two must change together. The mask keeps the index in 0..3.
u8 level(int row) {
    const CareerData& c = FE_Career();
    const u8 levels[4] = {c.Jumping, c.Cornering, c.Stability, c.Stunt};
    return levels[row & 3];
}

// The mark of a level 1..5 in a row, null outside them.
_smdlhdr* mark(int row, int lvl) {
    return lvl >= 1 && lvl <= CRV_ItemCount ? CRV_modes[row][lvl - 1] : nullptr;
}
// There are thirteen counter nodes, for 0 to 12 points; a count outside that range gives null.
_smdlhdr* counter(int n) { return n >= 0 && n <= 12 ? CRV_SkillPoints[n] : nullptr; }

s32 CareerRiderView_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    FE_StartTitle(151);
    const CareerData& c = FE_Career();
    maxpts = static_cast<s8>(c.abilitypoints);
    for (s8& a : allocpts) a = 0;
    careerRiderView = 0;
    for (int k = 0; k < 10; ++k) {
        CRV_rider[k] = FE_Node(242 + 3 * k);
        CRV_rider_pic[k] = FE_Node(243 + 3 * k);
        FE_SetAlpha(CRV_rider[k], 0);
        FE_SetAlpha(CRV_rider_pic[k], 0);
    }
    if (c.ridernum >= 0 && c.ridernum < 10) {
        FE_SetAlpha(CRV_rider[c.ridernum], 255);
        FE_SetAlpha(CRV_rider_pic[c.ridernum], 255);
    }
    static const s32 kRowFirst[4] = {159, 173, 187, 201};
    for (int r = 0; r < 4; ++r) {
        for (int l = 0; l < CRV_ItemCount; ++l) {
            // The marks of a row lie two nodes apart: row 1, level 3 is 173 + 2 * 2 = 177.
            CRV_modes[r][l] = FE_Node(kRowFirst[r] + 2 * l);
            FE_SetAlpha(CRV_modes[r][l], 0);
        }
        FE_SetAlpha(mark(r, level(r)), 255);
    }
    for (int n = 0; n < 13; ++n) {
        CRV_SkillPoints[n] = FE_Node(215 + 2 * n);
        FE_SetAlpha(CRV_SkillPoints[n], 0);
    }
    FE_SetAlpha(counter(c.abilitypoints), 255);
    if (This && This->Type == SM_DL_SCREEN) {
        // Without points to spend there is nothing to choose, so the screen gets no default focus.
        _smdlhdr* focus = c.abilitypoints ? FE_Node(153) : nullptr;
        reinterpret_cast<_sm_dlscreen*>(This)->DefaultFocus = focus ? SM_DLLink(focus) : 0;
        // The screen fades in over 0.2 seconds: 0.05 seconds after currenttime the alpha is 63.
        // The cap on t keeps the result within a u8.
        f32 t = kvClockGetSeconds() - currenttime;
        if (t > 0.2f) t = 0.2f;
        This->Alpha = static_cast<u8>(255.0f * (t / 0.2f));
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderView_OnUp(_smdlhdr*, s32, s32, s32, s32) {
    // This tests the stored total and not maxpts, so the row can still be changed once every point
    // is placed; Left needs that to take points back from another row.
    if (FE_Career().abilitypoints == 0) return SM_AcknowledgeMsg(), 0;
    careerRiderView = static_cast<s8>(careerRiderView == 0 ? 3 : careerRiderView - 1);
    FE_PlayCue(0, 1);
    return 0;
}

s32 CareerRiderView_OnDown(_smdlhdr*, s32, s32, s32, s32) {
    if (FE_Career().abilitypoints == 0) return SM_AcknowledgeMsg(), 0;
    careerRiderView = static_cast<s8>(careerRiderView == 3 ? 0 : careerRiderView + 1);
    FE_PlayCue(0, 1);
    return 0;
}

s32 CareerRiderView_OnRight(_smdlhdr*, s32, s32, s32, s32) {
    if (maxpts == 0) return SM_AcknowledgeMsg(), 0;
    const int r = careerRiderView & 3;
    // A row stops at level 5, tentative points included. With level 3, one point placed and maxpts
    // 2, Right moves the mark from 4 to 5 and the counter from 2 to 1; a further Right changes
    // nothing but still plays the cue.
    if (level(r) + allocpts[r] < 5) {
        FE_SetAlpha(mark(r, level(r) + allocpts[r]), 0);
        ++allocpts[r];
        FE_SetAlpha(mark(r, level(r) + allocpts[r]), 255);
        FE_SetAlpha(counter(maxpts), 0);
        --maxpts;
        FE_SetAlpha(counter(maxpts), 255);
    }
    FE_PlayCue(2, 3);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderView_OnLeft(_smdlhdr*, s32, s32, s32, s32) {
    const int r = careerRiderView & 3;
    // Only points placed since the screen opened can be taken back, so Left cannot bring a row
    // below its stored level.
    if (allocpts[r] == 0) return SM_AcknowledgeMsg(), 0;
    FE_SetAlpha(mark(r, level(r) + allocpts[r]), 0);
    --allocpts[r];
    FE_SetAlpha(mark(r, level(r) + allocpts[r]), 255);
    FE_SetAlpha(counter(maxpts), 0);
    ++maxpts;
    FE_SetAlpha(counter(maxpts), 255);
    FE_PlayCue(2, 3);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderView_OnAccept(_smdlhdr*, s32, s32, s32, s32) {
    CareerData& c = FE_Career();
    // The unspent rest becomes the stored total. Clearing allocpts below keeps a second Accept
    // from adding the same levels again.
    c.abilitypoints = static_cast<u8>(maxpts);
    c.Jumping = static_cast<u8>(c.Jumping + allocpts[0]);
    c.Cornering = static_cast<u8>(c.Cornering + allocpts[1]);
    c.Stability = static_cast<u8>(c.Stability + allocpts[2]);
    c.Stunt = static_cast<u8>(c.Stunt + allocpts[3]);
    for (s8& a : allocpts) a = 0;
    FE_PlayCue(6, 7);
    SM_ScreenLink(5);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderView_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(8, 9);
    SM_ScreenLink(5);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderView_OnRender(_smdlhdr*, s32, s32, s32, s32) {
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerRiderView_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerRiderViewMap[] = {
    {SM_MSG_INITIALUPDATE, 4, CareerRiderView_OnInitialUpdate},
    {SM_MSG_CANCEL, 4, CareerRiderView_OnCancel},
    {SM_MSG_RENDER, 4, CareerRiderView_OnRender},
    {SM_MSG_ACCEPT, 4, CareerRiderView_OnAccept},
    {SM_MSG_DOWN, 4, CareerRiderView_OnDown},
    {SM_MSG_UP, 4, CareerRiderView_OnUp},
    {SM_MSG_RIGHT, 4, CareerRiderView_OnRight},
    {SM_MSG_LEFT, 4, CareerRiderView_OnLeft},
    {SM_MSG_SYNC, 4, CareerRiderView_OnSync},
    {0, 0, nullptr},
};

} // namespace

s32 CareerRiderViewProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerRiderViewMap, This, Msg, Param1, Param2, Param3);
}
