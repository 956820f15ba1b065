// Shared set-up of the menu library's drawing, dispatch and input tests: the screen manager started as
// the front end starts it, a resource from the disc builder's menu generator, a recording drawing back
// end, and a log of every handler call.
#pragma once
#include "menu_fixture.h"

#include "hal/hardware/hprim.h"
#include "platform/ee/ee_memory.h"
#include "util/font/font.h"
#include "util/viza/KivaDraw.h"
#include "util/viza/SM_SMngr.h"
#include "util/viza/button.h"

#include <functional>
#include <string>
#include <vector>

// What the back end was asked to draw.
struct DrawRecord {
    enum Kind { TEXTURE, SPRITE, RECT, PRINT } kind = TEXTURE;
    _kv_quad quad{};
    _FS_BITMAP tex{};
    std::string text;
    s32 x = 0, y = 0;
    u32 rgba = 0;
    s32 spacing = 0;
    u8 hAlign = 0;
    f32 X() const { return quad.v1.x; }
    f32 Y() const { return quad.v1.y; }
    f32 W() const { return quad.v2.x - quad.v1.x; }
    f32 H() const { return quad.v4.y - quad.v1.y; }
    u32 alpha() const { return quad.v1.a; }
};

// One handler call.
struct LoggedMsg {
    std::string who; // "hook", "proc", "callback", "plugin"
    int id;          // This->ID (-1 for the hook)
    int msg, p1, p2, p3;
};

class VizaTest : public MenuTest {
  public:
    static inline std::vector<DrawRecord> draws;
    static inline std::vector<LoggedMsg> calls;
    // Runs inside every screen procedure call after it is logged (links, acknowledgements).
    static inline std::function<void(_smdlhdr*, int msg, int p1, int p2, int p3)> onMessage;

    static s32 screenProc(_smdlhdr* This, s32 Msg, s32 P1, s32 P2, s32 P3) {
        calls.push_back({"proc", This->ID, Msg, P1, P2, P3});
        if (onMessage) onMessage(This, Msg, P1, P2, P3);
        return 0;
    }
    static SM_Handler finder(s32) { return screenProc; }
    static s32 hook(s32 Msg, s32 P1, s32 P2, s32 P3) {
        calls.push_back({"hook", -1, Msg, P1, P2, P3});
        return 0;
    }
    static s32 nodeCallback(_smdlhdr* This, s32 Msg, s32 P1, s32 P2, s32 P3) {
        calls.push_back({"callback", This->ID, Msg, P1, P2, P3});
        return 0;
    }
    static s32 pluginProc(_smdlhdr* This, s32 Msg, s32 P1, s32 P2, s32 P3) {
        calls.push_back({"plugin", This->ID, Msg, P1, P2, P3});
        return SMB_ButtonProc(This, Msg, P1, P2, P3);
    }

  protected:
    _viza_draw_sink recorder{[](const _FS_BITMAP* t) {
                                 DrawRecord r;
                                 r.kind = DrawRecord::TEXTURE;
                                 r.tex = *t;
                                 draws.push_back(r);
                             },
                             [](const _kv_quad* q, s32 textured) {
                                 DrawRecord r;
                                 r.kind = textured ? DrawRecord::SPRITE : DrawRecord::RECT;
                                 r.quad = *q;
                                 draws.push_back(r);
                             },
                             [](_font* f, s32 x, s32 y, const char* text) {
                                 DrawRecord r;
                                 r.kind = DrawRecord::PRINT;
                                 r.text = text;
                                 r.x = x, r.y = y, r.rgba = kvFontGetColor(f),
                                 r.spacing = kvFontGetSpacing(f), r.hAlign = f->hAlign;
                                 draws.push_back(r);
                             }};

    void SetUp() override {
        MenuTest::SetUp();
        SM_InitSystem(255, finder);
        SM_PrepSetResourcePreload(-1);
        DRAW_Sink = &recorder;
        draws.clear();
        calls.clear();
        onMessage = nullptr;
    }
    void TearDown() override {
        onMessage = nullptr;
        DRAW_Sink = nullptr;
        consoleOf([] { SM_KillSystem(); });
        MenuTest::TearDown();
    }

    // Imports a described resource; fails the test when the generator or the import refuses it.
    mkdisc::MenuResource load(const std::string& text) {
        mkdisc::MenuResource m = makeMenu(text);
        SM_PrepSetResourcePreload(-1);
        EXPECT_EQ(import(m.bytes), 1) << log;
        return m;
    }
    static _smdlhdr* screenRoot(int n) { return reinterpret_cast<_smdlhdr*>(SM_GetScreen(n)); }
    // Draws one screen's display list from the top-level context and flushes the text buffer.
    static void drawScreen(int n, bool flush = true) {
        _sm_dldc dc = topContext();
        SM_DrawDisplayList(screenRoot(n), &dc);
        if (flush) SM_DLFlush();
    }
    static _sm_dldc topContext() {
        _sm_dldc dc{};
        dc.XScale = dc.YScale = 1.0f;
        dc.Alpha = 0x80;
        dc.Rgn = {0, 639, 0, 447};
        return dc;
    }
    static std::vector<DrawRecord> ofKind(DrawRecord::Kind k) {
        std::vector<DrawRecord> out;
        for (const DrawRecord& r : draws)
            if (r.kind == k) out.push_back(r);
        return out;
    }
    // The calls of one message, in order.
    static std::vector<LoggedMsg> callsOf(int msg) {
        std::vector<LoggedMsg> out;
        for (const LoggedMsg& c : calls)
            if (c.msg == msg) out.push_back(c);
        return out;
    }
};

// Runs f on the system's stack (the screen manager passes its draw context's address in messages).
inline void onSystemStack(const std::function<void()>& f) {
    ee::runOnSystemStack(
        [](void* c) {
            (*static_cast<const std::function<void()>*>(c))();
            return 0;
        },
        const_cast<std::function<void()>*>(&f));
}
