// The menu resource ("frontend\FE_game.exp") and its manager: import of the whole image, the fix-up of the
// links inside screen blocks, screen snapshots, sprites, fonts, glyph images and the strings of one language.
//
// File: the version word, the 84-byte header, then the ten areas it names (byte offsets from the version
// word, little-endian). The import checks every offset, length, link, screen number and name against the
// image before it keeps anything; a resource that fails is refused with a console message.
#pragma once
#include "base/x_bitmap.h"
#include "base/x_stdio.h"
#include "base/x_types.h"
#include "util/viza/KivaDraw.h"
#include "util/viza/SM_DList.h"

struct _font;
struct _progressBar;

constexpr u32 SM_RES_VERSION_BITMAPFONT = 0x20001213; // fonts as glyph tables and bits
constexpr u32 SM_RES_VERSION_KIVAFONT = 0x20010312;   // fonts as ".fnt" images of the engine

struct _sm_res_header {
    s32 TextureTable, TextureTableLen;   // NTextures = length / 28
    s32 FontTable, FontTableLen;         // NFonts = length / 32 (bitmap fonts) or / 160 (engine fonts)
    s32 FontClutTable, FontClutTableLen; // 4 bytes a palette; 0 = none
    s32 FontData, FontDataLen;           // glyph tables (bitmap fonts); length not used
    s32 LanguageTable, LanguageTableLen; // NLanguages = length / 8
    s32 StringTable, StringTableLen;     // the length ends the last language's block
    s32 ScreenTable, ScreenTableLen;     // NScreens = length / 12
    s32 ScreenData, ScreenDataLen;       // length not used
    s32 TextureData, TextureDataLen;     // length not used
    s32 CharData, CharDataLen;           // length not used
    s32 FirstScreen;                     // not used
};
static_assert(sizeof(_sm_res_header) == 84);

struct _sm_texture_element {
    u32 VramAddr; // in memory: the sprite's _vram_bitmap
    u32 SMFlags;  // bit 0: the image exists
    s16 BitsPerPixel;
    s16 Width, Height;
    s16 NClutColors; // 0 for a direct-colour image
    u16 Flags;       // carried, not used
    s16 TPage;
    s32 ImageOffset; // from TextureData
    s32 ClutOffset;  // from TextureData
};
static_assert(sizeof(_sm_texture_element) == 28);

struct _sm_font_element {
    s32 Active, Unused;
    s16 NClutColors; // colours per palette (16-bit colours)
    s16 MaxOffsetY;  // glyph offset that lines up with the top of a text box
    s16 MaxHeight;   // line height in pixels
    s16 NCluts;      // palettes (colour variants)
    s16 DefaultKern; // extra pixels between glyphs
    s16 Padding;
    s32 CharOffset;     // glyph table, from FontData (bitmap fonts)
    s32 DataBitsStart;  // glyph bits, from CharData
    s32 DataBitsLength; // glyph bits, or the ".fnt" image of an engine font
};
static_assert(sizeof(_sm_font_element) == 32);

struct _sm_font_name {
    char FontName[128]; // NUL-terminated
};
static_assert(sizeof(_sm_font_name) == 128);

// One glyph of a bitmap font; the table holds characters 0x20 to 0x7F.
struct _sm_font_char {
    u32 DataOffset;    // glyph bits, from CharData
    s8 Width, Height;  // 0 = no image
    s8 PhysicalWidth;  // advance
    s8 BaselineOffset; // top of the glyph below the line's reference position
    u32 ScaledHeight;  // drawn height
};
static_assert(sizeof(_sm_font_char) == 12);
constexpr s32 SM_FONT_NCHARS = 96;

struct _sm_lang_table_element {
    s32 Offset; // the language's block, from StringTable
    s32 NStrings;
};
static_assert(sizeof(_sm_lang_table_element) == 8);

struct _sm_screen_element {
    s32 Offset; // the screen's block, from ScreenData
    s32 Len;
    u32 pScreen; // in memory: the block (_sm_dlscreen) or 0
};
static_assert(sizeof(_sm_screen_element) == 12);

struct _sm_restimer {
    s32 Timer;    // page-flip count up to which the resource stays; -1 = always
    s16 RefCount; // while above 0 a release only takes one away
};

struct _sm_char {
    s32 __Unused;
    s32 CharTimer; // page-flip count up to which the image stays
    u16 SMFlags;   // bit 0: image built
    _vram_bitmap Vram;
};

struct _sm_font {
    s32 Active; // glyph bits loaded (bitmap fonts)
    _sm_font_char CharInfo[SM_FONT_NCHARS];
    u8* CharBits[SM_FONT_NCHARS]; // per glyph its bits inside CharBitsBlock; null without image
    _sm_char** Char;              // per palette, 96 glyph images
    u8** Clut;                    // per palette, its colours
    _sm_font_element* TableEntry;
    u8 NumInUse; // glyph images built and not released
    _sm_restimer FontTimer;
    s32 IsKivaFormat;
    _font* KivaFont;
    u8* CharBitsBlock; // the loaded glyph bits (a glyph's bits need not start the block)
};

struct _sm_resource {
    X_FILE* In;
    char Name[512];
    s32 Init; // 1 once an import has completed
    _sm_res_header Header;

    s16 NTextures;
    _sm_texture_element* Texture;
    u32* ChromaKey;
    _sm_restimer* TexTimer;
    _vram_bitmap* VramPool;

    s16 NFonts;
    _sm_font_element* FontTable;
    _sm_font_name* FontNameTable; // null for bitmap fonts
    _sm_font* Font;
    u32 FontVersion;

    s16 NLanguages;
    _sm_lang_table_element* LangTable;
    s32 CurrentLanguage;
    char* StringBuffer;
    char** StringTable;

    s16 NScreens;
    _sm_screen_element* Screen;
    _sm_screen_element* ScreenOriginal; // per screen its snapshot block (preload)
    s16* ScreenFlags;                   // bit 0: brought in as the source of an instance link
    s16* RefCount;

    s32 NeverFreeResources;
    _progressBar* pLoadProgress;
    void* pExpFile; // the image as passed in; owned from the import on

    u32 ImageSize; // bytes of the resource from its version word; every read is checked against it
};

extern _sm_resource Resource;

// Sprite hold modes of SM_GetSpriteImage.
enum { SM_HOLD_NORMAL = 1, SM_HOLD_ALWAYS = 2, SM_HOLD_LOCKED = 3 };

void SM_InitResourceModule();
void SM_KillResourceModule();
void SM_PrepSetResourcePreload(s32 BufferSize);
// Imports the resource at pExpMaster + nPtrOffset. pExpMaster is a block of the base heap (as x_LoadFile
// returns it); its size bounds every read. On success the image belongs to the resource (freed by
// SM_KillResource) and 1 is returned. A resource that cannot be taken (unknown version, an offset, length,
// link, screen number or name outside the image, a cyclic chain) is refused with a console message:
// nothing is kept, the image stays the caller's, and 0 is returned.
s32 SM_InitResourcePtr(void* pExpMaster, u32 nPtrOffset, _progressBar* pProgressBar);
void SM_KillResource();
void SM_ManageResource();
void SM_LogActiveResources();

_vram_bitmap* SM_GetSpriteImage(s32 ID, s32 Mode); // null for a sprite outside the table
void SM_ReleaseSprite(s32 ID);
void SM_ReleaseAllSprites(s32 ForceReleaseAll);

_sm_font* SM_GetFont(s32 ID);
s16 SM_GetFontKern(s32 ID);
s16 SM_GetFontMaxOffsetY(s32 ID);
s16 SM_GetFontMaxCharHeight(s32 ID);
_vram_bitmap* SM_GetCharImage(u8 ID, s32 Font, s32 Clut); // glyph = character - 0x20; null without image
void SM_ReleaseFont(s32 ID);
void SM_ReleaseAllFonts();

_sm_dlscreen* SM_GetScreen(s32 ID); // null when not in memory
s32 SM_IsValidScreen(s32 ID);
void SM_LoadScreen(s32 ID);
void SM_ReleaseScreen(s32 ID);
void SM_ReleaseAllScreens(s32 ForceReleaseAll);

char* SM_GetStringByID(s32 ID);
void SM_SetLanguagePtr(s32 Lang, u8* pExp);
