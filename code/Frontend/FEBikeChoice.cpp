/*
 * Runs two bike choice screens with one set of functions. Each entry of screens ties a screen to
 * its pad, its node ids, its node tables and the variable that holds its bike, and the message
 * maps reach it through templates numbered 0 and 1. The initial update fills the node tables, so
 * it must run before step uses them. Paging changes only alphas and the current bike; accept
 * copies that bike to bikex once unlockedBikes and the controller filter let it through.
 */
#include "Frontend/FEBikeChoice.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"

s8 modenum = 0;
s8 bikeP2select = 0;
_smdlhdr* P1biketext[13];
_smdlhdr* P1bikepic[13];
_smdlhdr* P1bikeattrib[13];
_smdlhdr* p1BikeLockedTexture;
_smdlhdr* P2biketext[13];
_smdlhdr* P2bikepic[13];
_smdlhdr* P2bikeattrib[13];
_smdlhdr* p2BikeLockedTexture;

namespace {
struct BikeScreen {
    s32 screen;
    s32 pad;
    s16 title, attrib0, lockId;
    s8* current;
    _smdlhdr** text;
    _smdlhdr** pic;
    _smdlhdr** attrib;
    // Points at the global pointer, not at the node, because the node is looked up only in the
    // initial update.
    _smdlhdr** locked;
};

BikeScreen screens[2] = {
    {21, 0, 1465, 1471, 1529, &modenum, P1biketext, P1bikepic, P1bikeattrib, &p1BikeLockedTexture},
    {18, 4, 1292, 1303, 1361, &bikeP2select, P2biketext, P2bikepic, P2bikeattrib, &p2BikeLockedTexture},
};

// A stored bike outside 0 to 12 reads as 0, so the result can index the thirteen-entry tables.
s32 bikeOf(const BikeScreen& s) { return *s.current >= 0 && *s.current <= 12 ? *s.current : 0; }

void showBike(BikeScreen& s, s32 k, u8 alpha) {
    s.text[k]->Alpha = alpha;
    s.pic[k]->Alpha = alpha;
    s.attrib[k]->Alpha = alpha;
}

void showLock(BikeScreen& s) { (*s.locked)->Alpha = unlockedBikes[bikeOf(s)] ? 0 : 255; }

s32 initialUpdate(BikeScreen& s) {
    FE_StartTitle(s.title);
    *s.current = static_cast<s8>(bikeOf(s));
    for (s32 k = 0; k < 13; ++k) {
        // A bike's nodes start 4 ids after those of the bike before: for player 1, bike 2 has
        // 1479, 1480 and 1481.
        s.attrib[k] = FE_Node(s.attrib0 + 4 * k);
        s.pic[k] = FE_Node(s.attrib0 + 1 + 4 * k);
        s.text[k] = FE_Node(s.attrib0 + 2 + 4 * k);
        showBike(s, k, k == *s.current ? 255 : 0);
    }
    *s.locked = FE_Node(s.lockId);
    // Called ahead of showLock, which reads unlockedBikes for the bike on show.
    setUpLockedBikes();
    showLock(s);
    SM_AcknowledgeMsg();
    return 0;
}

// Not acknowledged: the focus may also follow the focused node's link.
s32 step(BikeScreen& s, s32 Param1, s32 dir) {
    if (!FE_ControllerFilter(Param1, s.pad)) return 0;
    FE_PlayCue(2, 3);
    // The old bike must be hidden before the index changes, since the index is what finds it.
    // Adding 13 keeps the remainder from going negative: left from bike 0 gives 12 % 13 = 12, and
    // right from bike 12 gives 26 % 13 = 0.
    showBike(s, bikeOf(s), 0);
    *s.current = static_cast<s8>((bikeOf(s) + dir + 13) % 13);
    showBike(s, *s.current, 255);
    showLock(s);
    return 0;
}

s32 accept(BikeScreen& s, _smdlhdr* This, s32 Param1) {
    // A locked bike is refused before the controller is asked, so either pad hears the refusal.
    if (!unlockedBikes[bikeOf(s)]) {
        FE_PlayCue(8, 9);
        return 0;
    }
    if (!FE_ControllerFilter(Param1, s.pad)) return 0;
    FE_PlayCue(6, 7);
    // Pad 0 fills entry 0 and pad 4 fills entry 1.
    bikex[s.pad ? 1 : 0] = static_cast<s8>(bikeOf(s));
    FE_ExitFade(This, s.pad == 0 && playerx != 1 ? 19 : 28);
    SM_AcknowledgeMsg();
    return 0;
}

// The message map takes plain functions without a player argument, so the player is fixed as a
// template argument and each instance serves one entry of screens.
template <s32 P> s32 OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) { return initialUpdate(screens[P]); }
template <s32 P> s32 OnLeft(_smdlhdr*, s32, s32 Param1, s32, s32) { return step(screens[P], Param1, -1); }
template <s32 P> s32 OnRight(_smdlhdr*, s32, s32 Param1, s32, s32) { return step(screens[P], Param1, 1); }
template <s32 P> s32 OnAccept(_smdlhdr* This, s32, s32 Param1, s32, s32) {
    return accept(screens[P], This, Param1);
}
// Up and Down are swallowed: no sound, no focus move.
s32 OnSwallow(_smdlhdr*, s32, s32, s32, s32) {
    SM_AcknowledgeMsg();
    return 0;
}
s32 OnRenderP2(_smdlhdr*, s32, s32, s32, s32) {
    FE_AskForController2(400, 260, 275);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kMapP1[] = {
    {SM_MSG_INITIALUPDATE, 21, OnInitialUpdate<0>},
    {SM_MSG_CANCEL, 21, FE_PlayerCancel<0>},
    {SM_MSG_RENDER, 21, OnSwallow},
    {SM_MSG_ACCEPT, 21, OnAccept<0>},
    {SM_MSG_DOWN, 21, OnSwallow},
    {SM_MSG_UP, 21, OnSwallow},
    {SM_MSG_RIGHT, 21, OnRight<0>},
    {SM_MSG_LEFT, 21, OnLeft<0>},
    {SM_MSG_SYNC, 21, FE_StandardSync},
    {0, 0, nullptr},
};
const _sm_msgmapstruct kMapP2[] = {
    {SM_MSG_INITIALUPDATE, 18, OnInitialUpdate<1>},
    {SM_MSG_CANCEL, 18, FE_PlayerCancel<4>},
    {SM_MSG_RENDER, 18, OnRenderP2},
    {SM_MSG_ACCEPT, 18, OnAccept<1>},
    {SM_MSG_DOWN, 18, OnSwallow},
    {SM_MSG_UP, 18, OnSwallow},
    {SM_MSG_RIGHT, 18, OnRight<1>},
    {SM_MSG_LEFT, 18, OnLeft<1>},
    {SM_MSG_SYNC, 18, FE_StandardSync},
    {0, 0, nullptr},
};
} // namespace

s32 P1BikeChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMapP1, This, Msg, Param1, Param2, Param3);
}
s32 P2BikeChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMapP2, This, Msg, Param1, Param2, Param3);
}
