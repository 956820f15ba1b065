/*
 * Moves the current cell of a list box on direction messages and draws the part of its table that
 * is in view. SMLB_ListboxProc passes messages to the handlers in ListboxMap; those for directions
 * change the current row or column and let KeepInBounds scroll the view after it.
 * SMLB_RenderListbox walks the physical cells and has SMLB_BuildText make a temporary text node
 * for each one that has data. Logical numbers count cells of the data, physical ones places on
 * screen, and both include the permanent rows and columns.
 */
#include "util/viza/smp_lbox.h"

#include "base/x_memory.h"
#include "base/x_string.h"
#include "util/viza/SM_SMngr.h"

namespace {

_sm_dllistbox* lbox(_smdlhdr* n) { return reinterpret_cast<_sm_dllistbox*>(n); }

// Clamps the current cell to the data and scrolls by the least that brings it into view. With 5
// physical rows, 1 of them permanent, 4 rows scroll: at RenderStartRow 1, moving to row 5 makes
// the start 5 - 4 + 1 = 2, so rows 2 to 5 show.
void KeepInBounds(_sm_dllistbox* lb) {
    s32 col = lb->CurrentColumn, row = lb->CurrentRow;
    s32 startCol = lb->RenderStartCol, startRow = lb->RenderStartRow;
    const s32 logCols = lb->LogicalColumns, logRows = lb->LogicalRows;
    const s32 permCols = lb->PermanentColumns, permRows = lb->PermanentRows;
    const s32 physCols = lb->PhysicalColumns, physRows = lb->PhysicalRows;
    if (logCols && logRows) {
        if (col > logCols - 1) col = logCols - 1;
        if (row > logRows - 1) row = logRows - 1;
    }
    // Applied after the upper limit, so it wins: when the data has nothing but permanent rows, the
    // current row rests just past them and no cell is drawn as current.
    if (col < permCols) col = permCols;
    if (row < permRows) row = permRows;
    if (col - startCol >= physCols - permCols) startCol = col - (physCols - permCols) + 1;
    if (row - startRow >= physRows - permRows) startRow = row - (physRows - permRows) + 1;
    if (col < startCol) startCol = col;
    if (row < startRow) startRow = row;
    lb->CurrentColumn = static_cast<u8>(col);
    lb->CurrentRow = static_cast<u8>(row);
    lb->RenderStartCol = static_cast<u8>(startCol);
    lb->RenderStartRow = static_cast<u8>(startRow);
}

s32 moved(_sm_dllistbox* lb) {
    KeepInBounds(lb);
    // Consumes the message even at the edge of the table, so it does not go on to the default
    // handler.
    SM_AcknowledgeMsg();
    return 0;
}

// Each direction moves only while pressed (Param2 not 0) and is acknowledged either way.
s32 OnUp(_smdlhdr* This, s32, s32, s32 Param2, s32) {
    _sm_dllistbox* lb = lbox(This);
    if (Param2 && lb->CurrentRow > lb->PermanentRows) --lb->CurrentRow;
    return moved(lb);
}

s32 OnDown(_smdlhdr* This, s32, s32, s32 Param2, s32) {
    _sm_dllistbox* lb = lbox(This);
    // The subtraction is done in s32, so an empty list compares with -1 and the row does not move.
    if (Param2 && lb->CurrentRow < lb->LogicalRows - 1) ++lb->CurrentRow;
    return moved(lb);
}

s32 OnLeft(_smdlhdr* This, s32, s32, s32 Param2, s32) {
    _sm_dllistbox* lb = lbox(This);
    if (Param2 && lb->CurrentColumn > lb->PermanentColumns) --lb->CurrentColumn;
    return moved(lb);
}

s32 OnRight(_smdlhdr* This, s32, s32, s32 Param2, s32) {
    _sm_dllistbox* lb = lbox(This);
    if (Param2 && lb->CurrentColumn < lb->LogicalColumns - 1) ++lb->CurrentColumn;
    return moved(lb);
}

s32 OnDestroy(_smdlhdr* This, s32, s32, s32, s32) {
    _sm_dllistbox* lb = lbox(This);
    // The cells go first because their address is in the node. The texts they point to are not
    // freed, and This is invalid once the handler returns.
    if (lb->Data) x_free(host_ptr(lb->Data));
    x_free(lb);
    return 0;
}

const _sm_msgmapstruct ListboxMap[] = {
    {SM_MSG_UP, SM_ANY_CONTROL, OnUp},           {SM_MSG_DOWN, SM_ANY_CONTROL, OnDown},
    {SM_MSG_LEFT, SM_ANY_CONTROL, OnLeft},       {SM_MSG_RIGHT, SM_ANY_CONTROL, OnRight},
    {SM_MSG_DESTROY, SM_ANY_CONTROL, OnDestroy}, {0, 0, nullptr},
};

s32 size16(u32 table, s32 i) { return static_cast<s32>(host_ptr_as<u32>(table)[i] & 0xFFFF); }

// Offset of physical column (or row) xi, -1 for none: the permanent sizes up to it, then the last
// permanent size for each scrolling one.
s32 offsetOf(u32 table, s32 xi, s32 perm) {
    if (xi < 0) return 0;
    s32 o = 0;
    const s32 n = xi < perm ? xi : perm;
    for (s32 i = 0; i < n; ++i) o += size16(table, i);
    // With permanent widths 100 and 40, columns 0 to 3 start at 0, 100, 140 and 180. Without
    // permanent ones the caller passes -1, so entry perm - 1 is not read here.
    if (xi > perm) o += (xi - perm) * size16(table, perm - 1);
    return o;
}

// Size of physical column (or row) c; a list box without permanent ones has none for its scrolling part.
s32 sizeOf(u32 table, s32 c, s32 perm) {
    if (c < perm) return size16(table, c);
    return perm > 0 ? size16(table, perm - 1) : 0;
}

} // namespace

s32 SMLB_ListboxProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    // Messages without a row in the map return 0 unacknowledged.
    return SM_WalkMessageMap(ListboxMap, This, Msg, Param1, Param2, Param3);
}

// Scrolling changes which data a place shows, not where it is drawn. With one permanent row 20
// high and RenderStartRow 4, physical row 2 shows logical row 5 at offset 40.
void SMLB_BuildText(_sm_dllistbox* lb, _sm_dltext* t, s32 r, s32 c) {
    x_memset(t, 0, sizeof *t);
    // The copy brings the list box's own position, to which the cell's offset is added below; the
    // type has to be replaced because the copied one is the list box's.
    t->Hdr = lb->BaseInfo.Hdr;
    t->Hdr.Type = SM_DL_TEXT;
    s32 font = lb->DataFont, clut = lb->DataFontClut;
    const s32 permCols = lb->PermanentColumns, permRows = lb->PermanentRows;
    s32 lc, xi, lr, yi;
    if (c < permCols) {
        font = lb->HeaderFont, clut = lb->HeaderFontClut;
        lc = c, xi = c;
    } else {
        lc = lb->RenderStartCol + (c - permCols);
        xi = permCols ? c : -1;
    }
    if (r < permRows) {
        font = lb->HeaderFont, clut = lb->HeaderFontClut;
        lr = r, yi = r;
    } else {
        lr = lb->RenderStartRow + (r - permRows);
        yi = permRows ? r : -1;
    }
    const s32 xo = offsetOf(lb->pColumns, xi, permCols), yo = offsetOf(lb->pRows, yi, permRows);
    t->Hdr.w = static_cast<s16>(sizeOf(lb->pColumns, c, permCols));
    t->Hdr.h = static_cast<s16>(sizeOf(lb->pRows, r, permRows));
    const _celldata* cells = host_ptr_as<_celldata>(lb->Data);
    t->pString = cells && lr < lb->LogicalRows && lc < lb->LogicalColumns
                     ? cells[lr * lb->LogicalColumns + lc].Data
                     : 0;
    t->StringIndex = -1;
    t->Font = static_cast<s8>(font);
    t->FontClut = static_cast<s8>(clut);
    if (lr == lb->CurrentRow && lc == lb->CurrentColumn) {
        t->FontHighlighted = static_cast<s8>(lb->DataHiFont);
        t->FontHighlightedClut = static_cast<s8>(lb->DataHiFontClut);
    } else {
        // The other cells get their normal font as highlight font too, so that focus on the list
        // box changes the look of the current cell alone.
        t->FontHighlighted = static_cast<s8>(font);
        t->FontHighlightedClut = static_cast<s8>(clut);
    }
    t->FontDisabled = static_cast<s8>(font);
    t->FontDisabledClut = static_cast<s8>(clut);
    t->Hdr.x = static_cast<s16>(t->Hdr.x + xo);
    t->Hdr.y = static_cast<s16>(t->Hdr.y + yo);
    t->TextFlags = lb->TextFlags;
}

void SMLB_RenderListbox(_smdlhdr* This, _sm_dldc DC) {
    _sm_dllistbox* lb = lbox(This);
    for (s32 r = 0; r < lb->PhysicalRows; ++r) {
        // The same mapping as in SMLB_BuildText; the two must agree, or cells would be skipped by
        // the wrong index. Places past the end of the data stay empty.
        const s32 lr = r < lb->PermanentRows ? r : lb->RenderStartRow + (r - lb->PermanentRows);
        if (lr >= lb->LogicalRows) continue;
        for (s32 c = 0; c < lb->PhysicalColumns; ++c) {
            const s32 lc = c < lb->PermanentColumns ? c : lb->RenderStartCol + (c - lb->PermanentColumns);
            if (lc >= lb->LogicalColumns) continue;
            _sm_dltext text;
            SMLB_BuildText(lb, &text, r, c);
            SM_DLDrawTextString(&text.Hdr, &DC);
        }
    }
}
