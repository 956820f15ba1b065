// Message delivery of the screen manager, logged: the order of the stages, the default handler's Cancel,
// Accept and focus moves, links (inside InitialUpdate, to overlays, refused ones), dropped messages, the
// Render passes and the list box.
#include "viza_fixture.h"

#include "util/viza/smp_lbox.h"

namespace {

// Screen 1 is a column of three buttons whose middle one is disabled, so a move between 60 and 62
// has to pass through 61's own links. Button 62 has no down link, screens 3 and 4 have no focus to
// gain, and screen 5 is the overlay.
const char* kMenus = "version bitmap\n"
                     "languages 1\n"
                     "font f0 clutcolours=16 ncluts=1 height=10 kern=0\n"
                     "font f1 clutcolours=16 ncluts=1 height=12 kern=0\n"
                     "string AB \"AB\"\n"
                     "screen 1 focus=60\n"
                     "  button id=60 x=0 y=0 w=50 h=20 down=61 screen=2\n"
                     "  button id=61 x=0 y=30 w=50 h=20 disabled up=60 down=62\n"
                     "  button id=62 x=0 y=60 w=50 h=20 up=61\n"
                     "  text id=70 x=0 y=100 w=50 h=10 font=f0 string=AB\n"
                     "screen 2 focus=80\n"
                     "  button id=80 x=0 y=0 w=50 h=20\n"
                     "screen 3\n"
                     "screen 4\n"
                     "screen 5 overlay focus=90\n"
                     "  button id=90 x=100 y=0 w=50 h=20\n";

constexpr s32 PAD0 = 3 << 16;

class Dispatch : public VizaTest {
  protected:
    void SetUp() override {
        VizaTest::SetUp();
        load(kMenus);
    }
    static _smdlhdr* node(int id) { return SM_FindControlByID(id); }
    // The message is addressed to the current screen, and the delivery finds the focused control
    // from there. For a direction p2 tells whether it is pressed (1) or not (0); Accept and Cancel
    // go out with the default 6.
    static void press(s32 msg, s32 p2 = 6) { SM_SendMessage(SM_GetCurScreen(), msg, PAD0, p2, 0); }
    static bool highlighted(int id) { return node(id)->Flags & SM_DLF_HIGHLIGHTED; }
};

TEST_F(Dispatch, AControlMessageGoesHookProcedureRootCallbackPlugInThenDefault) {
    SM_RegisterSMP(SM_DL_BUTTON, pluginProc, SMB_RenderButton, 1);
    SM_ScreenLink(1);
    reinterpret_cast<_sm_dlbaseinfo*>(node(60))->Callback =
        ee_addr(reinterpret_cast<const void*>(nodeCallback));
    // The hook is registered and the log cleared after the screen is open, so the messages of the
    // opening do not come before the Accept in the log.
    SM_RegisterVIZACallback(hook);
    calls.clear();
    press(SM_MSG_ACCEPT);
    // At least five, not exactly five: the default handler then opens screen 2, and that link can
    // log messages of its own.
    ASSERT_GE(calls.size(), 5u);
    // The hook is called without a node, logged as -1. The procedure runs twice, first for the
    // focused button 60 and then for the screen root 1, before the button's own callback and the
    // plug-in of its type.
    const char* who[] = {"hook", "proc", "proc", "callback", "plugin"};
    const int id[] = {-1, 60, 1, 60, 60};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i].who, who[i]) << i;
        EXPECT_EQ(calls[i].id, id[i]) << i;
        EXPECT_EQ(calls[i].msg, SM_MSG_ACCEPT) << i;
        EXPECT_EQ(calls[i].p1, PAD0) << i;
    }
    EXPECT_EQ(SM_GetCurScreen(), 2); // the default handler follows the button's screen link
}

TEST_F(Dispatch, AnAcknowledgedStageEndsTheDelivery) {
    SM_ScreenLink(1);
    // The acknowledgement comes from the procedure's call for button 60. That ends the delivery
    // before the root's turn and before the default handler, so one call is logged and the link to
    // screen 2 is not followed.
    onMessage = [](_smdlhdr* This, int msg, int, int, int) {
        if (msg == SM_MSG_ACCEPT && This->ID == 60) SM_AcknowledgeMsg();
    };
    calls.clear();
    press(SM_MSG_ACCEPT);
    EXPECT_EQ(callsOf(SM_MSG_ACCEPT).size(), 1u);
    EXPECT_EQ(SM_GetCurScreen(), 1);
}

TEST_F(Dispatch, CancelGoesBackAndTheCoveredScreenIsShownAgain) {
    SM_ScreenLink(1);
    press(SM_MSG_ACCEPT);
    ASSERT_EQ(SM_GetCurScreen(), 2);
    calls.clear();
    press(SM_MSG_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), 1);
    std::vector<int> screen1;
    // Keeping only the root's messages from 0xe00 up leaves the update and state messages of the
    // reopening, in the order they arrived.
    for (const LoggedMsg& c : calls)
        if (c.id == 1 && c.msg >= 0xe00) screen1.push_back(c.msg);
    EXPECT_EQ(screen1, (std::vector<int>{SM_MSG_PREINITIALUPDATE, SM_MSG_INITIALUPDATE, SM_MSG_RESTORESTATE,
                                         SM_MSG_SYNC}));
    EXPECT_EQ(SM_GetSelectedControl(), 60);
    press(SM_MSG_CANCEL); // the only screen left: nothing
    EXPECT_EQ(SM_GetCurScreen(), 1);
    // With screen 1 alone on the stack there is no screen beneath it, which is reported as -1.
    EXPECT_EQ(SM_GetPrevScreen(0), -1);
}

TEST_F(Dispatch, FocusMovesSkipDisabledControlsAndStopAtANullLink) {
    SM_ScreenLink(1);
    EXPECT_TRUE(highlighted(60));
    calls.clear();
    // The move follows 60's down link to 61, finds it disabled and goes on along 61's down link to
    // 62, so one press passes two links.
    press(SM_MSG_DOWN, 1);
    EXPECT_EQ(SM_GetSelectedControl(), 62);
    EXPECT_FALSE(highlighted(60));
    EXPECT_TRUE(highlighted(62));
    ASSERT_FALSE(callsOf(SM_MSG_FOCUSLOST).empty());
    EXPECT_EQ(callsOf(SM_MSG_FOCUSLOST)[0].id, 60);
    EXPECT_EQ(callsOf(SM_MSG_FOCUSGAINED)[0].id, 62);
    press(SM_MSG_DOWN, 1); // no link down
    EXPECT_EQ(SM_GetSelectedControl(), 62);
    press(SM_MSG_UP, 0); // not pressed
    EXPECT_EQ(SM_GetSelectedControl(), 62);
    press(SM_MSG_UP, 1); // 61 is disabled, and its own link leads on to 60
    EXPECT_EQ(SM_GetSelectedControl(), 60);
}

TEST_F(Dispatch, AFocusWithoutPlugInCutsTheScreenOff) {
    // The generator refuses such a focus; it is set in the imported block.
    reinterpret_cast<_sm_dlscreen*>(screenRoot(1))->DefaultFocus =
        SM_DLLink(SM_DLFindObjectByID(screenRoot(1), 70));
    SM_ScreenLink(1);
    EXPECT_EQ(SM_GetSelectedControl(), 70);
    calls.clear();
    // The focus is a text node, whose type has no plug-in. The message is then dropped before the
    // first logged stage, so not even the screen's procedure sees it, and the focus cannot be
    // moved away with the pad.
    press(SM_MSG_ACCEPT);
    press(SM_MSG_DOWN, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(SM_GetSelectedControl(), 70);
}

TEST_F(Dispatch, ALinkInsideInitialUpdateLeavesNoFocusGainedOrSync) {
    // The handler opens screen 4 while the link to screen 3 is still running. When it returns,
    // screen 3 is no longer current, so the outer link has to stop there; otherwise 3 would be
    // told of a focus and a sync it no longer has.
    onMessage = [](_smdlhdr* This, int msg, int, int, int) {
        if (This->ID == 3 && msg == SM_MSG_INITIALUPDATE) SM_ScreenLink(4);
    };
    SM_ScreenLink(1);
    calls.clear();
    SM_ScreenLink(3);
    EXPECT_EQ(SM_GetCurScreen(), 4);
    for (const LoggedMsg& c : calls) {
        if (c.id == 3) { EXPECT_TRUE(c.msg != SM_MSG_SYNC && c.msg != SM_MSG_FOCUSGAINED) << c.msg; }
    }
    // The inner link must still run to its end, so screen 4 has to get its own Sync.
    bool synced4 = false;
    for (const LoggedMsg& c : callsOf(SM_MSG_SYNC)) synced4 |= c.id == 4;
    EXPECT_TRUE(synced4);
}

TEST_F(Dispatch, MessagesToACoveredScreenAreDropped) {
    SM_ScreenLink(1);
    SM_ScreenLink(2);
    calls.clear();
    EXPECT_EQ(SM_SendMessage(1, SM_MSG_START, PAD0, 11, 0), 0);
    EXPECT_EQ(SM_SendMessage(60, SM_MSG_ACCEPT, PAD0, 6, 0), 0); // not a control of the current screen
    EXPECT_TRUE(calls.empty());
    SM_ScreenLink(5); // an overlay: screen 2 stays shown but is not on top
    calls.clear();
    SM_SendMessage(2, SM_MSG_START, PAD0, 11, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatch, AnOverlayKeepsTheScreenBeneathAndCancelReturnsWithInitialUpdateOnly) {
    SM_ScreenLink(1);
    // The focus is moved off the default 60 first; otherwise a focus restored from the menu could
    // not be told from the one saved by the link.
    press(SM_MSG_DOWN, 1); // focus on 62
    SM_ScreenLink(5);
    EXPECT_EQ(SM_GetCurScreen(), 5);
    EXPECT_EQ(SM_GetSelectedControl(), 90);
    // The link stored screen 1's focus as its default focus.
    EXPECT_EQ(SM_DLNode(reinterpret_cast<_sm_dlscreen*>(screenRoot(1))->DefaultFocus)->ID, 62);
    draws.clear();
    onSystemStack([] { SM_Render(); });
    EXPECT_EQ(ofKind(DrawRecord::SPRITE).size(), 2u); // screen 1's text under the overlay
    calls.clear();
    press(SM_MSG_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), 1);
    EXPECT_EQ(SM_GetSelectedControl(), 62);
    std::vector<int> screen1;
    for (const LoggedMsg& c : calls)
        if (c.id == 1 && c.msg >= 0xe00) screen1.push_back(c.msg);
    // Screen 1 stayed shown under the overlay, so its return needs neither the PreInitialUpdate
    // nor the RestoreState that a screen covered by a full one gets.
    EXPECT_EQ(screen1, (std::vector<int>{SM_MSG_INITIALUPDATE, SM_MSG_SYNC}));
}

TEST_F(Dispatch, RenderPassesCarryTheContextAndTheElapsedTime) {
    SM_ScreenLink(1);
    calls.clear();
    std::vector<_sm_dldc> seen;
    // Pass 0 carries the address of the drawing context in p2. It is copied during the call, so
    // the checks after the render do not depend on how long the context lives.
    onMessage = [&seen](_smdlhdr*, int msg, int p1, int p2, int) {
        if (msg == SM_MSG_RENDER && p1 == 0) seen.push_back(*host_ptr_as<_sm_dldc>(static_cast<u32>(p2)));
    };
    onSystemStack([] { SM_Render(); });
    const auto r = callsOf(SM_MSG_RENDER);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].p1, 0);
    EXPECT_EQ(r[0].p3, 0); // the first render
    EXPECT_EQ(r[1].p1, 1);
    EXPECT_EQ(r[1].p2, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Alpha, 0x80);
    // The region includes its last pixel, so a screen 640 wide ends at 639.
    EXPECT_EQ(seen[0].Rgn.R, 639);
}

TEST_F(Dispatch, ScreenLinkRefusesAScreenOutsideTheTableAndAFullStack) {
    consoleOf([] { SM_KillSystem(); });
    // The system is restarted with room for two screens, and the menus have to be loaded again
    // because the restart comes after the fixture's load. Screens 1 and 2 then fill the stack, and
    // a link to 3 is refused without changing the current screen.
    SM_InitSystem(2, finder);
    load(kMenus);
    SM_ScreenLink(1);
    std::string out = consoleOf([] { SM_ScreenLink(40); });
    EXPECT_NE(out.find("screen 40 is not in the menu resource"), std::string::npos) << out;
    EXPECT_EQ(SM_GetCurScreen(), 1);
    SM_ScreenLink(2);
    out = consoleOf([] { SM_ScreenLink(3); });
    EXPECT_NE(out.find("screen 3 refused"), std::string::npos) << out;
    EXPECT_EQ(SM_GetCurScreen(), 2);
    SM_ScreenLink(1); // going back needs no room
    EXPECT_EQ(SM_GetCurScreen(), 1);
}

// A list box of 1 header row and 5 shown of 20, with a label column and a data column.
_sm_dllistbox* makeListBox(_smdlhdr* root) {
    // The tree keeps links to the node, its cells, the text and the size arrays after this
    // function returns, so they are allocated or static, not locals on the stack.
    auto* lb = static_cast<_sm_dllistbox*>(x_fn_malloc(sizeof(_sm_dllistbox), "", 0));
    std::memset(lb, 0, sizeof *lb);
    _smdlhdr& h = lb->BaseInfo.Hdr;
    h.ID = 200, h.Type = SM_DL_LISTBOX, h.Alpha = 255, h.Flags = SM_DLF_VISIBLE | SM_DLF_FOCUSLINKS;
    h.x = 200, h.y = 200, h.w = 100, h.h = 100, h.xScale = h.yScale = 1.0f;
    auto* cells = static_cast<_celldata*>(x_fn_malloc(40 * sizeof(_celldata), "", 0));
    static char text[] = "AB";
    // Forty cells are 20 rows of 2 columns stored row by row: the cell at row r and column c is
    // cells[r * 2 + c].
    for (int i = 0; i < 40; ++i) cells[i] = {ee_addr(text), 0};
    static u32 widths[1] = {50}, heights[1] = {12};
    lb->Data = ee_addr(cells);
    // The five physical rows include the permanent header, which leaves four that scroll: from
    // start row 1 the box shows rows 1 to 4.
    lb->PhysicalRows = 5, lb->PhysicalColumns = 2, lb->LogicalRows = 20, lb->LogicalColumns = 2;
    lb->CurrentRow = 1, lb->CurrentColumn = 1, lb->RenderStartRow = 1, lb->RenderStartCol = 1;
    lb->PermanentRows = 1, lb->PermanentColumns = 1;
    lb->DataHiFont = 1;
    lb->pColumns = ee_addr(widths), lb->pRows = ee_addr(heights);
    h.pParent = SM_DLLink(root);
    // The box goes in front of the existing children. The old first child has to be saved in pNext
    // before pChildren is overwritten, or the screen's other controls would be lost from the tree.
    h.pNext = root->pChildren;
    root->pChildren = SM_DLLink(lb);
    return lb;
}

TEST_F(Dispatch, AListBoxScrollsByOneRowAndShowsItsCurrentCellInTheHighlightFont) {
    SM_ScreenLink(1);
    _sm_dllistbox* lb = makeListBox(screenRoot(1));
    SM_SwitchControlFocus(200);
    ASSERT_EQ(SM_GetSelectedControl(), 200);
    for (int i = 0; i < 3; ++i) press(SM_MSG_DOWN, 1);
    EXPECT_EQ(lb->CurrentRow, 4);
    EXPECT_EQ(lb->RenderStartRow, 1); // rows 1 to 4 shown
    press(SM_MSG_DOWN, 1);
    EXPECT_EQ(lb->CurrentRow, 5);
    EXPECT_EQ(lb->RenderStartRow, 2); // scrolled by one
    press(SM_MSG_DOWN, 0);
    EXPECT_EQ(lb->CurrentRow, 5);
    // Four presses lead from row 5 back to row 1; the other two must leave it there, as the header
    // cannot become the current row.
    for (int i = 0; i < 6; ++i) press(SM_MSG_UP, 1);
    EXPECT_EQ(lb->CurrentRow, 1); // row 0 is the header
    EXPECT_EQ(lb->RenderStartRow, 1);
    EXPECT_EQ(SM_GetSelectedControl(), 200); // the list box took the directions

    draws.clear();
    drawScreen(1);
    int tall = 0, cells = 0;
    for (const DrawRecord& r : ofKind(DrawRecord::SPRITE)) {
        if (r.X() < 200) continue; // screen 1's own text
        ++cells;
        tall += r.H() == 12.0f;
    }
    EXPECT_EQ(cells, 2 * 5 * 2); // two glyphs in each of 5 x 2 cells
    EXPECT_EQ(tall, 2);          // the current cell, in the 12-pixel font

    // A cell without text draws nothing.
    host_ptr_as<_celldata>(lb->Data)[2 * 2 + 1].Data = 0;
    draws.clear();
    drawScreen(1);
    cells = 0;
    for (const DrawRecord& r : ofKind(DrawRecord::SPRITE)) cells += r.X() >= 200;
    // Element 2 * 2 + 1 is row 2, column 1, which is in view with start row 1, so its two glyphs
    // are missing: 20 - 2 = 18.
    EXPECT_EQ(cells, 2 * 5 * 2 - 2);
}

TEST_F(Dispatch, AListBoxAcknowledgesDirectionsItCannotFollow) {
    SM_ScreenLink(1);
    _sm_dllistbox* lb = makeListBox(screenRoot(1));
    lb->BaseInfo.Links.pDown = SM_DLLink(node(60)); // followed by the default handler if it got the message
    SM_SwitchControlFocus(200);
    // Row 19 is the last of 20, and start row 16 shows rows 16 to 19, so there is nothing left to
    // scroll to.
    lb->CurrentRow = 19, lb->RenderStartRow = 16;
    press(SM_MSG_DOWN, 1); // the last row
    EXPECT_EQ(lb->CurrentRow, 19);
    press(SM_MSG_DOWN, 0); // not pressed
    // The focus staying on the box shows that the press at the last row was acknowledged: the
    // default handler would have followed the down link to button 60.
    EXPECT_EQ(SM_GetSelectedControl(), 200);
}

} // namespace
