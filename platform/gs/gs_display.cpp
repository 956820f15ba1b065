// GS stand-in: the display. The pages the circuits show (so a write there counts as a change of the
// picture) and the read-out of the picture as PMODE, DISPFB and DISPLAY select it.
#include "platform/gs/gs_state.h"

#include <cstring>

namespace gs::detail {
namespace {

// Turns a raw buffer value into a 32-bit colour whose top byte readDisplay uses as blend alpha.
// 24-bit formats have no alpha, so they get 0x80, which counts as opaque. In 16-bit ones each
// 5-bit channel moves to the top of its byte and bit 15 becomes 0x80 or 0: 0x7FFF gives
// 0x00F8F8F8, fully transparent when MMOD = 0.
uint32_t displayPixel(uint32_t psm, uint32_t v) {
    switch (psm) {
    case PSMCT24:
    case PSMZ24: return v | 0x80000000u;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
        return ((v & 0x1F) << 3) | ((v & 0x3E0) << 6) | ((v & 0x7C00) << 9) |
               ((v & 0x8000) ? 0x80000000u : 0);
    default: return v;
    }
}

} // namespace

// Recomputes the page span each circuit shows, which mark tests writes against. A count of 0 means
// the circuit shows nothing, either disabled or with a format that has no layout.
void displayedPages() {
    flushDrawn(); // against the pages shown until now
    for (int c = 0; c < 2; ++c) {
        g->dispCount[c] = 0;
        const reg::Pmode pmode = reg::Pmode::of(g->priv[0]);
        if (!(c ? pmode.en2 : pmode.en1)) continue;
        const reg::DispFb fb = reg::DispFb::of(g->priv[c ? 9 : 7]);
        const reg::Display dp = reg::Display::of(g->priv[c ? 10 : 8]);
        const Layout* L = layoutOf(fb.psm);
        if (!L) continue;
        // DH is the height minus one, so this is the offset of the last row, not a count: DH = 447
        // with MAGV = 1 gives 223, and rows DBY to DBY + 223 are spanned.
        const uint32_t rows = dp.dh / (dp.magv + 1);
        pageSpan(*L, fb.fbp * 32, fb.fbw, fb.dby, fb.dby + rows, g->dispFirst[c], g->dispCount[c]);
    }
}

namespace {

// Reports rows y0 to y1 inclusive to the texture cache and sets displayDirty if their pages
// overlap a displayed span. Both spans are half-open: with pages 0-69 shown, a write starting at
// page 69 counts and one starting at page 70 does not.
void mark(const Layout& L, uint32_t bp, uint32_t bw, uint32_t y0, uint32_t y1) {
    uint32_t first, count;
    pageSpan(L, bp, bw, y0, y1, first, count);
    g->texCache.written(first, count);
    for (int c = 0; c < 2; ++c)
        if (g->dispCount[c] && first < g->dispFirst[c] + g->dispCount[c] && g->dispFirst[c] < first + count)
            g->displayDirty = true;
}

} // namespace

// Pending primitive rows are marked before this write, so the texture cache hears of the writes in
// order.
void noteWrite(const Layout& L, uint32_t bp, uint32_t bw, uint32_t y0, uint32_t y1) {
    flushDrawn();
    mark(L, bp, bw, y0, y1);
}

// Sets the buffers that the pending row bits refer to. The bits carry no buffer of their own, so a
// change of target has to flush them while the old fields are still in place.
void startDrawn(const DrawState& st) {
    State::Drawn& d = g->drawn;
    // Depth counts as a target only when it can be written; otherwise ZBP is left out of the
    // comparison.
    const Layout* z = !st.zmsk && st.ztst != 0 ? st.zLayout : nullptr;
    if (d.frame != st.frameLayout || d.fbp != st.fbp || d.fbw != st.fbw || d.z != z ||
        (z && d.zbp != st.zbp)) {
        flushDrawn();
        d.frame = st.frameLayout;
        d.fbp = st.fbp;
        d.fbw = st.fbw;
        d.z = z;
        d.zbp = st.zbp;
    }
    d.serial = st.serial;
}

// Each bit of rows stands for a band of 32 buffer rows. With rows = 0b1110, a = 1 and n = 3, so
// rows 32 to 127 are marked in one go.
void flushDrawn() {
    State::Drawn& d = g->drawn;
    // Each run of bands as one mark of its rows: the same pages as the primitives' marks together.
    for (uint64_t m = d.rows; m;) {
        const int a = __builtin_ctzll(m);
        const uint64_t from = m >> a;
        // With all 64 bits set, ~from is 0, for which the count of trailing zeros is undefined,
        // hence the separate case.
        const int n = ~from ? __builtin_ctzll(~from) : 64 - a;
        const uint32_t y0 = uint32_t(a) * 32, y1 = uint32_t(a + n) * 32 - 1;
        mark(*d.frame, d.fbp, d.fbw, y0, y1);
        if (d.z) mark(*d.z, d.zbp, d.fbw, y0, y1);
        // A shift by 64 is undefined too, so a run that reaches the last band ends the loop
        // directly.
        m = a + n < 64 ? m & (~0ull << (a + n)) : 0;
    }
    d.rows = d.reachRows = d.clearRows = d.clearSerial = 0;
    d.bandLo = 2048;
    d.bandHi = -1;
}

// Asks whether the texture cache can still serve st while drawn rows are unmarked. If not, they
// are flushed now; if so, the rows and the state's serial are recorded with that answer.
void checkDrawnFor(const DrawState& st) {
    State::Drawn& d = g->drawn;
    if (d.rows != d.reachRows) {
        // One span from the lowest to the highest band, gaps included: rows = 0b101 gives 0 to 95.
        // It is recomputed only when rows has changed.
        const uint32_t y0 = uint32_t(__builtin_ctzll(d.rows)) * 32,
                       y1 = uint32_t(64 - __builtin_clzll(d.rows)) * 32 - 1;
        pageSpan(*d.frame, d.fbp, d.fbw, y0, y1, d.reachFirst[0], d.reachCount[0]);
        d.reachCount[1] = 0;
        if (d.z) pageSpan(*d.z, d.zbp, d.fbw, y0, y1, d.reachFirst[1], d.reachCount[1]);
        d.reachRows = d.rows;
    }
    if (!g->texCache.answersDespite(st, d.reachFirst, d.reachCount)) return flushDrawn();
    d.clearRows = d.rows;
    d.clearSerial = st.serial;
}

} // namespace gs::detail

namespace gs {

using namespace detail;

bool readDisplay(host::vector<uint32_t>& rgba, int& w, int& h) {
    ensure();
    uint64_t pmode = g->priv[0];
    if (!(pmode & 3)) {
        w = h = 0;
        rgba.clear();
        return false;
    }
    w = 640;
    h = 512;
    rgba.resize(size_t(w) * h); // every pixel is written below
    const reg::BgColor bgc = reg::BgColor::of(g->priv[14]);
    const uint32_t bg = bgc.r | bgc.g << 8 | bgc.b << 16 | 0xFF000000u;
    struct Circuit {
        bool on;
        const Layout* L;
        uint32_t bp, bw, psm, dbx, dby, magh, magv, dw, dh;
    } c[2];
    const reg::Pmode pm = reg::Pmode::of(pmode);
    for (int i = 0; i < 2; ++i) {
        const reg::DispFb fb = reg::DispFb::of(g->priv[i ? 9 : 7]);
        const reg::Display dp = reg::Display::of(g->priv[i ? 10 : 8]);
        c[i].psm = fb.psm;
        c[i].L = layoutOf(c[i].psm);
        // An enabled circuit with an unknown format is treated as off, yet the call still returns
        // true and shows what lies below.
        c[i].on = (i ? pm.en2 : pm.en1) && c[i].L;
        c[i].bp = fb.fbp * 32;
        c[i].bw = fb.fbw;
        c[i].dbx = fb.dbx;
        c[i].dby = fb.dby;
        c[i].magh = dp.magh + 1;
        c[i].magv = dp.magv + 1;
        c[i].dw = dp.dw;
        c[i].dh = dp.dh;
    }
    const bool mmod = pm.mmod, slbg = pm.slbg;
    const uint32_t alp = pm.alp;
    // The magnification and DBX are the same on every row: each circuit's buffer column per output pixel,
    // and how many output pixels (4 video clocks each) fall inside DW, once per read-out.
    int xEnd[2];
    for (int i = 0; i < 2; ++i) {
        // DW = 2559 gives all 640 columns, DW = 1279 only 320.
        xEnd[i] = c[i].on ? int(c[i].dw / 4 + 1 < uint32_t(w) ? c[i].dw / 4 + 1 : uint32_t(w)) : 0;
        // At MAGH = 3 the divisor is 4 and each output pixel takes the next buffer column; at MAGH
        // = 7 each column is shown twice. Columns wrap at 2048.
        for (int x = 0; x < xEnd[i]; ++x)
            g->dispCol[i][x] = c[i].L->column[(c[i].dbx + uint32_t(x) * 4 / c[i].magh) & 2047];
    }
    // Circuit i's pixels of one row, as 32-bit colours.
    auto readRow = [&](int i, uint32_t rowAddr, uint32_t* px) {
        const uint32_t* col = g->dispCol[i];
        const uint32_t mask = c[i].L->mask, psm = c[i].psm;
        if (psm == PSMCT32) {
            for (int x = 0; x < xEnd[i]; ++x)
                std::memcpy(&px[x], g->mem + (((rowAddr + col[x]) & mask) & ~3u), 4);
        } else {
            for (int x = 0; x < xEnd[i]; ++x)
                px[x] = displayPixel(psm, readPixel(g->mem, psm, (rowAddr + col[x]) & mask));
        }
    };
    uint32_t* const top = g->dispRow;
    for (int y = 0; y < h; ++y) {
        bool rowOn[2];
        uint32_t rowAddr[2] = {};
        for (int i = 0; i < 2; ++i) {
            // Inclusive, because DH is the height minus one.
            rowOn[i] = c[i].on && uint32_t(y) <= c[i].dh;
            if (rowOn[i])
                rowAddr[i] = rowAddress(*c[i].L, c[i].bp, c[i].bw, c[i].dby + uint32_t(y) / c[i].magv);
        }
        uint32_t* out = &rgba[size_t(y) * w];
        // Below: circuit 2 where it is on and not replaced by the background, else BGCOLOR.
        int below = 0;
        // Circuit 2 is read straight into the output row, where the blend below finds it as the
        // lower picture.
        if (rowOn[1] && !slbg) {
            readRow(1, rowAddr[1], out);
            below = xEnd[1];
        }
        for (int x = below; x < w; ++x) out[x] = bg;
        if (rowOn[0]) {
            readRow(0, rowAddr[0], top);
            for (int x = 0; x < xEnd[0]; ++x) {
                const uint32_t p = top[x], b = out[x];
                // Pixel alpha is doubled to the 0-255 scale, 0x40 becoming 128, and 0x80 or more
                // is opaque.
                const uint32_t a = mmod ? alp : ((p >> 24) >= 0x80 ? 255 : (p >> 24) * 2);
                uint32_t o;
                if (a == 255) { // (v * 255 + 127) / 255 is v
                    o = p & 0xFFFFFF;
                } else {
                    o = 0;
                    // Rounded blend per channel: 200 over 100 with a = 128 is (25600 + 12700 +
                    // 127) / 255 = 150.
                    for (int k = 0; k < 24; k += 8)
                        o |= (((((p >> k) & 0xFF) * a + ((b >> k) & 0xFF) * (255 - a)) + 127) / 255) << k;
                }
                out[x] = o;
            }
        }
        // Replaces the blend alpha still in the top byte, or the 0 the blend left there, with 255.
        for (int x = 0; x < w; ++x) out[x] |= 0xFF000000u;
    }
    return true;
}

uint64_t displayGeneration() {
    ensure();
    // Pending rows have to be marked first, or primitives drawn since the last flush would be
    // missed. However many writes set the flag between two calls, the count rises by one.
    flushDrawn();
    if (g->displayDirty) {
        ++g->displayGen;
        g->displayDirty = false;
    }
    return g->displayGen;
}

} // namespace gs
