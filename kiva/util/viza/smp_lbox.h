// The list-box control (node type 11): a table of texts with permanent header rows and columns, a
// scrolling part and a current cell drawn in a highlight font while the list box has the focus. Built at
// run time by its owner and linked into a screen's display list, never stored in a screen block; the node
// and its cells are heap blocks that the list box frees when it receives Destroy (the width and height
// arrays stay the owner's).
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

struct _celldata {
    u32 Data; // the cell's text (char), 0 for none
    u32 Type; // not read
};

struct _sm_dllistbox {
    _sm_dlbaseinfo BaseInfo;           // type 11
    u32 Data;                          // _celldata: LogicalRows x LogicalColumns cells, row after row
    u8 PhysicalRows, PhysicalColumns;  // shown, permanent ones included
    u8 LogicalRows, LogicalColumns;    // of data, permanent ones included
    u8 CurrentRow, CurrentColumn;      // logical
    u8 RenderStartRow, RenderStartCol; // logical row and column of the first scrolling row and column
    u8 PermanentRows, PermanentColumns;
    u8 HeaderFont, HeaderFontClut;
    u8 DataFont, DataFontClut;
    u8 DataHiFont, DataHiFontClut;
    u32 pColumns; // u32 widths in pixels (low 16 bits); scrolling columns use the last permanent one's
    u32 pRows;    // u32 heights, likewise
    u16 TextFlags;
};

s32 SMLB_ListboxProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
void SMLB_RenderListbox(_smdlhdr* This, _sm_dldc DC);
// The text node of the visible cell at physical row Row and column Col.
void SMLB_BuildText(_sm_dllistbox* LBox, _sm_dltext* pText, s32 Row, s32 Col);
