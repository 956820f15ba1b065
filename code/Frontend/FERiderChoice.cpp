/*
 * Runs the rider choice for two players, screen 23 for the first and 19 for the second, with one
 * set of functions. The handlers in the message maps are templates that pick an entry of screens
 * and pass it on. The initial update finds the nodes that show writes to, so it must come before a
 * step. The choice lives in R1_ItemCurrent and R2_ItemCurrent, outside the screens, and accept
 * copies it to riderx before the fade to the bike screen.
 */
#include "Frontend/FERiderChoice.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"

s8 R1_ItemCurrent = 0, R2_ItemCurrent = 0;
s8 R1_ItemCount = 9, R2_ItemCount = 9;

// Four stat levels per rider, each from 1 to 5 because show subtracts 1 to pick one of five nodes.
// Every row adds up to 16.
const u8 rider_presets[9][4] = {{4, 4, 4, 4}, {3, 5, 3, 5}, {4, 4, 5, 3}, {5, 3, 4, 4}, {4, 5, 4, 3},
                                {5, 5, 3, 3}, {3, 5, 5, 3}, {4, 3, 5, 4}, {4, 5, 3, 4}};

namespace {
// One player's screen: its nodes and its part of the shared choice.
struct RiderScreen {
    s32 screen;
    s32 pad; // the controller it listens to
    s16 title;
    s16 name0, statBase[4];
    s32 bikeScreen;
    s8* current;
    s8* count;
    _smdlhdr* names[9];
    _smdlhdr* pics[9];
    _smdlhdr* stats[20];
};

RiderScreen screens[2] = {
    {23, 0, 1533, 1593, {1540, 1554, 1568, 1582}, 21, &R1_ItemCurrent, &R1_ItemCount, {}, {}, {}},
    {19, 4, 1364, 1424, {1371, 1385, 1399, 1413}, 18, &R2_ItemCurrent, &R2_ItemCount, {}, {}, {}},
};

s32 clampRider(s32 r) { return r < 0 || r > 8 ? 0 : r; }

void show(RiderScreen& s) {
    const s32 r = clampRider(*s.current);
    for (s32 k = 0; k < 9; ++k) {
        s.names[k]->Alpha = k == r ? 255 : 0;
        s.pics[k]->Alpha = k == r ? 255 : 0;
    }
    for (s32 i = 0; i < 20; ++i) s.stats[i]->Alpha = 0;
    // Lights one node of five per stat. Rider 2 has level 5 in stat 2, so index 2 * 5 + 5 - 1 =
    // 14, the last of that stat's nodes.
    for (s32 st = 0; st < 4; ++st) s.stats[st * 5 + rider_presets[r][st] - 1]->Alpha = 255;
}

s32 initialUpdate(RiderScreen& s) {
    FE_StartTitle(s.title);
    *s.current = static_cast<s8>(clampRider(*s.current));
    // Ids run in steps of 3 per rider: for player 1, rider 2 has name 1599 and picture 1600.
    for (s32 k = 0; k < 9; ++k) {
        s.names[k] = FE_Node(s.name0 + 3 * k);
        s.pics[k] = FE_Node(s.name0 + 1 + 3 * k);
    }
    for (s32 st = 0; st < 4; ++st)
        for (s32 l = 0; l < 5; ++l) s.stats[st * 5 + l] = FE_Node(s.statBase[st] + 2 * l);
    show(s);
    SM_AcknowledgeMsg();
    return 0;
}

s32 step(RiderScreen& s, s32 Param1, s32 dir) {
    if (!FE_ControllerFilter(Param1, s.pad)) return 0;
    FE_PlayCue(2, 3);
    // A count outside 1 to 9 becomes 9, which rules out a division by zero. Adding n below lets
    // Left wrap: (0 - 1 + 9) % 9 = 8.
    const s32 n = *s.count > 0 && *s.count <= 9 ? *s.count : 9;
    *s.current = static_cast<s8>((clampRider(*s.current) + dir + n) % n);
    show(s);
    SM_AcknowledgeMsg();
    return 0;
}

s32 accept(RiderScreen& s, _smdlhdr* This, s32 Param1) {
    if (!FE_ControllerFilter(Param1, s.pad)) return 0;
    FE_PlayCue(6, 7);
    riderx[s.pad ? 1 : 0] = *s.current;
    FE_ExitFade(This, s.bikeScreen);
    SM_AcknowledgeMsg();
    return 0;
}

template <s32 P> s32 OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) { return initialUpdate(screens[P]); }
template <s32 P> s32 OnLeft(_smdlhdr*, s32, s32 Param1, s32, s32) { return step(screens[P], Param1, -1); }
template <s32 P> s32 OnRight(_smdlhdr*, s32, s32 Param1, s32, s32) { return step(screens[P], Param1, 1); }
template <s32 P> s32 OnAccept(_smdlhdr* This, s32, s32 Param1, s32, s32) {
    return accept(screens[P], This, Param1);
}

// Player 2 is asked to plug in a pad while port 2 has none.
s32 OnRenderP2(_smdlhdr*, s32, s32, s32, s32) {
    FE_AskForController2(350, 275, 300);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kMapP1[] = {
    {SM_MSG_INITIALUPDATE, 23, OnInitialUpdate<0>},
    {SM_MSG_SYNC, 23, FE_StandardSync},
    {SM_MSG_CANCEL, 23, FE_PlayerCancel<0>},
    {SM_MSG_ACCEPT, 23, OnAccept<0>},
    {SM_MSG_LEFT, 23, OnLeft<0>},
    {SM_MSG_RIGHT, 23, OnRight<0>},
    {0, 0, nullptr},
};
// FE_PlayerCancel takes 4, the pad value from screens, while the other templates take the index 1.
const _sm_msgmapstruct kMapP2[] = {
    {SM_MSG_INITIALUPDATE, 19, OnInitialUpdate<1>},
    {SM_MSG_SYNC, 19, FE_StandardSync},
    {SM_MSG_CANCEL, 19, FE_PlayerCancel<4>},
    {SM_MSG_ACCEPT, 19, OnAccept<1>},
    {SM_MSG_LEFT, 19, OnLeft<1>},
    {SM_MSG_RIGHT, 19, OnRight<1>},
    {SM_MSG_RENDER, 19, OnRenderP2},
    {0, 0, nullptr},
};
} // namespace

s32 RiderProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMapP1, This, Msg, Param1, Param2, Param3);
}
s32 RiderProc2(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMapP2, This, Msg, Param1, Param2, Param3);
}
