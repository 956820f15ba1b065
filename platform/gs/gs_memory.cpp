/*
 * Maps pixel coordinates to positions in GS local memory and reads or writes the raw pixel there.
 * The first layoutOf call builds the tables from the block-order arrays and inBlock, splitting a
 * pixel's offset into a row part and a column part and checking the split against the direct
 * computation over a whole page. The header's inline helpers add both parts to a buffer base and
 * wrap the sum, which gives the address readPixel and writePixel expect. The tables sit in static
 * storage and stay unchanged once built, so callers may keep Layout pointers.
 */
#include "platform/gs/gs_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gs {
namespace {

// Block id at each block position of a page, row by row.
const uint8_t kBlocksCT32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                   {2, 3, 6, 7, 18, 19, 22, 23},
                                   {8, 9, 12, 13, 24, 25, 28, 29},
                                   {10, 11, 14, 15, 26, 27, 30, 31}};
// Each Z table is its colour counterpart with 24 xored into every id: 0 becomes 24 and 17 becomes
// 9.
const uint8_t kBlocksZ32[4][8] = {{24, 25, 28, 29, 8, 9, 12, 13},
                                  {26, 27, 30, 31, 10, 11, 14, 15},
                                  {16, 17, 20, 21, 0, 1, 4, 5},
                                  {18, 19, 22, 23, 2, 3, 6, 7}};
const uint8_t kBlocksCT16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                   {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
const uint8_t kBlocksCT16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                                    {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};
const uint8_t kBlocksZ16[8][4] = {{24, 26, 16, 18}, {25, 27, 17, 19}, {28, 30, 20, 22}, {29, 31, 21, 23},
                                  {8, 10, 0, 2},    {9, 11, 1, 3},    {12, 14, 4, 6},   {13, 15, 5, 7}};
const uint8_t kBlocksZ16S[8][4] = {{24, 26, 8, 10},  {25, 27, 9, 11},  {16, 18, 0, 2}, {17, 19, 1, 3},
                                   {28, 30, 12, 14}, {29, 31, 13, 15}, {20, 22, 4, 6}, {21, 23, 5, 7}};

enum Family { F32, F16, F8, F4 };

// Offset inside a block in the family's unit (word, halfword, byte, nibble).
uint32_t inBlock(Family f, uint32_t x, uint32_t y) {
    // x and y must already be reduced to the block's size, since the top row term is not masked.
    // For F32, x = 5, y = 3 gives 1 + 2 + 8 + 16 = word 27.
    switch (f) {
    case F32: return (x & 1) + ((y & 1) << 1) + (((x >> 1) & 3) << 2) + ((y >> 1) << 4);
    case F16:
        return ((x & 1) << 1) + ((x >> 3) & 1) + (((x >> 1) & 3) << 3) + ((y & 1) << 2) + ((y >> 1) << 5);
    case F8: {
        // xs flips bit 2 of x on rows 2 to 5 and 10 to 13, the same rows for which xorMask returns
        // 4. For x = 1, y = 2, xs is 5 and the offset is 1 + 4 + 32 = byte 37.
        uint32_t cy = y & 3, xs = x ^ ((((y >> 1) ^ (y >> 2)) & 1) << 2);
        return ((y >> 2) << 6) + (cy >> 1) + ((cy & 1) << 3) + ((xs & 1) << 2) + (((xs >> 1) & 3) << 4) +
               (((xs >> 3) & 1) << 1);
    }
    case F4: {
        uint32_t cy = y & 3, xs = x ^ ((((y >> 1) ^ (y >> 2)) & 1) << 2);
        return ((y >> 2) << 7) + (cy >> 1) + ((cy & 1) << 4) + ((xs & 1) << 3) + (((xs >> 1) & 3) << 5) +
               (((xs >> 3) & 1) << 1) + (((xs >> 4) & 1) << 2);
    }
    }
    return 0;
}

// The layout's pointers refer to the arrays of the same object, so a copy would still point into
// its source. The row array fits the tallest page, PSMT4's 128 rows; the column array matches the
// header's wrap of x at 2048.
struct Built {
    Layout layout;
    uint32_t column[2048];
    uint32_t row[128];
};

// Eight distinct arrangements; the formats inside a 32-bit word share CT32's, Z24 shares Z32's.
Built g_built[8];
bool g_ready = false;

// The block table arrives flattened, so blockCols must equal its row length. Block size times
// table size must also give the page size: F8 has 8 x 4 blocks of 16 x 16 pixels, hence 128 x 64.
void build(Built& b, Family f, const uint8_t* blocks, int blockCols) {
    static const uint8_t pw[] = {6, 6, 7, 7}, ph[] = {5, 6, 6, 7}, bw[] = {8, 16, 16, 32},
                         bh[] = {8, 8, 16, 16};
    static const uint8_t unitBytes[] = {4, 2, 1, 0};
    Layout& L = b.layout;
    L.pwShift = pw[f];
    L.phShift = ph[f];
    L.bitsPerPixel = f == F32 ? 32 : f == F16 ? 16 : f == F8 ? 8 : 4;
    L.nibbles = f == F4;
    L.xorRows = f == F8 || f == F4;
    L.pageUnits = f == F4 ? 16384 : 8192;
    // Works as a bit mask because the memory size is a power of two in either unit; PSMT4 has
    // twice as many nibbles as bytes.
    L.mask = (f == F4 ? kMemBytes * 2 : kMemBytes) - 1;
    // Direct offset within one page. A block is 256 bytes, or 512 nibbles for F4, which never uses
    // its zero in unitBytes. In CT32, x = 9, y = 0 falls in block 1 at word 1, so the result is
    // 256 + 4 = 260.
    auto pageOffset = [&](uint32_t x, uint32_t y) {
        uint32_t blk = blocks[(y / bh[f]) * blockCols + x / bw[f]];
        uint32_t o = inBlock(f, x % bw[f], y % bh[f]);
        return f == F4 ? blk * 512 + o : blk * 256 + o * unitBytes[f];
    };
    // In Z32, column[0] is 24 * 256 = 6144 while row 16 starts at block 16, offset 4096. Its row
    // entry is therefore -2048 modulo 2^32, and adding column[0] gives 4096 again.
    uint32_t W = 1u << L.pwShift, H = 1u << L.phShift;
    for (uint32_t x = 0; x < 2048; ++x)
        b.column[x] = (x >> L.pwShift) * L.pageUnits + pageOffset(x & (W - 1), 0);
    // Relative to the origin pixel (so the sum with the column counts it once; may wrap, it is modular).
    for (uint32_t y = 0; y < H; ++y) b.row[y] = pageOffset(xorMask(L, y), y) - pageOffset(0, 0);
    // The separable form must reproduce every pixel of the page.
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            if (b.row[y] + b.column[x ^ xorMask(L, y)] != pageOffset(x, y)) {
                // Stops the program at the first table build, because a block order that does not
                // split into row and column parts would put pixels at wrong addresses through
                // every later lookup.
                std::fprintf(stderr, "gs: pixel arrangement table is inconsistent (family %d, %u,%u)\n",
                             int(f), x, y);
                std::abort();
            }
    L.column = b.column;
    L.row = b.row;
    L.pairs = f == F32;
    // Checking the columns alone covers all rows: xorMask is 0 for F32, so a row adds the same
    // amount to both pixels of a pair. The loop ends at the first pair that is not adjacent.
    for (uint32_t x = 0; L.pairs && x < 2048; x += 2) L.pairs = b.column[x + 1] == b.column[x] + 4;
}

void buildAll() {
    // The positions in g_built must agree with the cases in layoutOf, which picks them by number.
    build(g_built[0], F32, &kBlocksCT32[0][0], 8);
    build(g_built[1], F32, &kBlocksZ32[0][0], 8);
    build(g_built[2], F16, &kBlocksCT16[0][0], 4);
    build(g_built[3], F16, &kBlocksCT16S[0][0], 4);
    build(g_built[4], F16, &kBlocksZ16[0][0], 4);
    build(g_built[5], F16, &kBlocksZ16S[0][0], 4);
    build(g_built[6], F8, &kBlocksCT32[0][0], 8); // same block arrangement as CT32
    build(g_built[7], F4, &kBlocksCT16[0][0], 4); // same block arrangement as CT16
    g_ready = true;
}

} // namespace

// Formats stored inside a 32-bit word get the layout of the full word; readPixel and writePixel
// then select the bits by psm, so the same code must be passed to them.
const Layout* layoutOf(uint32_t psm) {
    if (!g_ready) buildAll();
    switch (psm) {
    case PSMCT32:
    case PSMCT24:
    case PSMT8H:
    case PSMT4HL:
    case PSMT4HH: return &g_built[0].layout;
    case PSMZ32:
    case PSMZ24: return &g_built[1].layout;
    case PSMCT16: return &g_built[2].layout;
    case PSMCT16S: return &g_built[3].layout;
    case PSMZ16: return &g_built[4].layout;
    case PSMZ16S: return &g_built[5].layout;
    case PSMT8: return &g_built[6].layout;
    case PSMT4: return &g_built[7].layout;
    default: return nullptr;
    }
}

// Differs from Layout::bitsPerPixel for formats inside a word: PSMCT24 is 24 here but 32 there.
// The default serves the three 4-bit formats and also answers 4 for unknown codes.
uint32_t transferBits(uint32_t psm) {
    switch (psm) {
    case PSMCT32:
    case PSMZ32: return 32;
    case PSMCT24:
    case PSMZ24: return 24;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: return 16;
    case PSMT8:
    case PSMT8H: return 8;
    default: return 4;
    }
}

// The address must already be wrapped with the layout's mask, as no range is checked here. Unknown
// formats read as 0.
uint32_t readPixel(const uint8_t* mem, uint32_t psm, uint32_t a) {
    switch (psm) {
    case PSMCT32:
    case PSMZ32: {
        uint32_t v;
        std::memcpy(&v, mem + (a & ~3u), 4);
        return v;
    }
    case PSMCT24:
    case PSMZ24: {
        uint32_t v;
        std::memcpy(&v, mem + (a & ~3u), 4);
        return v & 0xFFFFFF;
    }
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: {
        uint16_t v;
        std::memcpy(&v, mem + (a & ~1u), 2);
        return v;
    }
    case PSMT8: return mem[a];
    // Address 5 means byte 2 shifted right by 4, its high nibble.
    case PSMT4: return (mem[a >> 1] >> ((a & 1) * 4)) & 15;
    // Byte 3 holds bits 24 to 31 of the word on a little-endian host, matching the memcpy reads of
    // the 32-bit formats.
    case PSMT8H: return mem[(a & ~3u) + 3];
    case PSMT4HL: return mem[(a & ~3u) + 3] & 15;
    case PSMT4HH: return mem[(a & ~3u) + 3] >> 4;
    default: return 0;
    }
}

// Takes the same wrapped address as readPixel. Bits of v above the format's width are dropped, and
// an unknown format writes nothing.
void writePixel(uint8_t* mem, uint32_t psm, uint32_t a, uint32_t v) {
    switch (psm) {
    case PSMCT32:
    case PSMZ32: std::memcpy(mem + (a & ~3u), &v, 4); break;
    case PSMCT24:
    case PSMZ24: {
        // Storing three single bytes leaves the fourth alone, so PSMT8H, PSMT4HL or PSMT4HH pixels
        // sharing the word survive.
        uint8_t* p = mem + (a & ~3u);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        break;
    }
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: {
        uint16_t h = uint16_t(v);
        std::memcpy(mem + (a & ~1u), &h, 2);
        break;
    }
    case PSMT8: mem[a] = uint8_t(v); break;
    case PSMT4: {
        uint8_t& b = mem[a >> 1];
        // With b = 0xA7 and v = 3, an odd address gives 0x37 and an even one 0xA3.
        b = (a & 1) ? uint8_t((b & 0x0F) | ((v & 15) << 4)) : uint8_t((b & 0xF0) | (v & 15));
        break;
    }
    case PSMT8H: mem[(a & ~3u) + 3] = uint8_t(v); break;
    case PSMT4HL: {
        uint8_t& b = mem[(a & ~3u) + 3];
        b = uint8_t((b & 0xF0) | (v & 15));
        break;
    }
    case PSMT4HH: {
        uint8_t& b = mem[(a & ~3u) + 3];
        b = uint8_t((b & 0x0F) | ((v & 15) << 4));
        break;
    }
    default: break;
    }
}

} // namespace gs
