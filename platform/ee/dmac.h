// EE DMA controller stand-in: the ten channel register blocks, D_CTRL/D_STAT/D_PCR..., and source-chain
// transfers on channel 1 (VIF1) and channel 2 (GIF, PATH3).
//
// Transfers run synchronously: a channel started (CHCR.STR written 1 through ioWrite32, or sceDmaSend)
// walks its whole chain before the call returns, feeding VIF1 or the GS. At the end the channel's D_STAT
// bit is set and ee::raiseDmac(ch) queues the completion interrupt; the handlers registered with
// AddDmacHandler run from the pump, never from inside the transfer.
//
// The host does not map the 0x1000xxxx register space: the system reaches the registers through the
// channel blocks of sceDmaGetChan (plain memory, read at the start of each transfer) and through
// ioRead32/ioWrite32 by EE physical address, which carry the hardware's side effects (D_STAT
// clear/toggle on write, STR starting a transfer, VIF1 FBRST reset).
//
// Bad chains (a tag that names itself, more than 65,536 tags or 4 Mi qwords in one transfer, a call
// beyond depth two, an address outside mapped console memory, an unknown VIF code) stop the transfer
// with one console message; the channel then ends as usual (STR 0, D_STAT bit, interrupt), so the
// next transfer starts from a defined state.
#pragma once
#include <cstdint>

// CHCR, as a word or by field.
union sceDmaChcr {
    uint32_t value;
    struct {
        uint32_t DIR : 1; // 1 = from memory
        uint32_t : 1;
        uint32_t MOD : 2; // 0 normal, 1 source chain, 2 interleave
        uint32_t ASP : 2; // call return addresses pushed (0-2)
        uint32_t TTE : 1; // VIF channels: the tag's upper 64 bits go to the VIF as two VIF codes
        uint32_t TIE : 1; // a tag with IRQ set ends the transfer after its data
        uint32_t STR : 1; // busy
        uint32_t : 7;
        uint32_t TAG : 16; // bits 16-31 of the last tag read
    };
};

// One channel's register block in the hardware's layout (a register every 16 bytes; SADR at +0x80).
// Addresses are console addresses; bit 31 selects the scratchpad.
struct alignas(16) sceDmaChan {
    sceDmaChcr chcr;
    uint32_t pad0[3];
    uint32_t madr;
    uint32_t pad1[3];
    uint32_t qwc; // 0-65535 qwords
    uint32_t pad2[3];
    uint32_t tadr;
    uint32_t pad3[3];
    uint32_t asr0;
    uint32_t pad4[3];
    uint32_t asr1;
    uint32_t pad5[3];
    uint32_t pad6[8];
    uint32_t sadr;
    uint32_t pad7[3];
};
static_assert(sizeof(sceDmaChan) == 0x90);

// Source-chain tag ids (bits 28-30 of the tag).
enum : uint32_t {
    DMA_TAG_REFE = 0,
    DMA_TAG_CNT = 1,
    DMA_TAG_NEXT = 2,
    DMA_TAG_REF = 3,
    DMA_TAG_REFS = 4,
    DMA_TAG_CALL = 5,
    DMA_TAG_RET = 6,
    DMA_TAG_END = 7,
};

// Lower 64 bits of a source-chain tag: QWC 0-15, PCE 26-27, ID 28-30, IRQ 31, ADDR 32-62, SPR 63.
constexpr uint64_t dmaTag(uint32_t id, uint32_t qwc, uint32_t addr, bool irq = false) {
    return (qwc & 0xFFFFu) | (uint64_t{id & 7u} << 28) | (uint64_t{irq} << 31) | (uint64_t{addr} << 32);
}

namespace ee {

// EE physical register addresses the system uses.
namespace reg {
constexpr uint32_t D0_CHCR = 0x10008000, D1_CHCR = 0x10009000, D2_CHCR = 0x1000A000;
constexpr uint32_t D_CTRL = 0x1000E000, D_STAT = 0x1000E010, D_PCR = 0x1000E020, D_SQWC = 0x1000E030;
constexpr uint32_t D_RBSR = 0x1000E040, D_RBOR = 0x1000E050, D_STADR = 0x1000E060;
constexpr uint32_t D_ENABLER = 0x1000F520, D_ENABLEW = 0x1000F590;
constexpr uint32_t GIF_CTRL = 0x10003000, GIF_MODE = 0x10003010, GIF_STAT = 0x10003020;
constexpr uint32_t VIF1_STAT = 0x10003C00, VIF1_FBRST = 0x10003C10, VIF1_ERR = 0x10003C20;
constexpr uint32_t VIF0_STAT = 0x10003800, VIF0_FBRST = 0x10003810;
} // namespace reg

// Register access by EE physical address, with the hardware's side effects:
//   D_STAT      write: 1 clears a status bit (0-9, 13-15), 1 toggles a mask bit (16-25, 29-30)
//   Dn_CHCR     write with STR 1 on an idle channel runs the transfer its registers describe
//   VIF1_FBRST  write: RST resets VIF1; FBK/STP/STC have nothing to cancel in a synchronous model
//   GIF_MODE    stored (bit 0 mask PATH3, bit 2 intermittent mode); GIF_CTRL bit 0 resets it
//   VIF1 registers 0x10003C00-0x10003D70 read back VIF1's state
// An address outside these blocks reads 0 and ignores writes, with one console message per address.
uint32_t ioRead32(uint32_t addr);
void ioWrite32(uint32_t addr, uint32_t value);

} // namespace ee
