// Damaged copies of a generated menu resource, made with a fixed seed: the import takes each copy or refuses
// it with a message, never reads outside it (run under the address sanitizer in CI), and a copy it takes can
// be used and released whole.
#include "menu_fixture.h"
#include "tests/support/mutation.h"

#include <cstdlib>

namespace {

const char* kMenu = R"(
version engine
sprite four bpp=4 w=16 h=16 pattern=checker:4 colours=FF000080,00FF0080
sprite eight bpp=8 w=8 h=8 pattern=bars colours=FF000080,00FF0080,0000FF80
font menu.fnt size=10 colour=FFFFFF kern=1
string FIRST "One" "Uno" "Eins" "Un" "Uno"
string SECOND "Two" "Dos" "Zwei" "Deux" "Due"
screen 1 focus=50
  group id=40 x=10 y=10 w=100 h=50 clip
    text id=41 x=0 y=0 w=100 h=20 font=menu.fnt string=SECOND
    sprite id=42 x=0 y=20 w=16 h=16 tex=eight
  button id=50 x=0 y=40 w=100 h=20 down=51
    instance id=52 x=0 y=0 w=100 h=20 link=2:60 hl=2:61
  button id=51 x=0 y=70 w=100 h=20 up=50 screen=2
screen 2
  rect id=60 x=0 y=0 w=10 h=10 colours=80FFFFFF,80FFFFFF,80FFFFFF,80FFFFFF
  sprite id=61 x=0 y=0 w=16 h=16 tex=four
)";

const char* kBitmapMenu = R"(
version bitmap
languages 2
font small clutcolours=16 ncluts=2 height=6
font large clutcolours=0 ncluts=1 height=8
string FIRST "One" "Uno"
screen 1
  text id=41 x=0 y=0 w=100 h=20 font=small string=FIRST
)";

using kvtest::Rng;

// One to three damages: flipped bits, a random byte, a 32-bit word set to an extreme (counts, offsets and
// lengths live in such words), or a cut.
mkdisc::Bytes damage(const mkdisc::Bytes& good, Rng& rng, const std::vector<u32>& words) {
    mkdisc::Bytes b = good;
    const u32 n = 1 + rng.below(3);
    for (u32 i = 0; i < n; ++i) {
        const u32 size = u32(b.size());
        switch (rng.below(6)) {
        case 0: b[rng.below(size)] ^= u8(1u << rng.below(8)); break;
        case 1: b[rng.below(size)] = u8(rng.next()); break;
        case 2:
        case 3: {
            const u32 at = rng.below(4) ? words[rng.below(u32(words.size()))] : rng.below(size - 4) & ~3u;
            if (at + 4 > size) break;
            const u32 extremes[] = {
                0,        0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,      size,
                size - 1, size + 4,   1,          u32(rng.next()), 0x00010000 | rng.below(0x100)};
            const u32 v = extremes[rng.below(10)];
            std::memcpy(&b[at], &v, 4);
            break;
        }
        case 4: {
            const u32 at = rng.below(size);
            b[at] = u8(b[at] + 1);
            break;
        }
        default: b.resize(size / 2 + rng.below(size / 2)); break;
        }
    }
    return b;
}

// What the menus do with a resource they took: every screen walked (its links followed), every string,
// sprite and glyph image fetched, snapshots taken and restored, then everything released.
void exercise() {
    for (s32 s = 0; s < Resource.NScreens; ++s) {
        SM_LoadScreen(s);
        std::vector<_smdlhdr*> todo;
        if (SM_GetScreen(s)) todo.push_back(&SM_GetScreen(s)->Base.Hdr);
        u32 seen = 0;
        while (!todo.empty() && ++seen < 100000) {
            _smdlhdr* n = todo.back();
            todo.pop_back();
            n->Alpha = u8(n->Alpha + 1);
            if (n->pChildren) todo.push_back(SM_DLNode(n->pChildren));
            if (n->pNext) todo.push_back(SM_DLNode(n->pNext));
            if (n->Type == SM_DL_INSTANCE) {
                auto* in = reinterpret_cast<_sm_dlinstance*>(n);
                if (in->pLink) (void)SM_DLNode(in->pLink)->Type;
            }
            if (n->Flags & SM_DLF_FOCUSLINKS) {
                auto* b = reinterpret_cast<_sm_dlbaseinfo*>(n);
                if (b->Links.pDown) (void)SM_DLNode(b->Links.pDown)->Flags;
            }
        }
        SM_ReleaseScreen(s);
    }
    for (s32 l = 0; l < Resource.NLanguages; ++l) {
        SM_SetLanguagePtr(l, nullptr);
        for (s32 i = -1; i < 8; ++i)
            if (const char* t = SM_GetStringByID(i)) (void)strlen(t);
    }
    for (s32 i = 0; i < Resource.NTextures; ++i) {
        SM_ReleaseSprite(i);
        SM_ReleaseSprite(i);
        if (_vram_bitmap* v = SM_GetSpriteImage(i, SM_HOLD_NORMAL)) {
            const _x_bitmap* x = v->Handle;
            const u8* d = static_cast<const u8*>(host_ptr(x->Data));
            u32 sum = 0;
            for (s32 k = 0; k < x->DataSize; ++k) sum += d[k];
            if (x->Clut) sum += static_cast<const u8*>(host_ptr(x->Clut))[x->ClutSize - 1];
            (void)sum;
        }
    }
    for (s32 f = 0; f < Resource.NFonts; ++f)
        for (s32 c = 0; c < 3; ++c)
            for (u8 g = 0; g < 96; g = u8(g + 7))
                if (_vram_bitmap* v = SM_GetCharImage(g, f, c)) {
                    const _x_bitmap* x = v->Handle;
                    const u8* d = static_cast<const u8*>(host_ptr(x->Data));
                    u32 sum = 0;
                    for (s32 k = 0; k < x->DataSize; ++k) sum += d[k];
                    for (s32 k = 0; k < x->ClutSize; ++k) sum += static_cast<const u8*>(host_ptr(x->Clut))[k];
                    (void)sum;
                }
    SM_ManageResource();
}

class ImportMutation : public MenuTest {
  protected:
    void run(const mkdisc::Bytes& good, u64 seed) {
        // The words the mutator favours: the header and the tables it names.
        std::vector<u32> words;
        for (u32 a = 0; a < 88; a += 4) words.push_back(a);
        u32 h[21];
        std::memcpy(h, &good[4], sizeof h);
        for (int t : {0, 1, 2, 4, 6}) // sprite, font, palette, language and screen tables
            for (u32 a = h[2 * t]; a < h[2 * t] + std::min(h[2 * t + 1], 400u); a += 4) words.push_back(a);
        for (u32 a = h[14]; a < h[14] + 2000 && a + 4 <= good.size(); a += 4) words.push_back(a); // nodes
        const char* env = getenv("KV_MUTATIONS");
        const int copies = env ? atoi(env) : 2000;
        Rng rng(seed);
        int taken = 0, refused = 0;
        for (int i = 0; i < copies; ++i) {
            const mkdisc::Bytes b = damage(good, rng, words);
            if (import(b)) {
                ++taken;
                exercise();
                SM_KillResource();
            } else {
                ++refused;
                EXPECT_NE(log.find("SM_InitResourcePtr: "), std::string::npos)
                    << "a silent refusal, copy " << i;
            }
            EXPECT_EQ(Resource.Init, 0);
        }
        EXPECT_GT(taken, 0);
        EXPECT_GT(refused, copies / 4);
    }
};

TEST_F(ImportMutation, EngineFontLayout) { run(makeMenu(kMenu).bytes, 17); }
TEST_F(ImportMutation, BitmapFontLayout) { run(makeMenu(kBitmapMenu).bytes, 18); }

} // namespace
