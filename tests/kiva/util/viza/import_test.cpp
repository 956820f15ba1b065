// The menu resource import: links relocated inside their own blocks, parents, instance links, strings per
// language slot, glyph images of the bitmap-font layout, sprite hold modes, screen snapshots, and the
// refusal of damaged images.
#include "menu_fixture.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace {

// Nodes are looked up by {screen, id} and strings by their order here: FIRST is 0, SECOND 1, THIRD
// 2. Screen 5's instance links into screen 3, so the import has to resolve a link between two
// blocks as well as links inside one.
const char* kMenu = R"(
version engine
sprite four bpp=4 w=16 h=16 pattern=checker:4 colours=FF000080,00FF0080
sprite full bpp=32 w=8 h=8 pattern=solid colours=0000FF80
font menu.fnt size=14 colour=FFFFFF kern=1
string FIRST "One" "Uno" "Eins" "Un" "Uno"
string SECOND "Two" "Dos" "Zwei" "Deux" "Due"
string THIRD "Three" "Tres" "Drei" "Trois" "Tre"
screen 3
  group id=40 x=10 y=10 w=100 h=50
    text id=41 x=0 y=0 w=100 h=20 font=menu.fnt string=SECOND
  group id=42 x=0 y=0 w=10 h=10
    rect id=43 x=0 y=0 w=10 h=10 colours=80FFFFFF,80FFFFFF,80FFFFFF,80FFFFFF
screen 5 focus=50
  sprite id=44 x=0 y=0 w=16 h=16 tex=four
  sprite id=45 x=20 y=0 w=8 h=8 tex=full
  button id=50 x=0 y=40 w=100 h=20 down=51
    instance id=52 x=0 y=0 w=100 h=20 link=3:40 hl=3:42
  button id=51 x=0 y=70 w=100 h=20 up=50 screen=3
  text id=53 x=0 y=100 w=100 h=20 font=menu.fnt string=THIRD
)";

// Copying through memcpy keeps the read valid at an unaligned offset. The four bytes from `at`
// must lie inside the image.
u32 get32(const mkdisc::Bytes& b, size_t at) {
    u32 v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void put32(mkdisc::Bytes& b, size_t at, u32 v) { std::memcpy(&b[at], &v, 4); }

// Every node of a screen's tree, depth first.
void collect(_smdlhdr* n, std::vector<_smdlhdr*>& out) {
    // Siblings are walked by the loop and children by recursion, each node before its children.
    // This ends only if pNext and pChildren form no cycle, which the import has to refuse
    // beforehand.
    for (; n; n = SM_DLNode(n->pNext)) {
        out.push_back(n);
        collect(SM_DLNode(n->pChildren), out);
    }
}

// Adds nothing to MenuTest but the suite name that these tests are grouped under.
class ImportTest : public MenuTest {};

// Plants bad words in the file image, imports it, then walks every screen block to check that
// links were resolved and the planted words replaced.
TEST_F(ImportTest, GeneratedResourceIsRelocatedInPlace) {
    mkdisc::MenuResource m = makeMenu(kMenu);
    // File words that must never survive the import: a callback, a forward link, a string pointer, and a
    // sprite number outside the table.
    const u32 screen5 = m.nodeAt.at({5, 5}), button = m.nodeAt.at({5, 50});
    const u32 text = m.nodeAt.at({5, 53}), sprite = m.nodeAt.at({5, 45});
    // The numbers added are byte offsets inside a node's file record: 64 is the callback of a
    // screen or button, 72 the screen's forward link, 56 the text's string pointer, 44 the
    // sprite's texture number. A change to the record layout must be repeated here.
    put32(m.bytes, screen5 + 64, 0x00400000);
    put32(m.bytes, screen5 + 72, 0x1234);
    put32(m.bytes, button + 64, 0x00400000);
    put32(m.bytes, text + 56, 0xDEADBEEF);
    put32(m.bytes, sprite + 44, 99);
    ASSERT_EQ(import(m.bytes), 1) << log;

    // Only screens 3 and 5 are described, yet the table has entries 0 to 32, and the loop expects
    // a complete root node in each, the undescribed ones included.
    ASSERT_EQ(Resource.NScreens, 33);
    EXPECT_EQ(Resource.NTextures, 2);
    EXPECT_EQ(Resource.NFonts, 1);
    EXPECT_EQ(Resource.NLanguages, 5);
    for (s32 s = 0; s < Resource.NScreens; ++s) {
        SCOPED_TRACE(s);
        _sm_dlscreen* root = SM_GetScreen(s);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Base.Hdr.ID, s);
        EXPECT_EQ(root->Base.Hdr.Type, SM_DL_SCREEN);
        EXPECT_EQ(root->Base.Hdr.pParent, 0u);
        EXPECT_TRUE(root->Base.Hdr.Flags & SM_DLF_CLIPSCALE);
        EXPECT_EQ(root->Base.Callback, 0u);
        EXPECT_EQ(root->pForwardLink, 0u);
        // The bounds are link values, not host pointers, so they compare directly with the link
        // words stored in the nodes.
        const u32 lo = SM_DLLink(root), hi = lo + u32(Resource.Screen[s].Len);
        std::vector<_smdlhdr*> nodes;
        collect(&root->Base.Hdr, nodes);
        // Zero means no link. Any other link must leave room for a whole node header before the
        // block's end, so a link to the last few bytes fails too.
        auto inside = [&](u32 v) { return v == 0 || (v >= lo && v + sizeof(_smdlhdr) <= hi); };
        for (_smdlhdr* n : nodes) {
            EXPECT_TRUE(inside(n->pNext) && inside(n->pChildren) && inside(n->pParent));
            // Parents are checked from above, through each node's child list, so a wrong pParent
            // shows even when it still points inside the block.
            for (_smdlhdr* c = SM_DLNode(n->pChildren); c; c = SM_DLNode(c->pNext))
                EXPECT_EQ(SM_DLNode(c->pParent), n);
            // Focus links and the callback are read through the larger base record, so the cast is
            // made only for nodes whose flag says they carry them.
            if (n->Flags & SM_DLF_FOCUSLINKS) {
                auto* b = reinterpret_cast<_sm_dlbaseinfo*>(n);
                EXPECT_TRUE(inside(b->Links.pUp) && inside(b->Links.pDown) && inside(b->Links.pLeft) &&
                            inside(b->Links.pRight));
                EXPECT_EQ(b->Callback, 0u);
            }
            if (n->Type == SM_DL_TEXT) { EXPECT_EQ(reinterpret_cast<_sm_dltext*>(n)->pString, 0u); }
        }
    }

    // Focus, default focus and instance links name the described nodes.
    auto* s5 = SM_GetScreen(5);
    EXPECT_EQ(SM_DLNode(s5->DefaultFocus), nodeAt(m, 5, 50));
    auto* b50 = reinterpret_cast<_sm_dlbaseinfo*>(nodeAt(m, 5, 50));
    auto* b51 = reinterpret_cast<_sm_dlbaseinfo*>(nodeAt(m, 5, 51));
    EXPECT_EQ(SM_DLNode(b50->Links.pDown), &b51->Hdr);
    EXPECT_EQ(SM_DLNode(b51->Links.pUp), &b50->Hdr);
    // Unlike the four directions, this holds a plain screen number, so it is compared with 3 and
    // not resolved as a link.
    EXPECT_EQ(b51->Links.pScreen, 3);
    auto* inst = reinterpret_cast<_sm_dlinstance*>(nodeAt(m, 5, 52));
    // Instance links may leave their own block: this one goes from screen 5 to screen 3, which is
    // why the walk above does not apply its bounds check to them.
    EXPECT_EQ(SM_DLNode(inst->pLink), nodeAt(m, 3, 40));
    EXPECT_EQ(SM_DLNode(inst->pLinkHighlighted), nodeAt(m, 3, 42));
    EXPECT_EQ(inst->pLinkDisabled, 0u);
    EXPECT_EQ(SM_DLNode(inst->pLink)->ID, 40);
    EXPECT_EQ(reinterpret_cast<_sm_dlsprite*>(nodeAt(m, 5, 44))->TextureID, 0);
    // A texture number outside the two-entry table does not fail the import: it becomes 0. The
    // node described sprite 1, so 0 can only come from that replacement.
    EXPECT_EQ(reinterpret_cast<_sm_dlsprite*>(nodeAt(m, 5, 45))->TextureID, 0); // was 99

    // Preloaded sprites point into the image, with the format codes of their depth.
    _vram_bitmap* four = SM_GetSpriteImage(0, SM_HOLD_NORMAL);
    _vram_bitmap* full = SM_GetSpriteImage(1, SM_HOLD_NORMAL);
    ASSERT_TRUE(four && four->Handle && full && full->Handle);
    EXPECT_EQ(four->Handle->Format, 0x12);
    EXPECT_EQ(four->Handle->W, 16);
    // Two pixels share a byte at 4 bits: 256 pixels take 128 bytes.
    EXPECT_EQ(four->Handle->DataSize, 16 * 16 / 2);
    EXPECT_EQ(four->Handle->NClutColors, 16);
    EXPECT_EQ(full->Handle->Format, 0x0C);
    EXPECT_EQ(full->Handle->DataSize, 8 * 8 * 4);
    const u8* image = static_cast<u8*>(Resource.pExpFile);
    EXPECT_EQ(host_ptr(four->Handle->Data), image + Resource.Header.TextureData);
    // The second sprite's pixels follow the first one's 128 bytes of pixels and its palette of 16
    // colours at 4 bytes each, 64 bytes.
    EXPECT_EQ(host_ptr(full->Handle->Data), image + Resource.Header.TextureData + 128 + 64);
    // Two sprites are numbered 0 and 1, so 2 is the first number past the table.
    EXPECT_EQ(SM_GetSpriteImage(2, SM_HOLD_NORMAL), nullptr);

    // The engine font exists under its name.
    ASSERT_NE(SM_GetFont(0), nullptr);
    EXPECT_EQ(SM_GetFont(0)->IsKivaFormat, 1);
    ASSERT_NE(SM_GetFont(0)->KivaFont, nullptr);
    EXPECT_STREQ(SM_GetFont(0)->KivaFont->filename, "menu.fnt");
    EXPECT_EQ(SM_GetFontKern(0), 1);
    EXPECT_EQ(SM_GetFont(1), nullptr);
}

// Selects each language slot in turn and reads the same string numbers through it, with the
// numbers just outside the table on both sides.
TEST_F(ImportTest, StringsPerLanguageSlot) {
    ASSERT_EQ(import(makeMenu(kMenu).bytes), 1) << log;
    struct Case {
        s32 slot;
        const char* first;
        const char* third;
    };
    // Slots 1 and 4 share the first text "Uno"; only the third, "Tres" against "Tre", shows that
    // the right slot was chosen.
    const Case cases[] = {
        {0, "One", "Three"}, {1, "Uno", "Tres"}, {2, "Eins", "Drei"}, {3, "Un", "Trois"}, {4, "Uno", "Tre"}};
    EXPECT_STREQ(SM_GetStringByID(1), "Two"); // language 0 after the import
    for (const Case& c : cases) {
        SM_SetLanguagePtr(c.slot, static_cast<u8*>(Resource.pExpFile));
        EXPECT_EQ(Resource.CurrentLanguage, c.slot);
        EXPECT_STREQ(SM_GetStringByID(0), c.first);
        EXPECT_STREQ(SM_GetStringByID(2), c.third);
        EXPECT_EQ(SM_GetStringByID(-1), nullptr);
        EXPECT_EQ(SM_GetStringByID(3), nullptr);
    }
    // The loop left slot 4 selected, and the refused call must leave it so.
    SM_SetLanguagePtr(5, nullptr); // outside the table: ignored
    EXPECT_EQ(Resource.CurrentLanguage, 4);
}

TEST_F(ImportTest, MissingStringsAreNull) {
    // A block holding fewer strings than it claims: the missing ones are null, the last one ends.
    mkdisc::MenuResource m = makeMenu("languages 1\nstring A \"alpha\"\nstring B \"beta\"\n");
    // The table offsets start at byte 4, after the version word; the one at 32 beyond that leads
    // to the language table.
    const s32 lang = s32(get32(m.bytes, 4 + 32));
    // "alpha" and "beta" with their terminators take 6 + 5 = 11 bytes. Numbers 2 and 3 are then
    // claimed but have no text, while 4 lies past even the claimed count.
    put32(m.bytes, lang + 4, 4); // NStrings 4 in an 11-byte block of two strings
    ASSERT_EQ(import(m.bytes), 1) << log;
    EXPECT_STREQ(SM_GetStringByID(0), "alpha");
    EXPECT_STREQ(SM_GetStringByID(1), "beta");
    EXPECT_EQ(SM_GetStringByID(2), nullptr);
    EXPECT_EQ(SM_GetStringByID(3), nullptr);
    EXPECT_EQ(SM_GetStringByID(4), nullptr);
}

// With no language table there is no current language, and selecting slot 0 must not create one.
TEST_F(ImportTest, NoLanguagesNoStrings) {
    ASSERT_EQ(import(makeMenu("languages 0\nscreen 1\n").bytes), 1) << log;
    EXPECT_EQ(SM_GetStringByID(0), nullptr);
    SM_SetLanguagePtr(0, nullptr);
    EXPECT_EQ(SM_GetStringByID(0), nullptr);
}

// One font per palette size, 0, 16 and 256 colours, to check the format code and data size of a
// glyph image built on demand.
TEST_F(ImportTest, BitmapGlyphCodesByPaletteSize) {
    const char* text = R"(
version bitmap
font direct clutcolours=0 ncluts=1 height=10
font four clutcolours=16 ncluts=2 height=10
font eight clutcolours=256 ncluts=1 height=10
)";
    ASSERT_EQ(import(makeMenu(text).bytes), 1) << log;
    ASSERT_EQ(Resource.NFonts, 3);
    struct Case {
        s32 font;
        u8 format;
        s32 bits;
    };
    const Case cases[] = {{0, 4, 16}, {1, 0x12, 4}, {2, 0x1C, 8}};
    // Glyphs are numbered from the space, so 'A' (0x41) is 33 and the space itself is 0.
    const u8 glyph = 'A' - 0x20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const _sm_font& f = *SM_GetFont(c.font);
        _vram_bitmap* v = SM_GetCharImage(glyph, c.font, 0);
        ASSERT_TRUE(v && v->Handle);
        EXPECT_EQ(v->Handle->Format, c.format);
        EXPECT_EQ(v->Handle->W, f.CharInfo[glyph].Width);
        EXPECT_EQ(v->Handle->PW, f.CharInfo[glyph].PhysicalWidth);
        // The product is taken in bits before the division. A glyph 8 wide and 10 high would give
        // 8 * 10 * 4 / 8 = 40 bytes at 4 bits.
        EXPECT_EQ(v->Handle->DataSize, f.CharInfo[glyph].Width * f.CharInfo[glyph].Height * c.bits / 8);
        EXPECT_EQ(v->Handle->NClutColors, f.TableEntry->NClutColors);
        EXPECT_EQ(SM_GetCharImage(glyph, c.font, 0), v); // cached
        // Asking twice for the same glyph and palette counts one image in use, not two.
        EXPECT_EQ(f.NumInUse, 1);
        EXPECT_EQ(SM_GetCharImage(0, c.font, 0), nullptr); // the space has no image
    }
    // Two palettes of 16 colours: the second glyph image reads the second palette.
    _vram_bitmap* second = SM_GetCharImage(glyph, 1, 1);
    ASSERT_TRUE(second && second->Handle);
    EXPECT_EQ(host_ptr(second->Handle->Clut), SM_GetFont(1)->Clut[1]);
    EXPECT_EQ(SM_GetCharImage(glyph, 1, 2), nullptr); // no third palette
    // Valid glyph numbers run from 0 to 95, so 96 is the first one refused; the next line does the
    // same for the font number.
    EXPECT_EQ(SM_GetCharImage(96, 1, 0), nullptr);
    EXPECT_EQ(SM_GetCharImage(glyph, 3, 0), nullptr);
    SM_ReleaseFont(1);
    EXPECT_EQ(SM_GetFont(1)->Active, 0);
    EXPECT_NE(SM_GetCharImage(glyph, 1, 0), nullptr); // built again from the kept image
}

// Follows the reference count of two sprites: bit 0 of SMFlags stays set while the image is loaded
// and clears when it is let go.
TEST_F(ImportTest, SpriteHoldModes) {
    ASSERT_EQ(import(makeMenu(kMenu).bytes), 1) << log;
    // Preloaded: one reference, so the first release only takes it away.
    SM_ReleaseSprite(0);
    EXPECT_TRUE(Resource.Texture[0].SMFlags & 1);
    // The count is already zero, so this release is the one that unloads the image and empties its
    // pool entry.
    SM_ReleaseSprite(0);
    EXPECT_FALSE(Resource.Texture[0].SMFlags & 1);
    EXPECT_EQ(Resource.VramPool[0].Handle, nullptr);
    // Built again from the image on demand.
    ASSERT_NE(SM_GetSpriteImage(0, SM_HOLD_ALWAYS), nullptr);
    SM_ReleaseSprite(0);
    EXPECT_TRUE(Resource.Texture[0].SMFlags & 1); // always held
    SM_GetSpriteImage(1, SM_HOLD_LOCKED);         // two references now
    // These two releases bring the count from 2 to 0 and the image is still loaded; the third one
    // unloads it.
    SM_ReleaseSprite(1);
    SM_ReleaseSprite(1);
    EXPECT_TRUE(Resource.Texture[1].SMFlags & 1);
    SM_ReleaseSprite(1);
    EXPECT_FALSE(Resource.Texture[1].SMFlags & 1);
    // The argument 1 forces the release, overriding the hold that kept sprite 0 through an
    // ordinary release above.
    SM_ReleaseAllSprites(1);
    EXPECT_FALSE(Resource.Texture[0].SMFlags & 1); // forced: the always-held one too
}

TEST_F(ImportTest, ReleasedScreenShowsItsImportedNodesAgain) {
    mkdisc::MenuResource m = makeMenu(kMenu);
    ASSERT_EQ(import(m.bytes), 1) << log;
    _sm_dlscreen* s = SM_GetScreen(5);
    // The edits below come after the load because the release brings back the nodes as the
    // snapshot holds them.
    SM_LoadScreen(5);
    _smdlhdr* text = nodeAt(m, 5, 53);
    const u32 focus = s->DefaultFocus;
    text->Alpha = 7;
    text->x = 321;
    // Moves the focus to the other button, so the release has a link in the screen's own record to
    // restore besides the plain fields of a child node.
    s->DefaultFocus = SM_DLLink(nodeAt(m, 5, 51));
    SM_ReleaseScreen(5);
    EXPECT_EQ(SM_GetScreen(5), s); // the block stays, restored from its snapshot
    EXPECT_EQ(text->Alpha, 255);
    EXPECT_EQ(text->x, 0);
    EXPECT_EQ(s->DefaultFocus, focus);
    // The release also drops the snapshot, so the second round below works only if loading the
    // screen takes a new one.
    EXPECT_EQ(Resource.ScreenOriginal[5].pScreen, 0u);
    // A second round restores again.
    SM_LoadScreen(5);
    text->y = 5;
    SM_ReleaseScreen(5);
    EXPECT_EQ(text->y, 100);
}

TEST_F(ImportTest, SampleDiscResourceImports) {
    const std::string path = std::string(getenv("KV_TEST_DISC")) + "/frontend/FE_game.exp";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const mkdisc::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(import(bytes), 1) << log;
    EXPECT_EQ(Resource.FontVersion, SM_RES_VERSION_KIVAFONT);
    EXPECT_EQ(Resource.NScreens, 33);
    EXPECT_EQ(Resource.NLanguages, 5);
    // Lower bounds only: the disc may gain sprites and fonts without failing here, while the
    // screen and language counts are fixed.
    EXPECT_GE(Resource.NTextures, 3);
    EXPECT_GE(Resource.NFonts, 2);
    // The name-entry keyboard's Done and Backspace in each slot.
    const char* done[] = {"Done", "Hecho", "Fertig", "OK", "Fatto"};
    // The C++ escape yields a single backslash, so the French text really contains one between
    // "arrie" and "re".
    const char* back[] = {"Backspace", "Retroceder", "Backspace", "Retour arrie\\re", "Indietro"};
    for (s32 slot = 0; slot < 5; ++slot) {
        // A null image pointer selects the slot just as well as the image's address does in
        // StringsPerLanguageSlot.
        SM_SetLanguagePtr(slot, nullptr);
        EXPECT_STREQ(SM_GetStringByID(26), done[slot]);
        EXPECT_STREQ(SM_GetStringByID(27), back[slot]);
        EXPECT_STREQ(SM_GetStringByID(0), "A");
    }
    for (s32 s = 0; s < 33; ++s) {
        _sm_dlscreen* root = SM_GetScreen(s);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Base.Hdr.ID, s);
        EXPECT_EQ(root->Base.Hdr.Alpha, 255);
        EXPECT_EQ(root->Base.Hdr.Flags & SM_DLF_VISIBLE, SM_DLF_VISIBLE);
        EXPECT_EQ(root->Base.Hdr.w, 640);
        EXPECT_EQ(root->Base.Hdr.h, 448);
        EXPECT_EQ(root->Base.Hdr.xScale, 1.0f);
    }
    for (s32 f = 0; f < Resource.NFonts; ++f) EXPECT_NE(SM_GetFont(f)->KivaFont, nullptr);
}

// The import steps the loading bar 2 + languages + screens + engine fonts + 2 x sprites times and raises its
// maximum by sprites + languages + screens + fonts + 2.
TEST_F(ImportTest, LoadingBarAdvance) {
    // For this menu that is 2 + 5 + 33 + 1 + 2 * 2 = 45 steps, and a maximum raised by 2 + 5 + 33
    // + 1 + 2 = 43.
    const mkdisc::Bytes bytes = makeMenu(kMenu).bytes; // 33 screens, 2 sprites, 1 engine font, 5 languages
    struct Case {
        // A negative maximum is no real one: it selects the setup for the bar that is already past
        // its end.
        s32 max;
        s32 value, newMax;
    };
    // A bar already past its end (7 of 3): the steps stop on its raised maximum.
    const Case cases[] = {{100000, 2 + 5 + 33 + 1 + 2 * 2, 100000 + 2 + 5 + 33 + 1 + 2},
                          {-1, 43 + 3, 43 + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        _progressBar* bar =
            SM_InitProgressBar(nullptr, nullptr, 378, 401, 299, 30, 0, c.max < 0 ? 10 : c.max, 1);
        ASSERT_NE(bar, nullptr);
        // The bar is made with a maximum of 10 so that it can be stepped to 7, and the maximum is
        // lowered to 3 afterwards. The import raises it to 46; 7 + 45 steps would reach 52, so the
        // value stops at 46.
        if (c.max < 0) {
            SM_StepProgressBar(bar, 7);
            bar->max = 3;
        }
        ASSERT_EQ(import(bytes, bar), 1) << log;
        EXPECT_EQ(bar->currentValue, c.value);
        EXPECT_EQ(bar->max, c.newMax);
        SM_KillResource();
        SM_DestroyProgressBar(bar);
    }
}

// Damaged images are refused with a message, and nothing is kept.
TEST_F(ImportTest, DamagedImagesAreRefused) {
    const mkdisc::MenuResource good = makeMenu(kMenu);
    // Screen table entries are 12 bytes, their first word being the offset of the screen's block.
    const u32 screenTable = get32(good.bytes, 4 + 48);
    const u32 group40 = good.nodeAt.at({3, 40}), group42 = good.nodeAt.at({3, 42});
    const u32 text53 = good.nodeAt.at({5, 53});
    const u32 inst = good.nodeAt.at({5, 52});
    const u32 fontTable = get32(good.bytes, 4 + 8);
    struct Case {
        const char* what;
        std::function<void(mkdisc::Bytes&)> damage;
    };
    // Each case spoils one place of a good image. An instance link packs the screen number in its
    // upper 16 bits and the node's offset in the block in the lower 16: screen 40 is outside the
    // 33, and offset 46 in screen 3 is the start of no node.
    const Case cases[] = {
        {"unknown version", [](mkdisc::Bytes& b) { put32(b, 0, 0x20010313); }},
        {"shorter than the header", [](mkdisc::Bytes& b) { b.resize(60); }},
        {"screen block past the end",
         [&](mkdisc::Bytes& b) { put32(b, screenTable + 12 * 5, u32(b.size())); }},
        {"string table past the end", [](mkdisc::Bytes& b) { put32(b, 4 + 44, u32(b.size())); }},
        {"cyclic pNext", // group 42's next is group 40, its elder sibling
         [&](mkdisc::Bytes& b) {
             // Link words in the file count from the first screen's block, so the target is screen
             // 3's distance from there plus group 40's distance from its own root. The link stays
             // inside the block, which leaves the cycle as the only thing to refuse.
             const u32 block3 = get32(b, screenTable + 12 * 3) - get32(b, screenTable);
             put32(b, group42 + 4, block3 + (group40 - good.nodeAt.at({3, 3})));
         }},
        {"link outside the block", [&](mkdisc::Bytes& b) { put32(b, text53 + 4, 0x7FFFFFF0); }},
        {"instance of a screen not in the table",
         [&](mkdisc::Bytes& b) { put32(b, inst + 44, 40u << 16 | 44); }},
        {"instance with focus links", [&](mkdisc::Bytes& b) { b[inst + 18] |= SM_DLF_FOCUSLINKS; }},
        {"instance link naming no node", [&](mkdisc::Bytes& b) { put32(b, inst + 44, 3u << 16 | 46); }},
        {"font name without its end", [&](mkdisc::Bytes& b) { std::memset(&b[fontTable + 32], 'a', 128); }},
        {"sprite image past the end",
         [](mkdisc::Bytes& b) {
             // The first table offset leads to the sprite table; the word changed is in sprite 0's
             // entry. 0x7FFFFF00 is still positive as a signed number, so a check for negative
             // offsets alone would not catch it.
             const u32 tex = get32(b, 4);
             put32(b, tex + 20, 0x7FFFFF00);
         }},
    };
    std::vector<std::pair<std::string, mkdisc::Bytes>> images;
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so damages never add up and `good` stays intact for
        // the final import.
        mkdisc::Bytes b = good.bytes;
        c.damage(b);
        images.emplace_back(c.what, std::move(b));
    }
    for (auto& [what, bytes] : images) {
        SCOPED_TRACE(what);
        EXPECT_EQ(import(bytes), 0);
        EXPECT_NE(log.find("refused"), std::string::npos) << log;
        // After a refusal the resource must look as if nothing had been imported: no image kept,
        // and lookups of screens and strings give null.
        EXPECT_EQ(Resource.Init, 0);
        EXPECT_EQ(Resource.pExpFile, nullptr);
        EXPECT_EQ(SM_GetScreen(0), nullptr);
        EXPECT_EQ(SM_GetStringByID(0), nullptr);
    }
    // The undamaged image still imports after all that.
    EXPECT_EQ(import(good.bytes), 1) << log;
}

} // namespace
