#include "platform/ee/dmac_control.h"

#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"
#include "platform/common/host_alloc.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vif1_control.h"
#include "platform/gs/gs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ee {
namespace dmac {
namespace {

constexpr uint32_t kChannelBase[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                       0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
constexpr uint32_t kMaxTags = 1u << 16;   // per transfer: a longer chain is taken for a loop
constexpr uint32_t kMaxQwords = 1u << 22; // per transfer (64 MiB)

constexpr uint32_t kStatStatusBits = 0x3FFu | (7u << 13);
constexpr uint32_t kStatMaskBits = (0x3FFu << 16) | (3u << 29);
constexpr uint32_t kStatBEIS = 1u << 15;

struct State {
    sceDmaChan chan[10];
    uint32_t ctrl = 1, stat = 0, pcr = 0, sqwc = 0, rbsr = 0, rbor = 0, stadr = 0, enable = 0;
    uint32_t gifMode = 0;
    bool running[10] = {};
    bool inTransfer = false;
    bool faultShown = false;
    uint64_t transfers = 0;
    host::vector<uint32_t> unknownRegs; // addresses already reported
};
State g;

// The bits of a DMA address below the scratchpad's (bit 31 clear) that the host's address keeps, by its
// top four bits: ee_phys (the uncached and accelerated segments 2 and 3 lose theirs) to the qword.
constexpr uint32_t kKeptBits[8] = {~0xFu, ~0xFu, 0x0FFFFFF0u, 0x0FFFFFF0u, ~0xFu, ~0xFu, ~0xFu, ~0xFu};
static_assert(ee_phys(0x2ABCDEF0u) == 0x0ABCDEF0u && ee_phys(0x3ABCDEF0u) == 0x0ABCDEF0u &&
                  ee_phys(0x1ABCDEF0u) == 0x1ABCDEF0u && ee_phys(0x4ABCDEF0u) == 0x4ABCDEF0u,
              "kKeptBits is ee_phys");

// The host address of a DMA address (bit 31 = scratchpad), unchecked.
uint32_t hostAddress(uint32_t addr) {
    return addr & 0x80000000u ? kScratchpadBase + (addr & 0x3FF0u) : addr & kKeptBits[addr >> 28];
}

// Host pointer for qwc qwords at a DMA address (bit 31 = scratchpad), or null after a message.
__attribute__((always_inline)) inline const uint8_t* resolve(uint32_t addr, uint32_t qwc, const char* what) {
    const uint32_t a = hostAddress(addr);
    if (!isMappedPhysicalRange(a, qwc * 16u)) { // a host address
        g.stat |= kStatBEIS;
        fault("DMAC: %s at 0x%08X (%u qwords) lies outside console memory", what, addr, qwc);
        return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(a));
}

// The tag at the next TADR as prefetchAhead found it: its host address (null: outside console memory), its
// first eight bytes then, and the host address of the qwords of data they name when these lie inside console
// memory (null otherwise).
struct Ahead {
    const uint8_t* tag = nullptr;
    uint64_t head = 0;
    const uint8_t* data = nullptr;
};

// The DMA address of a tag's data (at tadr; REF, REFS and REFE name it, the others carry it after the tag).
inline uint32_t tagData(uint32_t tadr, uint32_t id, uint32_t addr) {
    return id == DMA_TAG_REF || id == DMA_TAG_REFS || id == DMA_TAG_REFE ? addr : tadr + 16;
}

// Starts the host's loads of the tag at tadr, the first kAheadBytes of the data it names and the tag after
// it (when that follows from the tag alone), so that they come in while the data before them is delivered:
// the device stalls on a chain cold in the host's caches otherwise. Reads only a tag inside console memory,
// and checks its data's range as the walk would; the walk itself reports the faults. Prefetches are hints
// and never fault.
constexpr uint32_t kAheadBytes = 384;
__attribute__((always_inline)) inline Ahead prefetchAhead(uint32_t tadr) {
    const uint32_t a = hostAddress(tadr);
    if (!isMappedPhysicalRange(a, 16)) return Ahead{};
    const auto* tag = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(a));
    uint64_t head;
    std::memcpy(&head, tag, 8);
    const uint32_t qwc = head & 0xFFFF, id = (head >> 28) & 7, addr = static_cast<uint32_t>(head >> 32);
    const uint32_t data = hostAddress(tagData(tadr, id, addr)), bytes = std::min(qwc * 16, kAheadBytes);
    for (uint32_t b = 0; b < bytes; b += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(static_cast<uintptr_t>(data + b)));
    uint32_t after = 0;
    if (id == DMA_TAG_CNT) after = a + 16 + qwc * 16;
    if (id == DMA_TAG_REF || id == DMA_TAG_REFS) after = a + 16;
    if (id == DMA_TAG_NEXT) after = hostAddress(addr);
    if (after) __builtin_prefetch(reinterpret_cast<const void*>(static_cast<uintptr_t>(after)));
    const bool mapped = isMappedPhysicalRange(data, qwc * 16);
    return Ahead{tag, head,
                 mapped ? reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data)) : nullptr};
}

// Hands qwc qwords to the channel's device. False when the device met a fault.
__attribute__((always_inline)) inline bool deliver(int ch, const uint8_t* p, uint32_t qwc) {
    if (qwc == 0) return true;
    if (ch == 1) return vif1::feed(reinterpret_cast<const uint32_t*>(p), qwc * 4);
    gs::gifTransfer(3, p, qwc);
    return true;
}

// Inline: the chain walk calls it for every tag. known: the data's host address when already found inside
// console memory, else null.
__attribute__((always_inline)) inline bool sendData(int ch, sceDmaChan& c, uint32_t addr, uint32_t qwc,
                                                    uint64_t& total, const uint8_t* known = nullptr) {
    total += qwc;
    if (total > kMaxQwords) {
        fault("DMAC: channel %d moved more than %u qwords in one transfer; stopped", ch, kMaxQwords);
        return false;
    }
    if (qwc == 0) return true; // only the tag: ADDR is not used
    const uint8_t* p = known ? known : resolve(addr, qwc, "data");
    if (!p) return false;
    c.madr = addr;
    c.qwc = qwc;
    bool ok = deliver(ch, p, qwc);
    c.madr = addr + qwc * 16;
    c.qwc = 0;
    return ok;
}

// Walks the source chain at TADR; one copy for each channel with a device.
template <int ch> void runChain(sceDmaChan& c) {
    uint64_t total = 0;
    if (c.qwc != 0) { // a started transfer with data left finishes it under the tag already in CHCR
        uint32_t id = (c.chcr.value >> 28) & 7, irq = c.chcr.value >> 31;
        if (!sendData(ch, c, c.madr, c.qwc, total)) return;
        if (id == DMA_TAG_REFE || id == DMA_TAG_END || (irq && c.chcr.TIE)) return;
    }
    Ahead ahead; // of the tag at aheadTadr
    uint32_t aheadTadr = 0;
    for (uint32_t n = 0;; ++n) {
        if (n == kMaxTags) {
            fault("DMAC: channel %d chain runs past %u tags (a loop?); stopped at 0x%08X", ch, kMaxTags,
                  c.tadr);
            return;
        }
        const uint32_t tadr = c.tadr;
        const bool seen = ahead.tag && aheadTadr == tadr;
        const uint8_t* tp = seen ? ahead.tag : resolve(tadr, 1, "tag");
        if (!tp) return;
        uint64_t head;
        std::memcpy(&head, tp, 8);
        // The data's host address, when prefetchAhead checked it for the same tag words.
        const uint8_t* known = seen && head == ahead.head ? ahead.data : nullptr;
        const uint32_t w0 = static_cast<uint32_t>(head), addr = static_cast<uint32_t>(head >> 32);
        const uint32_t qwc = w0 & 0xFFFF, id = (w0 >> 28) & 7, irq = w0 >> 31;
        c.chcr.TAG = w0 >> 16;
        if (c.chcr.TTE) {
            if (ch == 1) {
                if (!vif1::feedTagWords(reinterpret_cast<const uint32_t*>(tp) + 2)) return;
            } else {
                gs::gifTransfer(3, tp, 1); // the GIF takes the whole tag qword as data
            }
        }
        uint32_t data = tadr + 16, next = data + qwc * 16;
        bool end = false;
        switch (id) {
        case DMA_TAG_REFE:
            data = addr;
            next = tadr + 16;
            end = true;
            break;
        case DMA_TAG_CNT: break;
        case DMA_TAG_NEXT: next = addr; break;
        case DMA_TAG_REF:
        case DMA_TAG_REFS:
            data = addr;
            next = tadr + 16;
            break; // no stall control is set up
        case DMA_TAG_CALL:
            if (c.chcr.ASP >= 2) {
                fault("DMAC: channel %d call at 0x%08X nests deeper than two; stopped", ch, tadr);
                return;
            }
            (c.chcr.ASP == 0 ? c.asr0 : c.asr1) = next;
            c.chcr.ASP = c.chcr.ASP + 1;
            next = addr;
            break;
        case DMA_TAG_RET:
            if (c.chcr.ASP > 0) {
                c.chcr.ASP = c.chcr.ASP - 1;
                next = c.chcr.ASP == 1 ? c.asr1 : c.asr0;
            } else {
                end = true;
            }
            break;
        case DMA_TAG_END: end = true; break;
        }
        if ((id == DMA_TAG_NEXT || id == DMA_TAG_CALL) && (addr & ~0xFu) == (tadr & ~0xFu)) {
            fault("DMAC: channel %d tag at 0x%08X names itself as the next tag; stopped", ch, tadr);
            return;
        }
        c.tadr = next;
        ahead = end ? Ahead{} : prefetchAhead(next);
        aheadTadr = next;
        if (!sendData(ch, c, data, qwc, total, known)) return;
        if (end || (irq && c.chcr.TIE)) return;
    }
}

void finish(int ch) {
    sceDmaChan& c = g.chan[ch];
    c.chcr.STR = 0;
    g.stat |= 1u << ch;
    raiseDmac(ch);
}

} // namespace

sceDmaChan* channel(int ch) { return ch >= 0 && ch < 10 ? &g.chan[ch] : nullptr; }

void fault(const char* fmt, ...) {
    if (g.inTransfer && g.faultShown) return;
    g.faultShown = true;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::putchar('\n');
    std::fflush(stdout);
}

void start(int ch) {
    if (ch < 0 || ch >= 10) return;
    sceDmaChan& c = g.chan[ch];
    if (g.running[ch]) return; // started again from inside its own transfer: nothing to do
    c.chcr.STR = 1;
    g.running[ch] = true;
    bool outer = !g.inTransfer;
    if (outer) {
        g.inTransfer = true;
        g.faultShown = false;
    }
    ++g.transfers;
    if (ch != 1 && ch != 2) {
        fault("DMAC: channel %d has no device on the host; transfer ended", ch);
    } else if (c.chcr.MOD == 1) {
        ch == 1 ? runChain<1>(c) : runChain<2>(c);
    } else if (c.chcr.MOD == 0) {
        uint64_t total = 0;
        sendData(ch, c, c.madr, c.qwc, total);
    } else {
        fault("DMAC: channel %d mode %u is not a transfer mode of this channel", ch, c.chcr.MOD);
    }
    if (ch == 1) vif1::endTransfer();
    g.running[ch] = false;
    if (outer) g.inTransfer = false;
    finish(ch);
}

void reset(bool enable) {
    for (auto& c : g.chan) c = sceDmaChan{};
    g.ctrl = enable ? 1 : 0;
    g.stat = g.pcr = g.sqwc = g.rbsr = g.rbor = g.stadr = g.enable = 0;
    g.transfers = 0;
}

uint64_t transfers() { return g.transfers; }
uint32_t gifMode() { return g.gifMode; }

} // namespace dmac

namespace {
using dmac::g;

// The channel whose registers start each 1 KiB block from the first channel's on (-1: none). Each
// channel's registers (0x90 bytes) lie inside its block.
constexpr uint32_t kChannelBlocks = ((dmac::kChannelBase[9] - dmac::kChannelBase[0]) >> 10) + 1;
struct ChannelBlocks {
    int8_t ch[kChannelBlocks];
};
constexpr ChannelBlocks channelBlocks() {
    ChannelBlocks t{};
    for (int8_t& c : t.ch) c = -1;
    for (int ch = 0; ch < 10; ++ch) t.ch[(dmac::kChannelBase[ch] - dmac::kChannelBase[0]) >> 10] = int8_t(ch);
    return t;
}
constexpr ChannelBlocks kChannelOfBlock = channelBlocks();

// The register word of channel ch at offset off, or null.
uint32_t* channelReg(uint32_t addr, int* chOut) {
    const uint32_t block = (addr - dmac::kChannelBase[0]) >> 10;
    if (block >= kChannelBlocks || kChannelOfBlock.ch[block] < 0) return nullptr;
    const int ch = kChannelOfBlock.ch[block];
    const uint32_t off = addr - dmac::kChannelBase[ch];
    if (off >= 0x90 || (off & 0xF)) return nullptr;
    *chOut = ch;
    auto* words = reinterpret_cast<uint32_t*>(&g.chan[ch]);
    return &words[off / 4];
}

uint32_t gifStat() {
    uint32_t m3r = g.gifMode & 1, m3p = vif1::path3Masked() ? 1 : 0, imt = (g.gifMode >> 2) & 1;
    return m3r | (m3p << 1) | (imt << 2);
}

void unknown(uint32_t addr) {
    if (std::find(g.unknownRegs.begin(), g.unknownRegs.end(), addr) != g.unknownRegs.end()) return;
    g.unknownRegs.push_back(addr);
    std::printf("EE: no register at 0x%08X on the host; access ignored\n", addr);
    std::fflush(stdout);
}
} // namespace

uint32_t ioRead32(uint32_t addr) {
    // The two read at every DMA task's start, before the channel and VIF1 ranges (neither holds them).
    if (addr == reg::D_STAT) return g.stat;
    if (addr == reg::GIF_MODE) return g.gifMode;
    int ch;
    if (uint32_t* r = channelReg(addr, &ch)) return *r;
    if (addr >= 0x10003C00 && addr < 0x10003D80) return vif1::readReg(addr - 0x10003C00);
    switch (addr) {
    case reg::D_CTRL: return g.ctrl;
    case reg::D_STAT: return g.stat;
    case reg::D_PCR: return g.pcr;
    case reg::D_SQWC: return g.sqwc;
    case reg::D_RBSR: return g.rbsr;
    case reg::D_RBOR: return g.rbor;
    case reg::D_STADR: return g.stadr;
    case reg::D_ENABLER: return g.enable;
    case reg::GIF_CTRL: return 0;
    case reg::GIF_MODE: return g.gifMode;
    case reg::GIF_STAT: return gifStat();
    case reg::VIF0_STAT: return 0;
    }
    unknown(addr);
    return 0;
}

void ioWrite32(uint32_t addr, uint32_t v) {
    int ch;
    if (uint32_t* r = channelReg(addr, &ch)) {
        bool chcr = addr == dmac::kChannelBase[ch];
        bool wasIdle = !g.chan[ch].chcr.STR;
        *r = v;
        if (chcr && (v & 0x100) && wasIdle) {
            g.chan[ch].chcr.STR = 0;
            dmac::start(ch);
        }
        return;
    }
    if (addr >= 0x10003C00 && addr < 0x10003D80) return vif1::writeReg(addr - 0x10003C00, v);
    switch (addr) {
    case reg::D_CTRL: g.ctrl = v; return;
    case reg::D_STAT: g.stat = (g.stat & ~(v & dmac::kStatStatusBits)) ^ (v & dmac::kStatMaskBits); return;
    case reg::D_PCR: g.pcr = v; return;
    case reg::D_SQWC: g.sqwc = v; return;
    case reg::D_RBSR: g.rbsr = v; return;
    case reg::D_RBOR: g.rbor = v; return;
    case reg::D_STADR: g.stadr = v; return;
    case reg::D_ENABLEW: g.enable = v; return;
    case reg::GIF_CTRL:
        if (v & 1) g.gifMode = 0;
        return;
    case reg::GIF_MODE: g.gifMode = v & 5; return;
    case reg::VIF0_STAT:
    case reg::VIF0_FBRST: return; // VIF0 is unused: nothing to reset
    }
    unknown(addr);
}

} // namespace ee
