#include "Frontend/FECredits.h"

#include "Common/CreditMgr.h"
#include "Common/DemoLoopManager.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FELanguage.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

u16 currentcredit = 0;
u16 currentendcredit = 0;
u32 creditsCount = 0;
f32 credits_currenttime = 0;
f32 credits_newtime = 0;

namespace {

constexpr s32 kHint = 42; // "back" hint, shown only when the player opened the credits
constexpr s32 kOptionsScreen = 17;
constexpr s8 kTitleMusic = 1, kCreditsMusic = 2;
constexpr s32 kEnterY = 320;  // a line enters here
constexpr s32 kNextAtY = 290; // the next line enters once the last one is here: lines 30 pixels apart
constexpr s32 kDropY = 100;   // a line leaves here
constexpr s32 kRestY = 224;   // the last line stops here
// At most one pixel a step of 0.02 s; the clock's seconds are single floats, whose rounding would make a
// frame of exactly 0.02 s come out a hair short now and then, so a step is taken a tenth of a
// millisecond early.
constexpr f32 kStepSeconds = 0.02f - 0.0001f;

CCredit* credit(u32 i) { return CCreditMgr::theCreditMgr ? (*CCreditMgr::theCreditMgr)[i] : nullptr; }

DLState_Enum demoState() {
    return CDemoLoopManager::DLManPtr ? CDemoLoopManager::DLManPtr->getDemoLoopState() : DL_DISABLED;
}

// Back to the start screen, the attract loop waiting again.
void toStartScreen() {
    SM_ScreenLink(SCREEN_START);
    if (CDemoLoopManager* dl = CDemoLoopManager::DLManPtr) dl->setDemoLoopState(DL_FRONT_END);
}

// Alpha of a line at y: fading in from 320 to 280, out from 140 to 100, 127 between.
u8 lineAlpha(s32 y) {
    f32 a = 127.0f;
    if (y >= 280)
        a = 127.0f * static_cast<f32>(320 - y) / 40.0f;
    else if (y < 141)
        a = 127.0f * static_cast<f32>(y - 100) / 40.0f;
    return a > 0 ? static_cast<u8>(static_cast<u32>(a)) : 0;
}

void drawLine(CCredit& c) {
    _font* font = c.getFontType() == FONT_HEADER ? fh_fe : f_fe;
    if (!font) return;
    char text[CCredit::kTextBytes];
    c.getString(text);
    const u32 colour = kvFontGetColor(font);
    kvFontSetColor(font, (colour & 0x00FFFFFF) | static_cast<u32>(lineAlpha(c._posY)) << 24);
    kvFontSetHorizontalAlignment(font, 1);
    kvFontPrintfXY(font, c._posX, c._posY, "%s", text);
    kvFontSetColor(font, colour);
    kvFontSetHorizontalAlignment(font, 0);
}

s32 CreditsScreen_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    if (currentmusic != kCreditsMusic) fe_playMusic(kCreditsMusic);
    currenttime = credits_currenttime = kvClockGetSeconds();
    currentcredit = currentendcredit = 0;
    CCreditMgr* m = CCreditMgr::theCreditMgr;
    creditsCount = m ? m->count() : 0;
    if (m) {
        // The chain's records leave the screen; a damaged chain (a cycle) is walked at most N steps.
        u32 steps = 0;
        for (CCredit* c = m->current(); c && steps < creditsCount; c = c->getNextNode(), ++steps) {
            c->_posX = 320;
            c->_posY = 0;
        }
        m->reset();
        if (CCredit* first = m->current()) first->_posY = kEnterY;
    }
    _smdlhdr* hint = FE_Node(kHint);
    if (demoState() == DL_DISABLED) {
        if (hint) hint->Alpha = 255;
    } else {
        fe_playMusic(kTitleMusic);
        if (hint) hint->Alpha = 0;
    }
    SM_AcknowledgeMsg();
    return 0;
}

// A 0.2-second fade-in.
s32 CreditsScreen_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_ScreenFadeIn(This);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CreditsScreen_OnRender(_smdlhdr* This, s32, s32 Param1, s32, s32) {
    if (Param1 == 0 || This->Alpha != 255) return 0;
    credits_newtime = kvClockGetSeconds();
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    CCredit* last = credit(currentendcredit);
    if (!creditsCount || !last || !credit(currentcredit)) {
        // Nothing to roll: the roll has ended.
        if (dl) dl->setCreditsDone();
        SM_AcknowledgeMsg();
        return 0;
    }
    if (currentendcredit == creditsCount - 1 && last->_posY < kRestY + 1) {
        last->_posY = kRestY;
        if (dl) dl->setCreditsDone();
    } else if (credits_newtime - credits_currenttime >= kStepSeconds) {
        for (u32 i = currentcredit; i <= currentendcredit; ++i) --credit(i)->_posY;
        credits_currenttime = credits_newtime;
    }
    for (u32 i = currentcredit; i <= currentendcredit; ++i) drawLine(*credit(i));
    if (last->_posY <= kNextAtY && currentendcredit + 1u < creditsCount) {
        ++currentendcredit;
        credit(currentendcredit)->_posY = kEnterY;
    }
    CCredit* first = credit(currentcredit);
    if (first->_posY <= kDropY && currentcredit < currentendcredit) {
        first->_posY = 0;
        ++currentcredit;
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CreditsScreen_OnAccept(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    if (demoState() == DL_DISABLED)
        SM_ScreenLink(kOptionsScreen);
    else
        toStartScreen();
    SM_AcknowledgeMsg();
    return 0;
}

s32 CreditsScreen_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    if (demoState() == DL_DISABLED) {
        FE_PlayCue(8, 9);
        SM_ScreenLink(kOptionsScreen);
    } else {
        toStartScreen();
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CreditsScreen_OnStart(_smdlhdr*, s32, s32, s32, s32) {
    if (demoState() != DL_DISABLED) toStartScreen();
    SM_AcknowledgeMsg();
    return 0;
}

s32 CreditsScreen_OnDestroy(_smdlhdr*, s32, s32, s32, s32) { return 0; }

const _sm_msgmapstruct CreditsMap[] = {
    {SM_MSG_INITIALUPDATE, SCREEN_CREDITS, CreditsScreen_OnInitialUpdate},
    {SM_MSG_CANCEL, SCREEN_CREDITS, CreditsScreen_OnCancel},
    {SM_MSG_RENDER, SCREEN_CREDITS, CreditsScreen_OnRender},
    {SM_MSG_SYNC, SCREEN_CREDITS, CreditsScreen_OnSync},
    {SM_MSG_ACCEPT, SCREEN_CREDITS, CreditsScreen_OnAccept},
    {SM_MSG_DESTROY, SCREEN_CREDITS, CreditsScreen_OnDestroy},
    {SM_MSG_START, SCREEN_CREDITS, CreditsScreen_OnStart},
    {0, 0, nullptr},
};

} // namespace

s32 CreditsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(CreditsMap, This, Msg, Param1, Param2, Param3);
}
