/*
 * Turns a menu resource image in memory into usable screens, sprites, glyphs and strings.
 * SM_InitResourcePtr runs Checker over the whole image, and only after that passes does Import
 * copy the tables into the global Resource, which the remaining functions share. Import, the link
 * fix-up and the on-demand loads index the image without checking bounds again, so they rely on
 * that pass and on the image staying allocated until SM_KillResource. Screens are held by load
 * counts, sprites by counts and timers, glyphs by timers; SM_ManageResource drops images whose
 * time has run out.
 */
#include "util/viza/SM_Imprt.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

_sm_resource Resource;

namespace {

s32 Init = 0;
s32 PrepPreload = 0;
s32 PreloadBufferSize = 0;

constexpr s32 kTextureEntry = 28, kFontEntry = 32, kFontEntryKiva = 160, kFontName = 128;
constexpr s32 kLangEntry = 8, kScreenEntry = 12, kGlyphTable = SM_FONT_NCHARS * 12;
constexpr s32 kHoldFrames = 30; // a fetched image stays this many page flips

// The resource's first byte (the version word); every offset of the header counts from here.
u8* ResBase = nullptr;

bool KivaLayout() { return Resource.FontVersion == SM_RES_VERSION_KIVAFONT; }
// A Kiva entry is the same 32-byte record followed by a 128-byte name, 160 in all, so the first
// kFontEntry bytes read alike in both layouts and only the stride differs.
s32 FontEntrySize(u32 version) { return version == SM_RES_VERSION_KIVAFONT ? kFontEntryKiva : kFontEntry; }

// A request of zero or fewer bytes still gets a 16-byte block, so a null result means failure and
// not an empty table. The upper limit keeps the size within the s32 the heap call takes.
void* Alloc(s64 bytes) {
    if (bytes <= 0) bytes = 16;
    if (bytes > 0x7FFFFFF0) return nullptr;
    return x_fn_malloc(static_cast<s32>(bytes), "", 0);
}
void* AllocZero(s64 bytes) {
    void* p = Alloc(bytes);
    // Clears the size Alloc really asked for, which is 16 when bytes is zero or negative.
    if (p) x_memset(p, 0, static_cast<s32>(bytes > 0 ? bytes : 16));
    return p;
}
void Free(void* p) {
    if (p) x_free(p);
}

// Bytes of a sprite's image (64-bit: a damaged size must not overflow before it is checked).
s64 SpriteImageSize(const _sm_texture_element& t) {
    // Two pixels share a byte here, so 64 x 32 takes 1024 bytes. The general formula below would
    // give 0, because 4 / 8 is 0 in integers.
    if (t.BitsPerPixel == 4) return s64(t.Width) * t.Height / 2;
    return s64(t.BitsPerPixel / 8) * t.Width * t.Height;
}

s32 SpriteFormat(s32 nClutColors, s32 bpp) {
    // A palette decides the format before the depth does. Without one, only depths of 16, 24 and
    // 32 have a format and every other depth gives -1.
    if (nClutColors > 0) return bpp == 8 ? 0x1C : 0x12;
    switch (bpp) {
    case 16: return 4;
    case 24: return 8;
    case 32: return 0x0C;
    default: return -1;
    }
}

// Glyph depth from the font's palette size: none 16 bits, up to 16 colours 4 bits, else 8 bits.
s32 GlyphBits(s32 nClutColors) { return nClutColors == 0 ? 16 : nClutColors <= 16 ? 4 : 8; }
s32 GlyphFormat(s32 nClutColors) { return nClutColors == 0 ? 4 : nClutColors <= 16 ? 0x12 : 0x1C; }
// Stored size of one font palette, and so the distance from one palette to the next: two bytes a
// colour, rounded up to 8. 16 colours take 32 bytes; 3 colours take 6, rounded to 8.
s32 ClutSize(const _sm_font_element& f) { return (f.NClutColors * 2 + 7) & ~7; }
// The texture upload reads a palette of n 32-bit colours as whole quadwords.
s64 PaletteRead(s32 nColours) { return (s64(nColours) * 4 + 15) & ~s64(15); }
// Glyph images hand NClutColors 32-bit colours of their palette to the upload; the block is padded so that
// the last palette's read stays inside it.
s32 ClutBlockSize(const _sm_font_element& f) {
    // With 4 palettes of 16 colours each palette is stored in 32 bytes but read as 64, so tail is
    // 32 and the block is 4 * 32 + 32 = 160 bytes.
    const s32 tail = s32(PaletteRead(f.NClutColors)) - ClutSize(f);
    return f.NCluts * ClutSize(f) + (tail > 0 ? tail : 0);
}

// Bytes a node occupies in its block. Checker::walk uses it to prove a node fits, and
// FixupPointers uses it to learn whether there is room for a Callback field, so a new node type
// needs its size here. Types without a case count as a bare 44-byte header.
s32 NodeSize(const _smdlhdr* n) {
    s32 size;
    switch (n->Type) {
    case SM_DL_SCREEN: size = sizeof(_sm_dlscreen); break;
    case SM_DL_SPRITE: size = sizeof(_sm_dlsprite); break;
    case SM_DL_TEXT: size = sizeof(_sm_dltext); break;
    case SM_DL_GOURAUDRECT: size = sizeof(_sm_dlgouraudrect); break;
    case SM_DL_INSTANCE: size = sizeof(_sm_dlinstance); break;
    case SM_DL_BUTTON: size = sizeof(_sm_dlbaseinfo); break;
    default: size = sizeof(_smdlhdr); break;
    }
    // The flag promises focus links behind the header, so a node of an unlisted type grows from 44
    // to 68 bytes. A screen is already larger and keeps its 76.
    if ((n->Flags & SM_DLF_FOCUSLINKS) && size < s32(sizeof(_sm_dlbaseinfo))) size = sizeof(_sm_dlbaseinfo);
    return size;
}

void StepBar(s32 n) {
    if (Resource.pLoadProgress && n > 0) SM_StepProgressBar(Resource.pLoadProgress, n);
}

// ---------------------------------------------------------------------------------------------------------
// The check of a whole resource image, before anything is kept. Every area, record, glyph, string block and
// screen block must lie inside the image; the nodes of each block must form one tree (no node reached twice,
// so no cycle) of whole records inside the block; focus, parent and instance links must name nodes of those
// trees.

struct Checker {
    const u8* p;
    u32 size;
    u32 version;
    _sm_res_header h;
    // Per screen the block-relative offsets of its nodes, sorted.
    u32** nodes = nullptr;
    s32* nodeCount = nullptr;
    s32 nScreens = 0;

    // The check can stop half way through the screens. The nodes array was cleared when it was
    // allocated, so entries that were not reached are null and Free skips them.
    ~Checker() {
        if (nodes)
            for (s32 i = 0; i < nScreens; ++i) Free(nodes[i]);
        Free(nodes);
        Free(nodeCount);
    }

    Checker(const u8* image, u32 bytes) : p(image), size(bytes), version(0), h{} {}
    // The result is false in every case, so a check can report and leave with a single return.
    // Messages longer than the buffer are cut, not overrun.
    bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        x_printf("SM_InitResourcePtr: resource refused: %s\n", line);
        return false;
    }
    // Adding in 64 bits keeps large 32-bit offsets from wrapping round to a small sum. With a size
    // of 100, offset 96 and length 4 pass while length 5 fails; an empty range at offset 100
    // passes.
    bool inside(s64 off, s64 len) const { return off >= 0 && len >= 0 && off + len <= s64(size); }
    // Copies the record out, so the offset needs no alignment. It does not check bounds: the
    // caller must already have shown that the record lies inside the image.
    template <class T> T at(s64 off) const {
        T v;
        x_memcpy(&v, p + off, sizeof v);
        return v;
    }

    bool area(s32 off, s32 len, const char* name) {
        return inside(off, len) || fail("the %s lies outside the image", name);
    }

    bool run();
    bool sprites();
    bool fonts();
    bool languages();
    bool screens();
    bool walk(s32 s, s32 blockOff, s32 len, s32 base);
    bool isNode(s32 s, u32 local) const {
        return std::binary_search(nodes[s], nodes[s] + nodeCount[s], local);
    }
    bool links(s32 s, s32 blockOff, s32 base);
};

bool Checker::run() {
    if (size < 4 + sizeof(_sm_res_header)) return fail("%d bytes are shorter than the header", s32(size));
    // The version has to be known before the tables are looked at, because the size of a font
    // entry depends on it.
    version = at<u32>(0);
    if (version != SM_RES_VERSION_BITMAPFONT && version != SM_RES_VERSION_KIVAFONT)
        return fail("unknown version 0x%08x", s32(version));
    x_memcpy(&h, p + 4, sizeof h);
    const s32 lens[] = {h.TextureTableLen,  h.FontTableLen,   h.FontClutTableLen,
                        h.LanguageTableLen, h.StringTableLen, h.ScreenTableLen};
    for (s32 l : lens)
        if (l < 0) return fail("a table length of %d", l);
    // Import stores these counts as s16, so a larger count would turn negative there.
    if (h.TextureTableLen / kTextureEntry > 0x7FFF || h.LanguageTableLen / kLangEntry > 0x7FFF ||
        h.ScreenTableLen / kScreenEntry > 0x7FFF || h.FontTableLen / FontEntrySize(version) > 0x7FFF)
        return fail("a table holds more than 32767 entries");
    // Lengths are rounded down to whole entries, the same way the counts are formed: a sprite
    // table of 100 bytes holds 3 entries, and 84 bytes are checked. After this the table entries
    // can be read with at().
    if (!area(h.TextureTable, h.TextureTableLen / kTextureEntry * kTextureEntry, "sprite table") ||
        !area(h.FontTable, h.FontTableLen / FontEntrySize(version) * FontEntrySize(version), "font table") ||
        !area(h.FontClutTable, h.FontClutTableLen / 4 * 4, "font palette table") ||
        !area(h.LanguageTable, h.LanguageTableLen / kLangEntry * kLangEntry, "language table") ||
        !area(h.StringTable, h.StringTableLen, "strings") ||
        !area(h.ScreenTable, h.ScreenTableLen / kScreenEntry * kScreenEntry, "screen table"))
        return false;
    return sprites() && fonts() && languages() && screens();
}

// Tests each sprite under both ways it can be reached: through its own offsets, as
// SM_GetSpriteImage does, and by walking the images in sequence, as PreloadAllSpritesPtr does.
// Either path may be used later, so both must stay inside the image.
bool Checker::sprites() {
    const s32 n = h.TextureTableLen / kTextureEntry;
    s64 walk = h.TextureData;
    for (s32 i = 0; i < n; ++i) {
        const auto t = at<_sm_texture_element>(h.TextureTable + s64(i) * kTextureEntry);
        const s32 bpp = t.BitsPerPixel;
        if ((bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || t.Width < 0 || t.Height < 0 ||
            t.NClutColors < 0 || t.NClutColors > 256)
            return fail("sprite %d: %d bits per pixel or a negative size or palette", i, bpp);
        const s64 image = SpriteImageSize(t), clut = s64(t.NClutColors) * 4;
        // The bounds use what the upload reads, not what is stored. A palette of 3 colours is 12
        // bytes but is read as 16, so the last palette of the image needs 4 more bytes behind it.
        const s64 clutRead = PaletteRead(t.NClutColors);
        if (!inside(s64(h.TextureData) + t.ImageOffset, image) ||
            !inside(s64(h.TextureData) + t.ClutOffset, clutRead))
            return fail("sprite %d: image or palette outside the image", i);
        if (!inside(walk, image) || !inside(walk + image, clutRead))
            return fail("sprite %d: the sprite images run past the end", i);
        // The walk moves on by the stored palette size, without the rounding, because the next
        // image starts directly behind it. PreloadAllSpritesPtr must advance by the same amount.
        walk += image + clut;
    }
    return true;
}

bool Checker::fonts() {
    const s32 entry = FontEntrySize(version);
    const s32 n = h.FontTableLen / entry;
    const s32 nCluts = h.FontClutTableLen / 4;
    // Index of the current font's first palette in the palette table. Fonts with 2, 0 and 3
    // palettes start at 0, none and 2. ImportFonts counts the same way, and the two have to agree.
    s32 clut = 0;
    s64 walk = h.CharData;
    for (s32 i = 0; i < n; ++i) {
        const s64 rec = h.FontTable + s64(i) * entry;
        const auto f = at<_sm_font_element>(rec);
        if (f.NCluts < 0 || f.NClutColors < 0 || f.NClutColors > 256)
            return fail("font %d: %d palettes of %d colours", i, f.NCluts, f.NClutColors);
        if (f.NCluts > 0) {
            if (clut + f.NCluts > nCluts)
                return fail("font %d: palette %d is not in the palette table", i, clut);
            // Only the entry of the font's first palette is read; its other palettes are taken to
            // follow directly, ClutSize bytes apart, so the whole run is checked at once.
            const u32 off = at<u32>(h.FontClutTable + s64(clut) * 4);
            if (!inside(s64(h.CharData) + off, s64(f.NCluts) * ClutSize(f)))
                return fail("font %d: its palettes lie outside the image", i);
            clut += f.NCluts;
        }
        if (version == SM_RES_VERSION_KIVAFONT) {
            const char* name = reinterpret_cast<const char*>(p + rec + kFontEntry);
            s32 len = 0;
            while (len < kFontName && name[len]) ++len;
            if (len == 0 || len == kFontName) return fail("font %d: its name is empty or not ended", i);
            // Compares with the earlier fonts only, whose names have already been shown to end
            // within their 128 bytes.
            for (s32 j = 0; j < i; ++j)
                if (!x_strncmp(name,
                               reinterpret_cast<const char*>(p + h.FontTable + s64(j) * entry + kFontEntry),
                               kFontName))
                    return fail("fonts %d and %d have the same name", j, i);
            // The ".fnt" images follow one another from the start of CharData.
            const s64 bytes = f.DataBitsLength;
            if (bytes < s64(KV_FONT_HEADER_BYTES) || !inside(walk, bytes))
                return fail("font %d: a font image of %d bytes", i, f.DataBitsLength);
            const auto d = at<_font_data>(walk);
            if (d.bitmapType < 1 || d.bitmapType > 4 || d.bitmapWidth < 1 || d.bitmapHeight < 1 ||
                d.bitmapWidth > KV_FONT_MAX_BITMAP_SIDE || d.bitmapHeight > KV_FONT_MAX_BITMAP_SIDE ||
                (d.bitmapType == 1 && d.clutSize > KV_FONT_MAX_CLUT_BYTES))
                return fail("font %d: its image is not a font", i);
            // bitmapType serves as bytes per pixel, and only type 1 adds a palette. A 64 x 64
            // bitmap needs 8192 bytes behind the header at type 2, or 4096 + 16 at type 1 with a
            // 16-byte palette.
            const s64 need = s64(KV_FONT_HEADER_BYTES) + s64(d.bitmapType) * d.bitmapWidth * d.bitmapHeight +
                             (d.bitmapType == 1 ? d.clutSize : 0);
            if (need > bytes) return fail("font %d: its bitmap runs past its %d bytes", i, f.DataBitsLength);
            walk += bytes;
        } else {
            if (!inside(s64(h.FontData) + f.CharOffset, kGlyphTable))
                return fail("font %d: its glyph table lies outside the image", i);
            if (!inside(s64(h.CharData) + f.DataBitsStart, f.DataBitsLength))
                return fail("font %d: its glyph bits lie outside the image", i);
            for (s32 g = 0; g < SM_FONT_NCHARS; ++g) {
                const auto c = at<_sm_font_char>(s64(h.FontData) + f.CharOffset + s64(g) * 12);
                if (c.Width < 0 || c.Height < 0) return fail("font %d: glyph %d has a negative size", i, g);
                // An empty glyph has no bits to check, and SM_GetCharImage returns before using
                // its DataOffset.
                if (c.Width == 0 || c.Height == 0) continue;
                // DataOffset counts from the same origin as DataBitsStart, so the difference is
                // the place within this font's bits. With a start of 1000, an offset of 1200 gives
                // 200; a 12 x 10 glyph at 4 bits takes 60 bytes, so the font needs at least 260.
                const s64 start = s64(c.DataOffset) - f.DataBitsStart;
                const s64 bits = s64(c.Width) * c.Height * GlyphBits(f.NClutColors) / 8;
                if (start < 0 || start + bits > f.DataBitsLength)
                    return fail("font %d: glyph %d lies outside the font's bits", i, g);
            }
        }
    }
    return true;
}

bool Checker::languages() {
    const s32 n = h.LanguageTableLen / kLangEntry;
    for (s32 i = 0; i < n; ++i) {
        const auto l = at<_sm_lang_table_element>(h.LanguageTable + s64(i) * kLangEntry);
        // A language's block has no stored length: it ends where the next one begins, or at the
        // end of the string table for the last. Offsets that go down from one language to the next
        // are therefore refused. LoadLanguagePtr finds the end by the same rule.
        const s32 end = i + 1 < n
                            ? at<_sm_lang_table_element>(h.LanguageTable + s64(i + 1) * kLangEntry).Offset
                            : h.StringTableLen;
        if (l.NStrings < 0 || l.Offset < 0 || end < l.Offset || end > h.StringTableLen)
            return fail("language %d: its strings lie outside the string table", i);
        // Every string takes at least its NUL.
        if (l.NStrings > end - l.Offset)
            return fail("language %d: %d strings in a shorter block", i, l.NStrings);
    }
    return true;
}

// Works in two passes. An instance may point into any screen, so the node lists of all screens
// must be complete before links() looks at the first one.
bool Checker::screens() {
    nScreens = h.ScreenTableLen / kScreenEntry;
    if (nScreens == 0) return true;
    nodes = static_cast<u32**>(AllocZero(s64(nScreens) * sizeof(u32*)));
    nodeCount = static_cast<s32*>(AllocZero(s64(nScreens) * sizeof(s32)));
    if (!nodes || !nodeCount) return fail("no memory to check %d screens", nScreens);
    // Stored links count from the start of screen 0's block, not from their own. If screen 0 lies
    // at 0x100 and this one at 0x900, the base is 0x800, and a stored 0x84C means byte 0x4C of
    // this block.
    const s32 base = at<_sm_screen_element>(h.ScreenTable).Offset;
    for (s32 s = 0; s < nScreens; ++s) {
        const auto e = at<_sm_screen_element>(h.ScreenTable + s64(s) * kScreenEntry);
        if (e.Len < s32(sizeof(_sm_dlscreen)) || !inside(s64(h.ScreenData) + e.Offset, e.Len))
            return fail("screen %d: a block of %d bytes outside the image or too short", s, e.Len);
        if (!walk(s, h.ScreenData + e.Offset, e.Len, e.Offset - base)) return false;
    }
    for (s32 s = 0; s < nScreens; ++s) {
        const auto e = at<_sm_screen_element>(h.ScreenTable + s64(s) * kScreenEntry);
        if (!links(s, h.ScreenData + e.Offset, e.Offset - base)) return false;
    }
    return true;
}

// Collects the nodes of screen s's tree, breadth first with the list itself as the queue. A stored link v
// names the node at v - base inside the block.
bool Checker::walk(s32 s, s32 blockOff, s32 len, s32 base) {
    // Distinct nodes could still overlap, so the marks in seen do not limit their number enough.
    // This cap does: a block of 440 bytes gets a list of 11, and add() refuses to go past it.
    const s32 cap = len / s32(sizeof(_smdlhdr)) + 1;
    u32* list = static_cast<u32*>(Alloc(s64(cap) * 4));
    // One mark for each 4-byte word, which is enough because add() accepts only offsets that are
    // multiples of 4.
    u8* seen = static_cast<u8*>(AllocZero(len / 4 + 1));
    nodes[s] = list;
    if (!list || !seen) {
        Free(seen);
        return fail("no memory to check screen %d", s);
    }
    s32 count = 0;
    bool ok = true;
    auto add = [&](u32 local) {
        // A stored link below the base wraps to a huge unsigned value and fails this test too. The
        // bare header must fit before Type and Flags can be read to find the node's full size.
        if (local % 4 || s64(local) + s32(sizeof(_smdlhdr)) > len)
            return fail("screen %d: a link outside its block", s);
        const auto n = at<_smdlhdr>(s64(blockOff) + local);
        if (s64(local) + NodeSize(&n) > len) return fail("screen %d: a node runs past its block", s);
        if (n.Type == SM_DL_LISTBOX) return fail("screen %d: a stored list box", s);
        if (seen[local / 4]) return fail("screen %d: a node reached twice (a cyclic or shared link)", s);
        if (count >= cap) return fail("screen %d: more nodes than the block holds", s);
        seen[local / 4] = 1;
        list[count++] = local;
        return true;
    };
    ok = add(0);
    if (ok && at<_smdlhdr>(blockOff).Type != SM_DL_SCREEN)
        ok = fail("screen %d: its first node is not a screen", s);
    // The list grows while this loop reads it, so the loop ends when no unvisited node is left.
    // Because add() refuses a node already seen, a cycle ends in an error and not in an endless
    // loop.
    for (s32 i = 0; ok && i < count; ++i) {
        const auto n = at<_smdlhdr>(s64(blockOff) + list[i]);
        if (ok && n.pChildren) ok = add(n.pChildren - u32(base));
        if (ok && n.pNext) ok = add(n.pNext - u32(base));
        if (ok && i == 0 && n.pNext) ok = fail("screen %d: its screen node has a sibling", s);
    }
    Free(seen);
    // isNode searches this list by halving, which gives right answers only when it is sorted.
    std::sort(list, list + count);
    nodeCount[s] = count;
    return ok;
}

// Checks the links that do not form the tree. It needs the lists from walk(), and a link passes
// only if it hits the exact start of a collected node, not merely some place inside the block.
bool Checker::links(s32 s, s32 blockOff, s32 base) {
    auto node = [&](u32 v) { return isNode(s, v - u32(base)); };
    for (s32 i = 0; i < nodeCount[s]; ++i) {
        const s64 at0 = s64(blockOff) + nodes[s][i];
        const auto n = at<_smdlhdr>(at0);
        // A parent link of 0 means none only for a screen node. Screen 0's root sits at stored
        // offset 0, so its children carry 0 as a real parent; in a later screen the same 0 names
        // no node and is refused. FixupPointers repeats this condition and must match it.
        const bool rootless = n.Type == SM_DL_SCREEN && (n.pParent == 0 || (!n.pNext && !n.pChildren));
        if (!rootless && !node(n.pParent)) return fail("screen %d: a parent link that names no node", s);
        if (n.Flags & SM_DLF_FOCUSLINKS) {
            const auto b = at<_sm_dlbaseinfo>(at0);
            const u32 l[] = {b.Links.pUp, b.Links.pDown, b.Links.pLeft, b.Links.pRight};
            for (u32 v : l)
                if (v && !node(v)) return fail("screen %d: a focus link that names no node", s);
        }
        if (n.Type == SM_DL_SCREEN) {
            const auto sc = at<_sm_dlscreen>(at0);
            if (sc.DefaultFocus && !node(sc.DefaultFocus))
                return fail("screen %d: a default focus outside it", s);
        }
        if (n.Type == SM_DL_INSTANCE) {
            // Its look links lie where focus links would: the two relocations would garble each other.
            if (n.Flags & SM_DLF_FOCUSLINKS) return fail("screen %d: an instance with focus links", s);
            const auto in = at<_sm_dlinstance>(at0);
            const u32 l[] = {in.pLink, in.pLinkHighlighted, in.pLinkDisabled};
            for (u32 v : l) {
                if (!v) continue;
                // The upper 16 bits are the screen and the lower 16 the byte offset in its block:
                // 0x0003004C is byte 76 of screen 3. A target must therefore lie in the first 64
                // KB of its block.
                const s32 target = s32(v >> 16);
                if (target >= nScreens) return fail("screen %d: an instance of screen %d", s, target);
                if (!isNode(target, v & 0xFFFF))
                    return fail("screen %d: an instance link into screen %d names no node", s, target);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------

u32 Relocate(u32 v, u8* base, s32 offset) { return v + ee_addr(base) - u32(offset); }

// Turns stored links into addresses, looping over siblings and calling itself for children. It
// must run exactly once on a block, since a second pass would add the address again. The walk in
// Checker makes it end and reach each node once.
void FixupPointers(_smdlhdr* branch, u8* base, s32 offset) {
    for (_smdlhdr* n = branch; n;) {
        if (n->Flags & SM_DLF_FOCUSLINKS) {
            auto* b = reinterpret_cast<_sm_dlbaseinfo*>(n);
            u32* l[] = {&b->Links.pUp, &b->Links.pDown, &b->Links.pLeft, &b->Links.pRight};
            // For a block at 0x500000 with offset 0x800, a stored 0x84C becomes 0x50004C. A zero
            // stays zero, because it means no neighbour.
            for (u32* v : l)
                if (*v) *v = Relocate(*v, base, offset);
        }
        // Only nodes of at least 68 bytes have this word; on a shorter one the write would hit the
        // next node. Instances are left out because they hold look links, not a focus record.
        if (NodeSize(n) >= s32(sizeof(_sm_dlbaseinfo)) && n->Type != SM_DL_INSTANCE)
            reinterpret_cast<_sm_dlbaseinfo*>(n)->Callback = 0; // a word of the file must never run as code
        switch (n->Type) {
        case SM_DL_INSTANCE: {
            auto* in = reinterpret_cast<_sm_dlinstance*>(n);
            u32* l[] = {&in->pLink, &in->pLinkHighlighted, &in->pLinkDisabled};
            for (u32* v : l) {
                if (!*v) continue;
                const s32 s = s32(*v >> 16);
                // During a preloading import every block is already in place and this is skipped.
                // Otherwise the target is loaded now, which may load further screens in turn. Flag
                // bit 0 marks it as used by another screen, so an unforced SM_ReleaseAllScreens
                // leaves it alone.
                if (!Resource.Screen[s].pScreen) {
                    SM_LoadScreen(s);
                    Resource.ScreenFlags[s] |= 1;
                }
                *v = Resource.Screen[s].pScreen + (*v & 0xFFFF);
            }
            break;
        }
        case SM_DL_TEXT: reinterpret_cast<_sm_dltext*>(n)->pString = 0; break;
        case SM_DL_SCREEN: {
            auto* sc = reinterpret_cast<_sm_dlscreen*>(n);
            if (sc->DefaultFocus) sc->DefaultFocus = Relocate(sc->DefaultFocus, base, offset);
            sc->pForwardLink = 0;
            n->Flags |= SM_DLF_CLIPSCALE;
            break;
        }
        case SM_DL_SPRITE: {
            auto* sp = reinterpret_cast<_sm_dlsprite*>(n);
            if (sp->TextureID < 0 || sp->TextureID >= Resource.NTextures) sp->TextureID = 0;
            break;
        }
        default: break;
        }
        if (n->Type == SM_DL_SCREEN && (n->pParent == 0 || (!n->pNext && !n->pChildren)))
            n->pParent = 0;
        else
            n->pParent = Relocate(n->pParent, base, offset);
        if (n->pChildren) {
            // The link must be an address before SM_DLNode can follow it; the same goes for pNext
            // below.
            n->pChildren = Relocate(n->pChildren, base, offset);
            FixupPointers(SM_DLNode(n->pChildren), base, offset);
        }
        if (n->pNext) n->pNext = Relocate(n->pNext, base, offset);
        n = SM_DLNode(n->pNext);
    }
}

s32 ScreenBase() { return Resource.NScreens > 0 ? Resource.Screen[0].Offset : 0; }

// Replaces the strings in use by those of one language, so pointers handed out earlier by
// SM_GetStringByID become invalid. A language without strings, or a failed allocation, leaves both
// tables null, and lookups then return null.
void LoadLanguagePtr(s32 id) {
    Free(Resource.StringBuffer);
    Free(Resource.StringTable);
    Resource.StringBuffer = nullptr;
    Resource.StringTable = nullptr;
    Resource.CurrentLanguage = id;
    const _sm_lang_table_element& l = Resource.LangTable[id];
    if (l.NStrings <= 0) return;
    const s32 end =
        id + 1 < Resource.NLanguages ? Resource.LangTable[id + 1].Offset : Resource.Header.StringTableLen;
    const s32 len = end - l.Offset;
    // One byte more than the block: a block whose last string has no NUL still ends.
    Resource.StringBuffer = static_cast<char*>(Alloc(len + 1));
    // Cleared first, so that a string the scan does not find in the block reads as null and not as
    // a stray pointer.
    Resource.StringTable = static_cast<char**>(AllocZero(s64(l.NStrings) * sizeof(char*)));
    if (!Resource.StringBuffer || !Resource.StringTable) {
        x_printf("SM_SetLanguagePtr: no memory for the strings of language %d\n", id);
        Free(Resource.StringBuffer);
        Free(Resource.StringTable);
        Resource.StringBuffer = nullptr;
        Resource.StringTable = nullptr;
        return;
    }
    x_memcpy(Resource.StringBuffer, ResBase + Resource.Header.StringTable + l.Offset, len);
    Resource.StringBuffer[len] = 0;
    char* b = Resource.StringBuffer;
    Resource.StringTable[0] = b;
    s32 n = 1;
    for (s32 i = 1; i < len && n < l.NStrings; ++i)
        if (b[i] == 0 && i + 1 < len) Resource.StringTable[n++] = b + i + 1;
}

void ConstructXBitmapFromSpriteData(_x_bitmap* x, const _sm_texture_element& t, u8* image, u8* clut) {
    BMP_SetupBitmap(x, SpriteFormat(t.NClutColors, t.BitsPerPixel), t.Width, t.Height, t.Width, t.Height, 0,
                    s32(SpriteImageSize(t)), image, 0, t.NClutColors > 0 ? t.NClutColors * 4 : 0,
                    t.NClutColors > 0 ? clut : nullptr, t.NClutColors);
}

// Makes every sprite ready by stepping through the images in sequence instead of using their
// offsets. Stopping half way is allowed: the caller then releases whatever was set up.
bool PreloadAllSpritesPtr() {
    for (s32 i = 0; i < Resource.NTextures; ++i) StepBar(1); // sizes measured
    u8* walk = ResBase + Resource.Header.TextureData;
    for (s32 i = 0; i < Resource.NTextures; ++i) {
        _sm_texture_element& t = Resource.Texture[i];
        const s32 image = s32(SpriteImageSize(t)), clut = t.NClutColors * 4;
        auto* x = static_cast<_x_bitmap*>(AllocZero(sizeof(_x_bitmap)));
        if (!x) return false;
        ConstructXBitmapFromSpriteData(x, t, walk, walk + image);
        VRAM_SetupFromBMP(&Resource.VramPool[i], x);
        t.SMFlags |= 1;
        // The count of 1 keeps SM_ManageResource from dropping a preloaded sprite. One
        // SM_ReleaseSprite call takes the count to 0, and after that the sprite can expire.
        Resource.TexTimer[i].RefCount = 1;
        walk += image + clut;
        StepBar(1);
    }
    return true;
}

void FreeGlyphImage(_sm_font& f, _sm_char& c) {
    VRAM_KillInstance(&c.Vram);
    c.SMFlags &= ~1;
    c.CharTimer = 0;
    if (f.NumInUse > 0) --f.NumInUse;
}

void ReleaseNormalFonts() {
    for (s32 i = 0; i < Resource.NFonts; ++i) {
        _sm_font& f = Resource.Font[i];
        // NumInUse counts glyph images that exist, so a font at 0 has none to free here.
        if (f.NumInUse == 0 || !f.Active) continue;
        for (s32 p = 0; p < f.TableEntry->NCluts; ++p)
            for (s32 g = 0; g < SM_FONT_NCHARS; ++g)
                if (f.Char[p][g].SMFlags & 1) FreeGlyphImage(f, f.Char[p][g]);
        if (f.NumInUse == 0) {
            SM_ReleaseFont(i);
            f.Active = 0;
        }
    }
}

// Frees everything the resource holds except the image itself.
void ReleaseRecords() {
    // Also cleans up after an import that failed part way, where counts are set but arrays may be
    // null; hence the tests before each loop. The pointers are left dangling, so the caller must
    // clear Resource afterwards.
    for (s32 i = 0; i < Resource.NScreens; ++i) {
        if (Resource.Screen) Free(SM_DLNode(Resource.Screen[i].pScreen));
        if (Resource.ScreenOriginal) Free(SM_DLNode(Resource.ScreenOriginal[i].pScreen));
    }
    if (Resource.VramPool)
        for (s32 i = 0; i < Resource.NTextures; ++i) VRAM_KillInstance(&Resource.VramPool[i]);
    if (Resource.Font)
        for (s32 i = 0; i < Resource.NFonts; ++i) {
            _sm_font& f = Resource.Font[i];
            if (f.Char) {
                for (s32 p = 0; p < f.TableEntry->NCluts; ++p)
                    for (s32 g = 0; g < SM_FONT_NCHARS; ++g) VRAM_KillInstance(&f.Char[p][g].Vram);
                // All palettes share one block of glyphs, which starts at Char[0], so a single
                // Free covers them. It has to come before the pointer array is freed; the palettes
                // below work the same way.
                Free(f.Char[0]);
                Free(f.Char);
            }
            if (f.Clut) {
                Free(f.Clut[0]);
                Free(f.Clut);
            }
            Free(f.CharBitsBlock);
            if (f.IsKivaFormat && f.KivaFont) kvFontDestroy(f.KivaFont);
        }
    Free(Resource.VramPool);
    Free(Resource.Font);
    // Freed after the font loop, because each TableEntry points into this table.
    Free(Resource.FontTable);
    Free(Resource.FontNameTable);
    Free(Resource.RefCount);
    Free(Resource.TexTimer);
    Free(Resource.Texture);
    Free(Resource.Screen);
    Free(Resource.ScreenOriginal);
    Free(Resource.ChromaKey);
    Free(Resource.ScreenFlags);
    Free(Resource.StringBuffer);
    Free(Resource.StringTable);
    Free(Resource.LangTable);
}

bool ImportFonts(u32* clutTable) {
    const s32 entry = FontEntrySize(Resource.FontVersion);
    Resource.NFonts = s16(Resource.Header.FontTableLen / entry);
    if (Resource.NFonts <= 0) return true;
    Resource.FontTable = static_cast<_sm_font_element*>(Alloc(s64(Resource.NFonts) * kFontEntry));
    if (KivaLayout())
        Resource.FontNameTable = static_cast<_sm_font_name*>(Alloc(s64(Resource.NFonts) * kFontName));
    Resource.Font = static_cast<_sm_font*>(AllocZero(s64(Resource.NFonts) * sizeof(_sm_font)));
    if (!Resource.FontTable || !Resource.Font || (KivaLayout() && !Resource.FontNameTable)) return false;
    for (s32 i = 0; i < Resource.NFonts; ++i) {
        const u8* rec = ResBase + Resource.Header.FontTable + i * entry;
        x_memcpy(&Resource.FontTable[i], rec, kFontEntry);
        if (KivaLayout()) x_memcpy(&Resource.FontNameTable[i], rec + kFontEntry, kFontName);
        Resource.Font[i].TableEntry = &Resource.FontTable[i];
    }
    s32 clut = 0;
    for (s32 i = 0; i < Resource.NFonts; ++i) {
        _sm_font& f = Resource.Font[i];
        const _sm_font_element& e = Resource.FontTable[i];
        if (!KivaLayout())
            x_memcpy(f.CharInfo, ResBase + Resource.Header.FontData + e.CharOffset, kGlyphTable);
        if (e.NCluts > 0) {
            auto** charPtrs = static_cast<_sm_char**>(Alloc(s64(e.NCluts) * sizeof(_sm_char*)));
            auto* chars =
                static_cast<_sm_char*>(AllocZero(s64(e.NCluts) * SM_FONT_NCHARS * sizeof(_sm_char)));
            auto** clutPtrs = static_cast<u8**>(Alloc(s64(e.NCluts) * sizeof(u8*)));
            auto* cluts = static_cast<u8*>(AllocZero(ClutBlockSize(e)));
            if (!charPtrs || !chars || !clutPtrs || !cluts) {
                Free(charPtrs);
                Free(chars);
                Free(clutPtrs);
                Free(cluts);
                return false;
            }
            // The pointers are stored only once all four blocks exist, so ReleaseRecords finds a
            // font's tables either complete or null.
            f.Char = charPtrs;
            f.Clut = clutPtrs;
            for (s32 j = 0; j < e.NCluts; ++j) {
                // Palette j's glyphs begin SM_FONT_NCHARS * j records into the shared block, so
                // Char[j][g] reaches glyph g without an allocation for each palette.
                f.Char[j] = chars + SM_FONT_NCHARS * j;
                f.Clut[j] = cluts + ClutSize(e) * j;
            }
            x_memcpy(cluts, ResBase + Resource.Header.CharData + clutTable[clut], e.NCluts * ClutSize(e));
            clut += e.NCluts;
        }
    }
    // Engine fonts are built only when preloading was asked for and the file has the Kiva layout.
    if (!PrepPreload || !KivaLayout()) return true;
    u8* walk = ResBase + Resource.Header.CharData;
    for (s32 i = 0; i < Resource.NFonts; ++i) {
        _sm_font& f = Resource.Font[i];
        const s32 bytes = Resource.FontTable[i].DataBitsLength;
        void* buffer = Alloc(bytes);
        if (!buffer) return false;
        x_memcpy(buffer, walk, bytes);
        // Once the font is made, the buffer stays with it and is not freed here; if that fails, it
        // is freed below. The font works on this copy, not on the resource image.
        f.KivaFont = kvFontCreateFromPointer(Resource.FontNameTable[i].FontName, buffer, 1, 0);
        if (f.KivaFont) {
            f.IsKivaFormat = 1;
        } else {
            // Without an engine font the text drawer sees a font without glyphs and draws nothing.
            x_printf("SM_InitResourcePtr: font \"%s\" could not be made\n",
                     Resource.FontNameTable[i].FontName);
            Free(buffer);
        }
        // Moves on even when the font could not be made, since the next font's image starts right
        // behind this one.
        walk += bytes;
        StepBar(1);
    }
    return true;
}

// Fills Resource from the checked image. A false result leaves it partly filled, and
// SM_InitResourcePtr then releases it.
bool Import(_progressBar* bar) {
    _sm_resource& r = Resource;
    r.NTextures = s16(u32(r.Header.TextureTableLen) / kTextureEntry);
    r.NLanguages = s16(u32(r.Header.LanguageTableLen) / kLangEntry);
    r.NScreens = s16(u32(r.Header.ScreenTableLen) / kScreenEntry);
    const s32 nFonts = r.Header.FontTableLen > 0 ? r.Header.FontTableLen / FontEntrySize(r.FontVersion) : 0;
    if (bar) {
        bar->max += r.NTextures + r.NLanguages + r.NScreens + nFonts + 2;
        StepBar(1);
        StepBar(1);
    }

    if (r.NLanguages > 0) {
        r.LangTable = static_cast<_sm_lang_table_element*>(Alloc(s64(r.NLanguages) * kLangEntry));
        if (!r.LangTable) return false;
        x_memcpy(r.LangTable, ResBase + r.Header.LanguageTable, r.NLanguages * kLangEntry);
        LoadLanguagePtr(0);
        StepBar(r.NLanguages);
    }

    if (r.NScreens > 0) {
        r.Screen = static_cast<_sm_screen_element*>(Alloc(s64(r.NScreens) * kScreenEntry));
        if (PrepPreload)
            r.ScreenOriginal = static_cast<_sm_screen_element*>(AllocZero(s64(r.NScreens) * kScreenEntry));
        r.RefCount = static_cast<s16*>(AllocZero(s64(r.NScreens) * 2));
        r.ScreenFlags = static_cast<s16*>(AllocZero(s64(r.NScreens) * 2));
        if (!r.Screen || (PrepPreload && !r.ScreenOriginal) || !r.RefCount || !r.ScreenFlags) return false;
        x_memcpy(r.Screen, ResBase + r.Header.ScreenTable, r.NScreens * kScreenEntry);
        // The table was copied from the file, so this word is not yet an address. Zero marks the
        // screen as not loaded, which SM_LoadScreen and the instance fix-up test for.
        for (s32 i = 0; i < r.NScreens; ++i) r.Screen[i].pScreen = 0;
        if (PrepPreload)
            for (s32 i = 0; i < r.NScreens; ++i) {
                void* block = Alloc(r.Screen[i].Len);
                if (!block) return false;
                x_memcpy(block, ResBase + r.Header.ScreenData + r.Screen[i].Offset, r.Screen[i].Len);
                r.Screen[i].pScreen = ee_addr(block);
                StepBar(1);
            }
    }

    if (r.Header.FontTableLen > 0) {
        // Stays null when the file has no palette table. That is enough, because Checker::fonts
        // has then refused any font that claims palettes.
        u32* clutTable = nullptr;
        const s32 nCluts = r.Header.FontClutTableLen / 4;
        if (nCluts > 0) {
            clutTable = static_cast<u32*>(Alloc(s64(nCluts) * 4));
            if (!clutTable) return false;
            x_memcpy(clutTable, ResBase + r.Header.FontClutTable, nCluts * 4);
        }
        const bool ok = ImportFonts(clutTable);
        Free(clutTable);
        if (!ok) return false;
    }

    if (r.NTextures > 0) {
        r.VramPool = static_cast<_vram_bitmap*>(AllocZero(s64(r.NTextures) * sizeof(_vram_bitmap)));
        r.TexTimer = static_cast<_sm_restimer*>(AllocZero(s64(r.NTextures) * sizeof(_sm_restimer)));
        r.ChromaKey = static_cast<u32*>(AllocZero(s64(r.NTextures) * 4));
        r.Texture = static_cast<_sm_texture_element*>(Alloc(s64(r.NTextures) * kTextureEntry));
        if (!r.VramPool || !r.TexTimer || !r.ChromaKey || !r.Texture) return false;
        x_memcpy(r.Texture, ResBase + r.Header.TextureTable, r.NTextures * kTextureEntry);
        for (s32 i = 0; i < r.NTextures; ++i) {
            _sm_texture_element& t = r.Texture[i];
            t.SMFlags = 0;
            t.TPage = 0;
            r.TexTimer[i].Timer = 0;
            r.TexTimer[i].RefCount = 0;
            t.VramAddr = ee_addr(&r.VramPool[i]);
            VRAM_InitInstance(&r.VramPool[i]);
        }
        if (PrepPreload && !PreloadAllSpritesPtr()) return false;
    }

    r.Init = 1;
    r.NeverFreeResources = 0;
    // Comes last and as a loop of its own: an instance can point into any screen, so all blocks
    // must be in memory before the first is fixed up.
    if (PrepPreload)
        for (s32 i = 0; i < r.NScreens; ++i)
            FixupPointers(SM_DLNode(r.Screen[i].pScreen), static_cast<u8*>(host_ptr(r.Screen[i].pScreen)),
                          r.Screen[i].Offset - ScreenBase());
    return true;
}

} // namespace

// Clears Resource without freeing anything, so it belongs before the first load. The preload
// setting is not touched.
void SM_InitResourceModule() {
    x_memset(&Resource, 0, sizeof Resource);
    ResBase = nullptr;
    Init = 1;
}

// Releases no resource; SM_KillResource does that and has to be called for itself.
void SM_KillResourceModule() { Init = 0; }

// Takes effect at the next SM_InitResourcePtr, so it must be called first. The setting stays on
// for later loads, as nothing here turns it off.
void SM_PrepSetResourcePreload(s32 BufferSize) {
    PrepPreload = 1;
    PreloadBufferSize = BufferSize;
}

// Returns 1 on success and 0 on failure. On success the image belongs to the resource and
// SM_KillResource frees it; on failure it remains the caller's. A resource loaded earlier must be
// killed first, since its record is cleared here without being freed.
s32 SM_InitResourcePtr(void* pExpMaster, u32 nPtrOffset, _progressBar* pProgressBar) {
    if (!pExpMaster) {
        x_printf("SM_InitResourcePtr: no resource image\n");
        return 0;
    }
    // The limit for all checks comes from the heap's own record of the block, so pExpMaster must
    // be the start of a heap allocation. An offset equal to the size leaves 0 bytes, which
    // Checker::run refuses.
    const s32 blockSize = x_HeapUserSize(pExpMaster);
    if (blockSize < 0 || nPtrOffset > u32(blockSize)) {
        x_printf("SM_InitResourcePtr: the resource starts past the end of its image\n");
        return 0;
    }
    u8* res = static_cast<u8*>(pExpMaster) + nPtrOffset;
    Checker check(res, u32(blockSize) - nPtrOffset);
    if (!check.run()) return 0;

    // Nothing has been changed up to here, so a refused image leaves the current resource as it
    // was.
    x_memset(&Resource, 0, sizeof Resource);
    Resource.pLoadProgress = pProgressBar;
    Resource.pExpFile = pExpMaster;
    Resource.ImageSize = u32(blockSize) - nPtrOffset;
    ResBase = res;
    Resource.FontVersion = check.version;
    x_memcpy(&Resource.Header, res + 4, sizeof Resource.Header);
    if (!Import(pProgressBar)) {
        x_printf("SM_InitResourcePtr: no memory for the resource\n");
        ReleaseRecords();
        x_memset(&Resource, 0, sizeof Resource);
        ResBase = nullptr;
        return 0;
    }
    return 1;
}

// Unloads everything and clears Resource, so a new image can be loaded. With nothing loaded the
// counts are zero and the loops do not run.
void SM_KillResource() {
    _sm_resource& r = Resource;
    for (s32 i = 0; i < r.NTextures; ++i)
        if ((r.Texture[i].SMFlags & 1) && r.TexTimer[i].Timer != -1 && r.TexTimer[i].RefCount == 0)
            SM_ReleaseSprite(i);
    ReleaseNormalFonts();
    SM_LogActiveResources();
    if (r.In) x_fclose(r.In);
    r.In = nullptr;
    SM_ReleaseAllScreens(1);
    SM_ReleaseAllSprites(1);
    SM_ReleaseAllFonts();
    ReleaseRecords();
    // The image goes after all records, because sprites that were not preloaded use their pixels
    // and palettes directly inside it.
    Free(r.pExpFile);
    x_memset(&Resource, 0, sizeof Resource);
    ResBase = nullptr;
}

// Frees at most one expired sprite per call, and looks at glyphs only when no sprite has expired.
// Calling it regularly spreads the work over many frames.
void SM_ManageResource() {
    const s32 now = ENG_GetPageFlipCount();
    _sm_resource& r = Resource;
    if (r.NeverFreeResources) return;
    for (s32 i = 0; i < r.NTextures; ++i) {
        const _sm_restimer& t = r.TexTimer[i];
        // An image fetched at flip 100 has its timer at 130 and is first dropped at flip 131. A
        // timer of -1 or a count above 0 keeps it whatever the time.
        if ((r.Texture[i].SMFlags & 1) && t.Timer != -1 && t.RefCount == 0 && t.Timer < now) {
            SM_ReleaseSprite(i);
            return;
        }
    }
    for (s32 i = 0; i < r.NFonts; ++i) {
        _sm_font& f = r.Font[i];
        if (f.NumInUse == 0 || !f.Active) continue;
        for (s32 p = 0; p < f.TableEntry->NCluts; ++p)
            for (s32 g = 0; g < SM_FONT_NCHARS; ++g) {
                _sm_char& c = f.Char[p][g];
                if (!(c.SMFlags & 1) || c.CharTimer >= now) continue;
                FreeGlyphImage(f, c);
                // One glyph per call while the font still has others. When the last one goes, the
                // font's glyph bits are released too, unless preloading is on, and the search
                // moves to the next font.
                if (f.NumInUse > 0) return;
                if (!PrepPreload) {
                    SM_ReleaseFont(i);
                    f.Active = 0;
                }
                goto nextFont;
            }
    nextFont:;
    }
}

namespace {
// Smallest power of two not below v: 100 gives 128, 64 stays 64, and zero or less gives 1. The
// limit of 2^30 stops the shift before it overflows.
s32 CalcPow2(s32 v) {
    s32 p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}
} // namespace

void SM_LogActiveResources() {
    char line[128];
    for (s32 i = 0; i < Resource.NTextures; ++i) {
        if (!(Resource.Texture[i].SMFlags & 1)) continue;
        const _sm_restimer& t = Resource.TexTimer[i];
        if (t.Timer == -1)
            x_sprintf(line, "ALWAYS");
        else if (t.RefCount > 0)
            x_sprintf(line, "LOCKED (%d)", s32(t.RefCount));
        else
            x_sprintf(line, "NORMAL");
        x_sprintf(line, "%d x %d", CalcPow2(Resource.Texture[i].Width), CalcPow2(Resource.Texture[i].Height));
    }
}

// Returns the sprite's image, creating it on first use, and sets how long it is held. The result
// is null for a number outside the table or when memory runs out.
_vram_bitmap* SM_GetSpriteImage(s32 ID, s32 Mode) {
    _sm_resource& r = Resource;
    if (ID < 0 || ID >= r.NTextures) return nullptr;
    _sm_texture_element& t = r.Texture[ID];
    _vram_bitmap* vram = &r.VramPool[ID];
    if (!(t.SMFlags & 1)) {
        // Not preloaded: the image and palette are used in place in the kept resource image.
        auto* x = static_cast<_x_bitmap*>(AllocZero(sizeof(_x_bitmap)));
        if (!x) return nullptr;
        ConstructXBitmapFromSpriteData(x, t, ResBase + r.Header.TextureData + t.ImageOffset,
                                       ResBase + r.Header.TextureData + t.ClutOffset);
        VRAM_SetupFromBMP(vram, x);
        t.SMFlags |= 1;
    }
    _sm_restimer& timer = r.TexTimer[ID];
    switch (Mode) {
    case SM_HOLD_NORMAL:
        // A normal fetch renews the 30 flips but does not weaken an earlier permanent hold.
        if (timer.Timer != -1) timer.Timer = ENG_GetPageFlipCount() + kHoldFrames;
        break;
    case SM_HOLD_ALWAYS: timer.Timer = -1; break;
    // Each locked fetch needs its own SM_ReleaseSprite. The timer is not renewed, so after the
    // last release the image can go as soon as its old time has passed.
    case SM_HOLD_LOCKED: ++timer.RefCount; break;
    default: break;
    }
    t.VramAddr = ee_addr(vram);
    return vram;
}

// Gives back one lock if there is one, otherwise frees the image. With a count of 2 the first two
// calls only lower it and the third frees. A permanently held sprite is not affected.
void SM_ReleaseSprite(s32 ID) {
    _sm_resource& r = Resource;
    if (ID < 0 || ID >= r.NTextures) return;
    _sm_restimer& t = r.TexTimer[ID];
    if (t.Timer == -1) return;
    if (t.RefCount > 0) {
        --t.RefCount;
        return;
    }
    VRAM_KillInstance(&r.VramPool[ID]);
    r.Texture[ID].SMFlags &= ~1u;
    t.Timer = 0;
}

void SM_ReleaseAllSprites(s32 ForceReleaseAll) {
    for (s32 i = 0; i < Resource.NTextures; ++i) {
        if (ForceReleaseAll == 1) {
            // Dropping the locks and the permanent hold first lets the single release below free
            // the image.
            Resource.TexTimer[i].RefCount = 0;
            Resource.TexTimer[i].Timer = 0;
        }
        SM_ReleaseSprite(i);
    }
}

_sm_font* SM_GetFont(s32 ID) { return ID >= 0 && ID < Resource.NFonts ? &Resource.Font[ID] : nullptr; }
s16 SM_GetFontKern(s32 ID) {
    return ID >= 0 && ID < Resource.NFonts ? Resource.FontTable[ID].DefaultKern : 0;
}
s16 SM_GetFontMaxOffsetY(s32 ID) {
    return ID >= 0 && ID < Resource.NFonts ? Resource.FontTable[ID].MaxOffsetY : 0;
}
s16 SM_GetFontMaxCharHeight(s32 ID) {
    return ID >= 0 && ID < Resource.NFonts ? Resource.FontTable[ID].MaxHeight : 0;
}

// Returns the image of one glyph in one palette, made on first use and held for another 30 flips
// by each fetch. Callers must expect null: for numbers out of range, a font without palettes, an
// empty glyph or lack of memory.
_vram_bitmap* SM_GetCharImage(u8 ID, s32 Font, s32 Clut) {
    _sm_resource& r = Resource;
    if (ID >= SM_FONT_NCHARS || Font < 0 || Font >= r.NFonts) return nullptr;
    _sm_font& f = r.Font[Font];
    const _sm_font_element& e = *f.TableEntry;
    if (!f.Char || Clut < 0 || Clut >= e.NCluts) return nullptr;
    _sm_char& c = f.Char[Clut][ID];
    if (c.SMFlags & 1) {
        c.CharTimer = ENG_GetPageFlipCount() + kHoldFrames;
        return &c.Vram;
    }
    // CharInfo is filled only for the bitmap layout and is zero otherwise, so a glyph of a Kiva
    // font also ends here.
    const _sm_font_char& info = f.CharInfo[ID];
    if (info.Width <= 0 || info.Height <= 0) return nullptr;
    // The first glyph fetched brings in the bits of the whole font; later glyphs and other
    // palettes share that block until SM_ReleaseFont frees it.
    if (!f.Active) {
        u8* bits = static_cast<u8*>(Alloc(e.DataBitsLength));
        if (!bits) return nullptr;
        x_memcpy(bits, ResBase + r.Header.CharData + e.DataBitsStart, e.DataBitsLength);
        f.CharBitsBlock = bits;
        for (s32 g = 0; g < SM_FONT_NCHARS; ++g) {
            const _sm_font_char& gi = f.CharInfo[g];
            // Turns the file offset into a place in the copied block, as in the check: offset 1200
            // with a start of 1000 is byte 200. Empty glyphs get null, as their offset was not
            // checked.
            f.CharBits[g] =
                gi.Width > 0 && gi.Height > 0 ? bits + (s64(gi.DataOffset) - e.DataBitsStart) : nullptr;
        }
        f.Active = 1;
    }
    auto* x = static_cast<_x_bitmap*>(AllocZero(sizeof(_x_bitmap)));
    if (!x) return nullptr;
    BMP_SetupBitmap(x, GlyphFormat(e.NClutColors), info.Width, info.Height, info.PhysicalWidth, info.Height,
                    0, info.Width * info.Height * GlyphBits(e.NClutColors) / 8, f.CharBits[ID], 0,
                    e.NClutColors * 4, f.Clut[Clut], e.NClutColors);
    VRAM_SetupFromBMP(&c.Vram, x);
    c.CharTimer = ENG_GetPageFlipCount() + kHoldFrames;
    ++f.NumInUse;
    c.SMFlags |= 1;
    return &c.Vram;
}

// Drops all glyph images of the font at once, whatever their timers say, so images from
// SM_GetCharImage must no longer be used. The font itself stays usable: the next fetch copies its
// bits in again.
void SM_ReleaseFont(s32 ID) {
    if (ID < 0 || ID >= Resource.NFonts) return;
    _sm_font& f = Resource.Font[ID];
    if (f.Char)
        for (s32 p = 0; p < f.TableEntry->NCluts; ++p)
            for (s32 g = 0; g < SM_FONT_NCHARS; ++g) {
                VRAM_KillInstance(&f.Char[p][g].Vram);
                f.Char[p][g].SMFlags &= ~1;
            }
    f.NumInUse = 0;
    Free(f.CharBitsBlock);
    f.CharBitsBlock = nullptr;
    // These point into the block just freed.
    for (u8*& b : f.CharBits) b = nullptr;
    f.Active = 0;
}

void SM_ReleaseAllFonts() {
    if (Resource.NeverFreeResources == 1) return;
    for (s32 i = 0; i < Resource.NFonts; ++i) SM_ReleaseFont(i);
}

// The address is 0 until the screen has been loaded, and it goes stale when the last load is
// released, so keep it only while holding a load.
_sm_dlscreen* SM_GetScreen(s32 ID) {
    if (!SM_IsValidScreen(ID)) return nullptr;
    return static_cast<_sm_dlscreen*>(host_ptr(Resource.Screen[ID].pScreen));
}

s32 SM_IsValidScreen(s32 ID) { return ID >= 0 && ID < Resource.NScreens ? 1 : 0; }

namespace {
// Keeps a copy of a screen as it is before use, so that SM_ReleaseScreen can undo run-time
// changes. The links are already addresses by then, and the copy goes back to the same block, so
// restoring needs no second fix-up.
bool Snapshot(s32 ID) {
    _sm_screen_element& s = Resource.Screen[ID];
    void* copy = Alloc(s.Len);
    if (!copy) {
        x_printf("SM_LoadScreen: no memory for the snapshot of screen %d\n", ID);
        return false;
    }
    x_memcpy(copy, host_ptr(s.pScreen), s.Len);
    Resource.ScreenOriginal[ID].pScreen = ee_addr(copy);
    return true;
}
} // namespace

// Adds one use of a screen, building it from the image if it is not in memory. A load that fails
// is not counted, so only a successful one is to be matched with SM_ReleaseScreen.
void SM_LoadScreen(s32 ID) {
    if (!SM_IsValidScreen(ID)) {
        x_printf("SM_LoadScreen: no screen %d\n", ID);
        return;
    }
    _sm_screen_element& s = Resource.Screen[ID];
    if (!s.pScreen) {
        u8* block = static_cast<u8*>(Alloc(s.Len));
        if (!block) {
            x_printf("SM_LoadScreen: no memory for screen %d\n", ID);
            return;
        }
        x_memcpy(block, ResBase + Resource.Header.ScreenData + s.Offset, s.Len);
        s.pScreen = ee_addr(block); // before the fix-up, so an instance link back to this screen finds it
        FixupPointers(reinterpret_cast<_smdlhdr*>(block), block, s.Offset - ScreenBase());
        if (PrepPreload) Snapshot(ID);
    } else if (Resource.RefCount[ID] == 0 && PrepPreload && !Resource.ScreenOriginal[ID].pScreen) {
        // A preloaded screen is copied at its first use, when the count is still 0. If the copy
        // fails the screen is used all the same, and its last release frees the block instead of
        // restoring it.
        Snapshot(ID);
    }
    ++Resource.RefCount[ID];
}

// Ends one use. After two loads the first release only lowers the count; the second resets the
// screen or frees it.
void SM_ReleaseScreen(s32 ID) {
    if (!SM_IsValidScreen(ID)) return;
    _sm_screen_element& s = Resource.Screen[ID];
    --Resource.RefCount[ID];
    if (!s.pScreen || Resource.RefCount[ID] != 0) return;
    if (PrepPreload && Resource.ScreenOriginal && Resource.ScreenOriginal[ID].pScreen) {
        void* snap = host_ptr(Resource.ScreenOriginal[ID].pScreen);
        // The block stays at its address, so links from other screens into it remain valid, and
        // the next load starts from the unchanged state.
        x_memcpy(host_ptr(s.pScreen), snap, s.Len);
        Free(snap);
        Resource.ScreenOriginal[ID].pScreen = 0;
    } else {
        Free(host_ptr(s.pScreen));
        s.pScreen = 0;
    }
}

// Without force, screens that instances made the loader bring in are kept, because other screens
// hold addresses inside them.
void SM_ReleaseAllScreens(s32 ForceReleaseAll) {
    for (s32 i = 0; i < Resource.NScreens; ++i) {
        if (!Resource.Screen[i].pScreen) continue;
        if ((Resource.ScreenFlags[i] & 1) && !ForceReleaseAll) continue;
        // Set to 1 whatever the count was, so that the one release below reaches zero. A preloaded
        // screen that was never loaded has no snapshot and is freed; a later SM_LoadScreen
        // rebuilds it from the image.
        Resource.RefCount[i] = 1;
        SM_ReleaseScreen(i);
    }
}

// The pointer belongs to the current language's buffer and is valid only until the language
// changes. Null means there is no such string or no strings could be loaded.
char* SM_GetStringByID(s32 ID) {
    const _sm_resource& r = Resource;
    if (r.NLanguages <= 0 || !r.StringTable) return nullptr;
    if (ID < 0 || ID >= r.LangTable[r.CurrentLanguage].NStrings) return nullptr;
    return r.StringTable[ID];
}

void SM_SetLanguagePtr(s32 Lang, u8* pExp) {
    (void)pExp; // the strings are read from the imported image, whose bounds were checked
    // A number outside the table is ignored and the current language stays in use.
    if (Resource.NLanguages <= 0 || Lang < 0 || Lang >= Resource.NLanguages) return;
    LoadLanguagePtr(Lang);
}
