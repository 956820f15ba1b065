/*
 * Runs a stack of menu screens: opens and closes them, routes messages to screens and controls,
 * moves the focus and draws what is shown. SM_InitSystem has to run before a screen can be linked,
 * as it allocates Viza, which holds the stack, the table of control types and the hook. Navigation
 * goes through SM_ScreenLink, which SM_GoBack and accepted links also use. Entries from
 * RenderStart up to ScreenStackTop are shown; those beneath keep their ID and saved state until
 * they are linked to again. Handlers are tried in order until one calls SM_AcknowledgeMsg. A
 * separate group of functions draws a stand-alone progress bar.
 */
#include "util/viza/SM_SMngr.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "hal/engine.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "util/viza/KivaDraw.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_Xlate.h"
#include "util/viza/button.h"
#include "util/viza/psx2/PS2Input.h"
#include "util/viza/smp_lbox.h"

// Null before SM_InitSystem and after SM_KillSystem. Public calls that depend on it then do
// nothing or return a default such as -1 or 0.
_sm_viza* Viza = nullptr;

namespace {

s32 SystemInit = 0;
// While it is set, SM_GetCurScreen reports it, so control IDs sent during the broadcast are looked
// up in the visited screen and not in the top one.
s32 ForcedScreen = -1; // the screen a broadcast is visiting, -1 otherwise
s32 ScreenWidth = 640, ScreenHeight = 448;
bool RenderedOnce = false;
s32 LastRender = 0; // ms

// The most steps a focus move follows through disabled controls (a loop of them in the data ends there).
constexpr s32 MAX_DISABLED_SKIP = 64;

s32 nowMs() { return static_cast<s32>(ENG_GetRunTime() * 1000.0f); }

// The three classes do not overlap and together cover every value: 0xe80 is a system message,
// 0x1200 and 0x5000 are for a screen only, 0x2000 is ordinary. DeliverToScreen picks the route by
// class: broadcast, screen handlers, or the focused control.
bool isSystemMsg(s32 m) { return m >= 0xe00 && m <= 0xfff; }
bool isScreenOnlyMsg(s32 m) { return (m >= 0x1000 && m <= 0x1fff) || (m >= 0x4000 && m <= 0x7fff); }
bool isOrdinaryMsg(s32 m) { return !isSystemMsg(m) && !isScreenOnlyMsg(m); }

_sm_dlbaseinfo* baseInfo(_smdlhdr* n) { return reinterpret_cast<_sm_dlbaseinfo*>(n); }
_sm_dlscreen* screenOf(_smdlhdr* n) { return reinterpret_cast<_sm_dlscreen*>(n); }

// Callback fields in the display list hold 32-bit addresses, not host pointers. Write them through
// handlerAddr and read them through handlerAt.
u32 handlerAddr(SM_Handler h) { return ee_addr(reinterpret_cast<const void*>(h)); }
SM_Handler handlerAt(u32 a) { return reinterpret_cast<SM_Handler>(host_ptr(a)); }
SM_Handler screenProc(_smdlhdr* root) { return root ? handlerAt(baseInfo(root)->Callback) : nullptr; }

// Null when the stack is empty. The result points to a slot of pStack, not to a screen, so fetch
// it again after a push or pop, as SM_ScreenLink does for its last step.
_sm_screen_data* top() {
    return Viza && Viza->ScreenStackTop >= 0 ? &Viza->pStack[Viza->ScreenStackTop] : nullptr;
}

// Goes through SM_GetCurScreen and so follows ForcedScreen during a broadcast.
_smdlhdr* currentRoot() {
    const s32 cur = SM_GetCurScreen();
    if (cur < 0 || !SM_IsValidScreen(cur)) return nullptr;
    return reinterpret_cast<_smdlhdr*>(SM_GetScreen(cur));
}

s32 DefaultScreenHandler(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);

// One dispatch stage: Ack saved and cleared, the handler called, Ack restored.
s32 stage(SM_Handler h, _smdlhdr* This, s32 msg, s32 p1, s32 p2, s32 p3, bool& acked) {
    // A handler may send messages of its own, which run nested stages. Restoring Ack keeps an
    // acknowledgement made before such a nested send from being lost, and keeps the inner one from
    // leaking out.
    const s32 saved = Viza->Ack;
    Viza->Ack = 0;
    const s32 r = h(This, msg, p1, p2, p3);
    acked = Viza->Ack != 0;
    Viza->Ack = saved;
    return r;
}

// True means the hook acknowledged the message and nothing else should see it. The result is
// written even when it did not, so the broadcasts reset it to 0 before going on.
bool callHook(s32 msg, s32 p1, s32 p2, s32 p3, s32& result) {
    if (!Viza->VIZACallback) return false;
    const s32 saved = Viza->Ack;
    Viza->Ack = 0;
    result = Viza->VIZACallback(msg, p1, p2, p3);
    const bool acked = Viza->Ack != 0;
    Viza->Ack = saved;
    return acked;
}

s32 Send(s32 ControlID, s32 Msg, s32 P1, s32 P2, s32 P3, bool& acked);

// For a plug-in control the order is: the screen's procedure with the control as This, the same
// procedure with the root, the control's own Callback, the callback of its type, then the default
// handler. The first to acknowledge ends the walk and supplies the result. ID -1 stands for the
// screen itself, which gets its procedure once and then the default handler.
s32 DeliverToControl(s32 ControlID, s32 Msg, s32 P1, s32 P2, s32 P3, bool& acked) {
    acked = false;
    _smdlhdr* root = currentRoot();
    if (!root) return 0;
    _smdlhdr* target = root;
    SM_Handler plugin = nullptr;
    if (ControlID != -1) {
        target = SM_FindControlByID(ControlID);
        if (!target) return 0;
        plugin = SM_GetSMPCallback(target->Type);
        if (!plugin) { // only plug-in controls see the screen's handlers
            stage(DefaultScreenHandler, target, Msg, P1, P2, P3, acked);
            return 0;
        }
    }
    const SM_Handler proc = screenProc(root);
    s32 r = 0;
    if (proc) {
        r = stage(proc, target, Msg, P1, P2, P3, acked);
        if (acked) return r;
    }
    if (ControlID == -1) return stage(DefaultScreenHandler, root, Msg, P1, P2, P3, acked);
    // A broadcast has already offered a system message to this procedure with the root as This, so
    // that call is not repeated for each control.
    if (!isSystemMsg(Msg) && proc) {
        r = stage(proc, root, Msg, P1, P2, P3, acked);
        if (acked) return r;
    }
    if (const SM_Handler cb = handlerAt(baseInfo(target)->Callback)) {
        r = stage(cb, target, Msg, P1, P2, P3, acked);
        if (acked) return r;
    }
    r = stage(plugin, target, Msg, P1, P2, P3, acked);
    if (acked) return r;
    return stage(DefaultScreenHandler, target, Msg, P1, P2, P3, acked);
}

// Siblings after the node, then its children, then the node itself (plug-in controls only); the root
// (level 0) is never sent to. True when anything acknowledged.
bool ControlTree(_smdlhdr* node, s32 level, s32 Msg, s32 P1, s32 P2, s32 P3) {
    // Because the recursion goes to later siblings first, the last control hears the message
    // first. With children A and B, B gets it before A, and an acknowledgement from B keeps it
    // from A.
    if (!node) return false;
    bool acked = ControlTree(SM_DLNode(node->pNext), level + 1, Msg, P1, P2, P3);
    if (!acked) acked = ControlTree(SM_DLNode(node->pChildren), level + 1, Msg, P1, P2, P3);
    // A node with ID -1 is passed over because DeliverToControl would take that ID for the screen
    // itself.
    if (!acked && level > 0 && node->ID != -1 && node->Type >= SM_DL_BUTTON)
        Send(node->ID, Msg, P1, P2, P3, acked);
    return acked;
}

// How a visit of one shown screen ended.
enum Visit { GO_ON, STOP_WITH_RESULT, STOP_KEEP_RESULT };

// One screen's share of a broadcast: its procedure, then its controls if asked for, then the
// default handler. An acknowledging procedure sets the result, while an acknowledging control
// leaves the result as it was; both end the broadcast.
Visit BroadcastEntry(s32 i, s32 Msg, s32 P1, s32 P2, s32 P3, bool withControls, bool force, s32& result) {
    _sm_screen_data& e = Viza->pStack[i];
    _smdlhdr* root = e.CurScreen;
    if (!root) return GO_ON;
    // Each screen gets the address of its own stream in place of the caller's P1, so one broadcast
    // can save several screens separately.
    if (Msg == SM_MSG_SAVESTATE || Msg == SM_MSG_RESTORESTATE) P1 = static_cast<s32>(ee_addr(&e.SavedData));
    bool acked = false;
    if (const SM_Handler proc = screenProc(root)) {
        const s32 r = stage(proc, root, Msg, P1, P2, P3, acked);
        if (acked) {
            result = r;
            return STOP_WITH_RESULT;
        }
    }
    if (withControls) {
        const s32 saved = ForcedScreen;
        // BroadcastTop leaves this unforced, since the top screen is already the current one.
        if (force) ForcedScreen = e.ScreenID;
        acked = ControlTree(root, 0, Msg, P1, P2, P3);
        ForcedScreen = saved;
        if (acked) return STOP_KEEP_RESULT;
    }
    result = stage(DefaultScreenHandler, root, Msg, P1, P2, P3, acked);
    return GO_ON;
}

s32 BroadcastAll(s32 Msg, s32 P1, s32 P2, s32 P3, bool withControls) {
    s32 result = 0;
    if (callHook(Msg, P1, P2, P3, result)) return result;
    result = 0;
    // RenderStart drops to -1 when the last screen is popped, and an overlay pushed next does not
    // raise it, so it is clamped to the first slot.
    const s32 low = Viza->RenderStart < 0 ? 0 : Viza->RenderStart;
    for (s32 i = Viza->ScreenStackTop; i >= low; --i)
        if (BroadcastEntry(i, Msg, P1, P2, P3, withControls, true, result) != GO_ON) break;
    return result;
}

s32 BroadcastTop(s32 Msg, s32 P1, s32 P2, s32 P3) {
    s32 result = 0;
    if (callHook(Msg, P1, P2, P3, result)) return result;
    result = 0;
    if (Viza->ScreenStackTop >= 0) BroadcastEntry(Viza->ScreenStackTop, Msg, P1, P2, P3, true, false, result);
    return result;
}

// The stack is not tested for being empty here; Send and InterSystemMessage both do so before
// calling. An ordinary message goes to the focused control, or to the screen as ID -1 when nothing
// has the focus.
s32 DeliverToScreen(s32 Msg, s32 P1, s32 P2, s32 P3, bool& acked) {
    acked = false;
    _sm_screen_data* t = top();
    if (isOrdinaryMsg(Msg))
        return DeliverToControl(t->SelectedControl ? t->SelectedControl->ID : -1, Msg, P1, P2, P3, acked);
    if (isScreenOnlyMsg(Msg)) {
        s32 r = 0;
        if (const SM_Handler proc = screenProc(t->CurScreen))
            r = stage(proc, t->CurScreen, Msg, P1, P2, P3, acked);
        if (!acked) r = stage(DefaultScreenHandler, t->CurScreen, Msg, P1, P2, P3, acked);
        return r;
    }
    if (Msg == SM_MSG_SYNC) {
        const u32 now = static_cast<u32>(nowMs());
        P1 = static_cast<s32>(now - Viza->LastSync);
        P2 = static_cast<s32>(now);
        Viza->LastSync = now;
    }
    // The broadcast is kept apart from the caller's Ack. Its outcome is dropped: the sender sees
    // acked false and a result of 0.
    const s32 saved = Viza->Ack;
    Viza->Ack = 0;
    BroadcastAll(Msg, P1, P2, P3, true);
    Viza->Ack = saved;
    return 0;
}

s32 Send(s32 ControlID, s32 Msg, s32 P1, s32 P2, s32 P3, bool& acked) {
    acked = false;
    if (!Viza) return 0;
    _sm_screen_data* t = top();
    // Screen IDs and control IDs share one parameter, so an ID that names a screen is accepted for
    // the top screen and refused for others.
    if (SM_IsValidScreen(ControlID) && (!t || ControlID != t->ScreenID)) return 0; // not on top
    // Messages to the screen that was just left are dropped.
    if (ControlID == Viza->LastScreen) return 0;
    if (!t || !t->CurScreen) return 0;
    s32 result = 0;
    if (callHook(Msg, P1, P2, P3, result)) {
        acked = true;
        return result;
    }
    if (ControlID == t->CurScreen->ID) return DeliverToScreen(Msg, P1, P2, P3, acked);
    return DeliverToControl(ControlID, Msg, P1, P2, P3, acked);
}

enum Target { ALL_SCREENS, TOP_SCREEN };

// Sends the manager's own messages without an ID, so the checks Send makes on it do not apply.
// Does nothing while the stack is empty.
s32 InterSystemMessage(Target target, s32 Msg, s32 P1, s32 P2, s32 P3) {
    if (!top()) return 0;
    s32 result = 0;
    if (callHook(Msg, P1, P2, P3, result)) return result;
    if (target == ALL_SCREENS) {
        bool acked;
        return DeliverToScreen(Msg, P1, P2, P3, acked);
    }
    // LastSync is left alone here, so the next full SYNC still counts from the same point. With
    // LastSync at 1000 and the clock at 1016, P1 is 16; a full SYNC at 1030 reports 30 and then
    // moves LastSync.
    if (Msg == SM_MSG_SYNC) {
        const u32 now = static_cast<u32>(nowMs());
        P1 = static_cast<s32>(now - Viza->LastSync);
        P2 = static_cast<s32>(now);
    }
    return BroadcastTop(Msg, P1, P2, P3);
}

void sendFocusLost(_sm_screen_data* e) {
    if (e && e->SelectedControl) SM_SendMessage(e->SelectedControl->ID, SM_MSG_FOCUSLOST, 0, 0, 0);
}

void emptyCache() { Viza->NCCacheElements = 0; }

// Without a finder, the Callback that came with the screen's data stays in place.
void setProcedure(_smdlhdr* root, s32 id) {
    if (Viza->ScreenFinder) baseInfo(root)->Callback = handlerAddr(Viza->ScreenFinder(id));
}

_smdlhdr* defaultFocusOf(_smdlhdr* root) { return SM_DLNode(screenOf(root)->DefaultFocus); }

// Brings a covered entry back: its screen, focus and procedure, then the messages of a re-shown screen.
void reloadEntry(s32 i) {
    // The messages below go to whatever entry ScreenStackTop names, so the caller has to set it to
    // i first.
    _sm_screen_data& e = Viza->pStack[i];
    SM_LoadScreen(e.ScreenID);
    _smdlhdr* root = reinterpret_cast<_smdlhdr*>(SM_GetScreen(e.ScreenID));
    e.CurScreen = root;
    if (!root) return;
    e.SelectedControl = defaultFocusOf(root);
    setProcedure(root, e.ScreenID);
    InterSystemMessage(TOP_SCREEN, SM_MSG_PREINITIALUPDATE, 0, 0, 0);
    InterSystemMessage(TOP_SCREEN, SM_MSG_INITIALUPDATE, 0, 0, 0);
    // Reading starts again at the beginning of what SAVESTATE stored. The stream is freed once the
    // handlers have had their chance to read it.
    e.SavedData.ReadPtr = 0;
    InterSystemMessage(TOP_SCREEN, SM_MSG_RESTORESTATE, 0, 0, 0);
    SM_StreamFlush(&e.SavedData);
}

void push(_smdlhdr* root, s32 id) {
    // The index is raised without a bounds test, so the caller must have checked that
    // ScreenStackTop + 1 is below MaxScreens.
    _sm_screen_data& e = Viza->pStack[++Viza->ScreenStackTop];
    e.CurScreen = root;
    e.ScreenID = id;
    e.SelectedControl = defaultFocusOf(root);
    SM_StreamFlush(&e.SavedData);
}

void moveFocus(s32 dir) {
    _sm_screen_data* t = top();
    if (!t || !t->SelectedControl || !(t->SelectedControl->Flags & SM_DLF_FOCUSLINKS)) return;
    auto linkOf = [dir](_smdlhdr* n) {
        const _sm_dllink& l = baseInfo(n)->Links;
        return SM_DLNode(dir == SM_MSG_UP     ? l.pUp
                         : dir == SM_MSG_DOWN ? l.pDown
                         : dir == SM_MSG_LEFT ? l.pLeft
                                              : l.pRight);
    };
    // Follows links in one direction past disabled controls. If A links right to B, B is disabled
    // and B links right to C, the focus goes from A to C. A null link anywhere on the way leaves
    // the focus where it is.
    _smdlhdr* n = linkOf(t->SelectedControl);
    for (s32 steps = 0; n && (n->Flags & SM_DLF_DISABLED); ++steps) {
        // A disabled node without links of its own, or a ring of disabled nodes, ends the walk.
        if (!(n->Flags & SM_DLF_FOCUSLINKS) || steps >= MAX_DISABLED_SKIP) return;
        n = linkOf(n);
    }
    if (n) SM_SwitchControlFocus(n->ID);
}

// The last stage for a message that nobody acknowledged. It supplies highlighting, going back,
// following a control's screen link and moving the focus, and ignores system and screen-only
// messages.
s32 DefaultScreenHandler(_smdlhdr* This, s32 Msg, s32, s32 Param2, s32) {
    if (!isOrdinaryMsg(Msg)) return 0;
    switch (Msg) {
    case SM_MSG_FOCUSLOST: SM_DLSetHighlighted(This, 0); break;
    case SM_MSG_FOCUSGAINED: SM_DLSetHighlighted(This, 1); break;
    case SM_MSG_CANCEL:
        // The bottom screen has nothing beneath it, so cancel does nothing there.
        if (Viza->ScreenStackTop > 0) SM_GoBack();
        break;
    case SM_MSG_ACCEPT:
        // A pScreen of 0 means the control has no link, so screen 0 cannot be reached by this
        // route.
        if ((This->Flags & SM_DLF_FOCUSLINKS) && baseInfo(This)->Links.pScreen != 0) {
            SM_AcknowledgeMsg();
            SM_ScreenLink(baseInfo(This)->Links.pScreen);
        }
        break;
    case SM_MSG_UP:
    case SM_MSG_DOWN:
    case SM_MSG_LEFT:
    case SM_MSG_RIGHT:
        // Direction messages with another Param2 are ignored.
        if (Param2 == 1) moveFocus(Msg);
        break;
    default: break;
    }
    return 0;
}

// Called with -1 it finds a free slot, since unused slots carry that type.
_sm_smp* findSMP(s32 type) {
    if (!Viza) return nullptr;
    for (_sm_smp& s : Viza->SMPTable)
        if (s.ObjectType == type) return &s;
    return nullptr;
}

} // namespace

// The table must end with a row whose Callback is null. The first matching row wins, so a row for
// one control has to stand before an SM_ANY_CONTROL row for the same message.
s32 SM_WalkMessageMap(const _sm_msgmapstruct* Map, _smdlhdr* This, s32 Msg, s32 Param1, s32 Param2,
                      s32 Param3) {
    for (const _sm_msgmapstruct* row = Map; row->Callback; ++row)
        if (row->Msg == Msg && (row->Control == This->ID || row->Control == SM_ANY_CONTROL))
            return row->Callback(This, Msg, Param1, Param2, Param3);
    return 0;
}

void SM_InitSystem(s32 MaxScreenDepth, SM_ScreenFinder Finder) {
    ForcedScreen = -1;
    ENG_GetResolution(&ScreenWidth, &ScreenHeight);
    SM_InitResourceModule();
    SM_InitDListModule(ScreenWidth, ScreenHeight);
    SM_InitTranslatorModule();
    SM_InitInputModule();

    Viza = static_cast<_sm_viza*>(x_fn_malloc(sizeof(_sm_viza), "", 0));
    x_memset(Viza, 0, sizeof(_sm_viza));
    Viza->ScreenFinder = Finder;
    Viza->JoyThreshold = 64;
    Viza->JoySensitivity = 16;
    // The cleared memory would make every slot claim type 0. Marking them -1 has to happen before
    // the SM_RegisterSMP calls below, which look for free slots by that value.
    for (_sm_smp& s : Viza->SMPTable) s.ObjectType = -1;
    Viza->ControlLookup =
        static_cast<_sm_control*>(x_fn_malloc(SM_CONTROL_CACHE * sizeof(_sm_control), "", 0));
    x_memset(Viza->ControlLookup, 0, SM_CONTROL_CACHE * sizeof(_sm_control));
    Viza->LastSync = static_cast<u32>(nowMs());
    Viza->MaxScreens = MaxScreenDepth > 0 ? MaxScreenDepth : 1;
    const s32 bytes = Viza->MaxScreens * static_cast<s32>(sizeof(_sm_screen_data));
    Viza->pStack = static_cast<_sm_screen_data*>(x_fn_malloc(bytes, "", 0));
    x_memset(Viza->pStack, 0, bytes);
    // -1 marks an empty stack; the first push raises it to 0.
    Viza->ScreenStackTop = -1;
    Viza->LastScreen = -1;
    Viza->ScreenLinkSavesFocus = 1;
    RenderedOnce = false;

    SM_RegisterSMP(SM_DL_BUTTON, SMB_ButtonProc, SMB_RenderButton, 1);
    SM_RegisterSMP(SM_DL_LISTBOX, SMLB_ListboxProc, SMLB_RenderListbox, 1);
    SystemInit = 1;
}

void SM_KillSystem() {
    if (!Viza) return;
    // Taken once, because SM_PopScreen can lower RenderStart as it empties the stack and the loop
    // would then run on into covered entries.
    const s32 rs = Viza->RenderStart;
    while (Viza->ScreenStackTop >= rs && Viza->ScreenStackTop >= 0) {
        // SM_PopScreen clears this flag, so it is set again for each screen; otherwise the later
        // ones would close without FOCUSLOST and DESTROY.
        Viza->TopScreenActive = 1;
        SM_PopScreen();
    }
    if (Viza->VIZACallback) Viza->VIZACallback(SM_MSG_SYSTEMKILLED, 0, 0, 0);
    // Covered entries are not popped but may still own saved state, so their streams are freed
    // while pStack still exists.
    for (s32 i = 0; i < Viza->MaxScreens; ++i) SM_StreamFlush(&Viza->pStack[i].SavedData);
    x_free(Viza->ControlLookup);
    x_free(Viza->pStack);
    x_free(Viza);
    Viza = nullptr;
    SystemInit = 0;
    SM_KillTranslatorModule();
    SM_KillDListModule();
    SM_KillResourceModule();
    SM_KillInputModule();
}

s32 SM_SystemIsInitialised() { return SystemInit; }

void SM_RegisterVIZACallback(SM_VizaCallback Callback) {
    if (!Viza) return;
    Viza->VIZACallback = Callback;
    if (Callback) Callback(SM_MSG_CALLBACKREGISTERED, 0, 0, 0);
}

// A null Callback removes the type. Registering a type again reuses its slot and clears any
// temporary callback set there.
void SM_RegisterSMP(s32 CtrlType, SM_Handler Callback, SM_RenderFunc RenderFunc, u32 Flags) {
    if (!Viza) return;
    _sm_smp* s = findSMP(CtrlType);
    if (!Callback) {
        if (s) *s = _sm_smp{-1, nullptr, nullptr, nullptr, 0};
        return;
    }
    if (!s) s = findSMP(-1);
    if (!s) return; // all 64 slots serve other types
    *s = _sm_smp{CtrlType, Callback, nullptr, RenderFunc, Flags};
}

SM_Handler SM_GetSMPCallback(s32 ID) {
    // Free slots carry type -1, so a negative ID must not reach the search.
    if (ID < 0) return nullptr;
    const _sm_smp* s = findSMP(ID);
    if (!s) return nullptr;
    // A temporary callback takes precedence until SM_ScreenLink clears it on a change to a new
    // full screen.
    return s->TempSMPCallback ? s->TempSMPCallback : s->SMPCallback;
}

u32 SM_GetSMPFlags(s32 ID) {
    if (ID < 0) return 0;
    const _sm_smp* s = findSMP(ID);
    return s ? s->Flags : 0;
}

void SM_SetJoystickThreshold(s32 Threshold) {
    if (Viza) Viza->JoyThreshold = Threshold;
}
s32 SM_GetJoystickThreshold() { return Viza ? Viza->JoyThreshold : 64; }
s32 SM_GetJoystickSensitivity() { return Viza ? Viza->JoySensitivity : 16; }

s32 SM_SendMessage(s32 ControlID, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    bool acked;
    return Send(ControlID, Msg, Param1, Param2, Param3, acked);
}

void SM_AcknowledgeMsg() {
    if (Viza) Viza->Ack = 1;
}

// Handles three cases. A screen already on the stack is returned to by popping what lies above it.
// A new overlay is pushed and the screens beneath stay shown. Any other new screen saves and
// releases the shown ones and takes their place. An invalid ID, a full stack or a failed load is
// logged and leaves the stack unchanged.
void SM_ScreenLink(s32 ScreenID) {
    if (!Viza) return;
    if (!SM_IsValidScreen(ScreenID)) {
        x_printf("SM_ScreenLink: screen %d is not in the menu resource\n", ScreenID);
        return;
    }
    _sm_screen_data* t = top();
    const s32 cur = SM_GetCurScreen();
    // The focused control becomes the screen's default focus, so a screen re-shown later keeps it.
    if (Viza->ScreenLinkSavesFocus && t && cur >= 0 && SM_IsValidScreen(cur) && SM_GetScreen(cur))
        screenOf(reinterpret_cast<_smdlhdr*>(SM_GetScreen(cur)))->DefaultFocus =
            SM_DLLink(t->SelectedControl);

    s32 found = -1;
    for (s32 i = 0; i <= Viza->ScreenStackTop; ++i)
        if (Viza->pStack[i].ScreenID == ScreenID) {
            found = i;
            break;
        }

    bool keepFocus = false;
    if (found >= 0) {
        // Must be worked out before the pops, which can lower RenderStart.
        const bool shown = found >= Viza->RenderStart;
        while (Viza->ScreenStackTop > found) {
            Viza->TopScreenActive = 1;
            SM_PopScreen();
        }
        Viza->LastScreen = cur;
        emptyCache();
        if (shown) {
            InterSystemMessage(TOP_SCREEN, SM_MSG_INITIALUPDATE, 0, 0, 0);
            // A screen that stayed shown still has its SelectedControl, so the default focus is
            // not applied over it.
            keepFocus = true;
        } else {
            // The target was released earlier, so it is loaded again together with what must show
            // beneath it. If entries 2 and 1 are overlays and 0 is not, linking to 2 reloads 2, 1
            // and 0 and leaves RenderStart at 0. The top is moved to each entry in turn so that
            // its messages reach it, then put back.
            const s32 savedTop = Viza->ScreenStackTop;
            for (s32 i = found; i >= 0; --i) {
                Viza->ScreenStackTop = i;
                Viza->RenderStart = i;
                reloadEntry(i);
                _smdlhdr* root = Viza->pStack[i].CurScreen;
                if (!root || !(root->Flags & SM_DLF_OVERLAY)) break;
            }
            Viza->ScreenStackTop = savedTop;
        }
        Viza->TopScreenActive = 1;
    } else {
        if (Viza->ScreenStackTop + 1 >= Viza->MaxScreens) {
            x_printf("SM_ScreenLink: screen %d refused, the stack holds %d screens\n", ScreenID,
                     Viza->MaxScreens);
            return;
        }
        // Loading comes before any shown screen is told to save or is released, so a failure here
        // costs nothing already on display.
        SM_LoadScreen(ScreenID);
        _smdlhdr* root = reinterpret_cast<_smdlhdr*>(SM_GetScreen(ScreenID));
        if (!root) {
            x_printf("SM_ScreenLink: screen %d could not be loaded\n", ScreenID);
            return;
        }
        if (root->Flags & SM_DLF_OVERLAY) {
            // Sent before the push, because afterwards the old control would no longer belong to
            // the top screen.
            sendFocusLost(top());
            Viza->LastScreen = cur;
            push(root, ScreenID);
            setProcedure(root, ScreenID);
            emptyCache();
            InterSystemMessage(TOP_SCREEN, SM_MSG_PREINITIALUPDATE, 0, 0, 0);
            InterSystemMessage(TOP_SCREEN, SM_MSG_INITIALUPDATE, 0, 0, 0);
            Viza->TopScreenActive = 1;
        } else {
            // State is saved before DESTROY goes out, and both come before the release below,
            // while the trees still exist for the handlers.
            InterSystemMessage(ALL_SCREENS, SM_MSG_SAVESTATE, 0, 0, 0);
            InterSystemMessage(ALL_SCREENS, SM_MSG_DESTROY, ScreenID, 0, 0);
            if (top()) {
                for (s32 i = Viza->RenderStart < 0 ? 0 : Viza->RenderStart; i <= Viza->ScreenStackTop; ++i) {
                    _sm_screen_data& e = Viza->pStack[i];
                    if (e.CurScreen) SM_ReleaseScreen(e.ScreenID);
                    // ScreenID and SavedData stay in the entry; reloadEntry needs them to bring
                    // the screen back.
                    e.CurScreen = nullptr;
                    e.SelectedControl = nullptr;
                }
                for (_sm_smp& s : Viza->SMPTable) s.TempSMPCallback = nullptr;
            }
            Viza->LastScreen = cur;
            push(root, ScreenID);
            Viza->RenderStart = Viza->ScreenStackTop;
            setProcedure(root, ScreenID);
            emptyCache();
            InterSystemMessage(TOP_SCREEN, SM_MSG_PREINITIALUPDATE, 0, 0, 0);
            InterSystemMessage(TOP_SCREEN, SM_MSG_INITIALUPDATE, 0, 0, 0);
            // That nested link has already set up its own screen and focus, so the steps below
            // must not run a second time.
            if (SM_GetCurScreen() != ScreenID) { // a handler linked elsewhere
                emptyCache();
                return;
            }
            Viza->TopScreenActive = 1;
        }
    }

    _sm_screen_data* nt = top();
    if (!nt || !nt->CurScreen) return;
    if (!keepFocus) {
        // DefaultFocus is read again after the update messages, so a change that a handler made to
        // it takes effect.
        nt->SelectedControl = defaultFocusOf(nt->CurScreen);
        if (nt->SelectedControl) SM_SendMessage(nt->SelectedControl->ID, SM_MSG_FOCUSGAINED, 0, 0, 0);
    }
    InterSystemMessage(TOP_SCREEN, SM_MSG_SYNC, 0, 0, 0);
}

// Messages go out while the screen is still loaded, and then its stream and tree are released.
// With TopScreenActive at 0 the screen closes silently. A covered entry has no CurScreen and is
// simply dropped.
void SM_PopScreen() {
    _sm_screen_data* t = top();
    if (!t) return;
    if (t->CurScreen) {
        if (Viza->TopScreenActive) {
            sendFocusLost(t);
            // DESTROY carries the ID of the screen underneath, or -1 when the last one closes.
            const s32 beneath =
                Viza->ScreenStackTop > 0 ? Viza->pStack[Viza->ScreenStackTop - 1].ScreenID : -1;
            InterSystemMessage(TOP_SCREEN, SM_MSG_DESTROY, beneath, 0, 0);
            Viza->TopScreenActive = 0;
        }
        SM_StreamFlush(&t->SavedData);
        SM_ReleaseScreen(t->CurScreen->ID);
    }
    t->CurScreen = nullptr;
    t->ScreenID = 0;
    t->SelectedControl = nullptr;
    --Viza->ScreenStackTop;
    if (Viza->ScreenStackTop < Viza->RenderStart) Viza->RenderStart = Viza->ScreenStackTop;
}

// The previous screen is already on the stack, so the link pops back to it and does not push a
// second copy.
void SM_GoBack() {
    if (Viza && Viza->ScreenStackTop > 0) SM_ScreenLink(SM_GetPrevScreen(0));
}

s32 SM_GetCurScreen() {
    if (ForcedScreen >= 0) return ForcedScreen;
    const _sm_screen_data* t = top();
    return t ? t->ScreenID : -1;
}

// 0 means the screen directly beneath the top: with the top at 3 it reads entry 2. Counts that
// fall outside the stack give -1.
s32 SM_GetPrevScreen(s32 HowFarBack) {
    if (!Viza) return -1;
    const s32 i = Viza->ScreenStackTop - (HowFarBack + 1);
    return i >= 0 && i <= Viza->ScreenStackTop ? Viza->pStack[i].ScreenID : -1;
}

s32 SM_GetSelectedControl() {
    const _sm_screen_data* t = top();
    return t && t->SelectedControl ? t->SelectedControl->ID : -1;
}

s32 SM_GetCtlSaved() { return Viza ? Viza->ScreenLinkSavesFocus : 0; }

// Rows match on the screen's root as well as the ID, since two shown screens may use the same
// control ID. A full cache still works, by searching the tree each time. SM_ScreenLink empties it
// when screens change, because rows hold pointers into trees that may be released.
_smdlhdr* SM_FindControlByID(s32 ID) {
    if (!Viza) return nullptr;
    _smdlhdr* root = currentRoot();
    if (!root) return nullptr;
    for (s32 i = 0; i < Viza->NCCacheElements; ++i) {
        const _sm_control& c = Viza->ControlLookup[i];
        if (c.ID == ID && c.Screen == root && c.Ptr && c.Ptr->ID == ID) return c.Ptr;
    }
    _smdlhdr* n = SM_DLFindObjectByID(root, static_cast<u16>(ID));
    if (Viza->NCCacheElements < SM_CONTROL_CACHE)
        Viza->ControlLookup[Viza->NCCacheElements++] = {ID, n, root};
    return n;
}

// Only controls with a plug-in callback can take the focus. FOCUSLOST goes out while the old
// control is still selected; an unknown ID leaves the focus alone.
void SM_SwitchControlFocus(s32 NewID) {
    _sm_screen_data* t = top();
    if (!t) return;
    _smdlhdr* n = SM_FindControlByID(NewID);
    if (!n || !SM_GetSMPCallback(n->Type)) return;
    sendFocusLost(t);
    t->SelectedControl = n;
    SM_SendMessage(NewID, SM_MSG_FOCUSGAINED, 0, 0, 0);
}

void SM_Render() {
    if (!Viza) return;
    _sm_dldc dc{};
    dc.ox = Viza->ScreenOfsX;
    dc.oy = Viza->ScreenOfsY;
    dc.XScale = dc.YScale = 1.0f;
    dc.Alpha = 0x80;
    // The right and bottom bounds are inclusive, so a width of 640 gives 639.
    dc.Rgn = {Viza->ScreenOfsX, ScreenWidth - 1, Viza->ScreenOfsY, ScreenHeight - 1};
    const s32 now = nowMs();
    // The first frame has no earlier one to measure from and reports 0.
    const s32 elapsed = RenderedOnce ? now - LastRender : 0;
    RenderedOnce = true;
    LastRender = now;
    // The context's address travels in Param2: the manager runs on the system's stack.
    BroadcastAll(SM_MSG_RENDER, 0, static_cast<s32>(ee_addr(&dc)), elapsed, false);
    VIZA_Z = VIZA_ZBase;
    // Drawn from the bottom up so that overlays land on top, the reverse of the order in which
    // broadcasts visit the screens. RENDER is sent with Param1 0 before drawing and 1 after it.
    for (s32 i = Viza->RenderStart < 0 ? 0 : Viza->RenderStart; i <= Viza->ScreenStackTop; ++i) {
        _smdlhdr* root = Viza->pStack[i].CurScreen;
        if (!root) continue;
        SM_DrawDisplayList(root, &dc);
        SM_DLFlush();
        DRAW_ClearMode();
        _dl_bound rgn, clip;
        SM_DLCombineWithDC(&rgn, &clip, root, &dc);
    }
    BroadcastAll(SM_MSG_RENDER, 1, 0, elapsed, false);
}

// Returns 1 when the type has a renderer and it was called, otherwise 0.
s32 SM_RenderSMP(_smdlhdr* This, _sm_dldc DC) {
    const _sm_smp* s = findSMP(This->Type);
    if (!s || !s->RenderCallback) return 0;
    s->RenderCallback(This, DC);
    return 1;
}

void SM_StreamFlush(_sm_stream* Stream) {
    // The stream is reset after the free, so flushing it again does not release the same block
    // twice.
    if (Stream->Data) x_free(Stream->Data);
    *Stream = _sm_stream{};
}

_progressBar* SM_InitProgressBar(_FS_BITMAP* pBackgroundScreen, _FS_BITMAP* pProgressBar, s32 x, s32 y, s32 w,
                                 s32 h, s32 min, s32 max, s32 increment) {
    auto* bar = static_cast<_progressBar*>(x_fn_malloc(sizeof(_progressBar), "", 0));
    x_memset(bar, 0, sizeof(_progressBar));
    bar->pBackground = pBackgroundScreen;
    bar->pProgressBar = pProgressBar;
    bar->x = x, bar->y = y, bar->w = w, bar->h = h;
    bar->min = min, bar->max = max, bar->increment = increment;
    bar->currentValue = min;
    // The bitmaps remain the caller's unless this flag is set before SM_DestroyProgressBar.
    bar->bUnloadTextures = 0;
    kvDisplayCreateView2D(&bar->progressView, 0, 0, kvDisplayGetXRes(), kvDisplayGetYRes(), 0.001f,
                          KV_VIEW_ASPECT_FROM_SIZE);
    return bar;
}

namespace {

// Corners run from (x0, y0) along the top edge and back along the bottom, with the whole texture
// stretched over them.
void barQuad(f32 x0, f32 y0, f32 x1, f32 y1) {
    _kv_quad q{};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, ss[4] = {0, 1, 1, 0}, ts[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        *v[i] = _kv_vertex{xs[i], ys[i], 0, 1, ss[i], ts[i], 1, 0, 0x80, 0x80, 0x80, 0x80};
    kvPrimDrawQuad(&q);
}

} // namespace

// Advances by nSteps increments, draws a frame of its own and returns the new value. A null bar
// gives -1, and a bar already at max returns at once without drawing.
s32 SM_StepProgressBar(_progressBar* bar, s32 nSteps) {
    if (!bar) return -1;
    if (bar->currentValue >= bar->max) return bar->max;
    kvEngineEndFrame();
    kvDisplayActivateView(&bar->progressView);
    kvEngineBeginFrame();
    kvDisplayActivateView(&bar->progressView);
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    const f32 W = kvDisplayGetXRes(), H = kvDisplayGetYRes();
    if (bar->pBackground) {
        kvDisplaySetActiveTexture(kvTextureLoadTextureMem(bar->pBackground));
        barQuad(0, 0, W, H);
    }
    for (s32 i = 0; i < nSteps; ++i) {
        bar->currentValue += bar->increment;
        // Stops at max, so a step that overshoots is cut back: with max 100 and increment 30, a
        // value of 90 becomes 100.
        if (bar->currentValue >= bar->max) {
            bar->currentValue = bar->max;
            break;
        }
    }
    // An empty range would divide by zero: it counts one pixel a step.
    const s32 range = bar->max - bar->min;
    s32 tick = 1;
    if (range > 0) {
        // Whole pixels per unit of value, with one added when the division gives less than 2. A
        // width of 300 over a range of 100 gives 3, 150 gives 1 raised to 2, and 50 gives 0 raised
        // to 1.
        tick = bar->w / range;
        if (tick < 2) ++tick;
    }
    s32 width = bar->currentValue * tick;
    // The rounded-up tick can overshoot: with a width of 150 and a tick of 2, a value of 80 gives
    // 160, which is cut to 150.
    if (width > bar->w) width = bar->w;
    if (bar->pProgressBar) {
        kvDisplaySetActiveTexture(kvTextureLoadTextureMem(bar->pProgressBar));
        barQuad(static_cast<f32>(bar->x), static_cast<f32>(bar->y), static_cast<f32>(bar->x + width),
                static_cast<f32>(bar->y + bar->h));
    }
    kvEngineEndFrame();
    return bar->currentValue;
}

void SM_DestroyProgressBar(_progressBar* bar) {
    if (!bar) return;
    if (bar->bUnloadTextures) {
        _FS_BITMAP* bitmaps[2] = {bar->pBackground, bar->pProgressBar};
        for (_FS_BITMAP* b : bitmaps)
            if (b) {
                // The pixel data has to go first, as its address is stored in the bitmap freed
                // next.
                if (b->pixdata) x_free(host_ptr(b->pixdata));
                x_free(b);
            }
    }
    x_free(bar);
}
