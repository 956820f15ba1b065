// VIF1 stand-in: the VIF code interpreter between DMA channel 1 and VU1 / the GIF.
//
// The stream is a sequence of 32-bit words fed by the DMA controller (the two tag words under TTE, then
// each tag's data). A command whose data is not complete at the end of a feed waits for the next one, so
// data may span DMA tags (DIRECT payload from the next tag's data). At the end of a DMA transfer a
// command still waiting is dropped with a message, so every transfer starts clean.
//
// Codes: NOP, STCYCL, OFFSET, BASE, ITOP, STMOD, MSKPATH3, MARK, FLUSHE, FLUSH, FLUSHA (nothing to wait
// for: VU1 and the paths are synchronous), MSCAL, MSCALF, MSCNT (run the resident native VU1 program, see
// vu1.h), STMASK, STROW, STCOL, MPG (native program marker, vu1.h), DIRECT and DIRECTHL (both to the GS as
// PATH2), UNPACK in every format with USN, FLG (TOPS-relative), masking, MODE and the CL/WL write cycle.
// The I bit raises INTC_VIF1 after its command (there is no stall to cancel). An unknown code, or a UNPACK
// with vl = 3 other than V4-5, stops the transfer with a message.
#pragma once
#include <cstdint>

namespace vif1 {

// VIF code command bytes (bits 24-30 of the code).
enum : uint32_t {
    VIF_NOP = 0x00,
    VIF_STCYCL = 0x01,
    VIF_OFFSET = 0x02,
    VIF_BASE = 0x03,
    VIF_ITOP = 0x04,
    VIF_STMOD = 0x05,
    VIF_MSKPATH3 = 0x06,
    VIF_MARK = 0x07,
    VIF_FLUSHE = 0x10,
    VIF_FLUSH = 0x11,
    VIF_FLUSHA = 0x13,
    VIF_MSCAL = 0x14,
    VIF_MSCALF = 0x15,
    VIF_MSCNT = 0x17,
    VIF_STMASK = 0x20,
    VIF_STROW = 0x30,
    VIF_STCOL = 0x31,
    VIF_MPG = 0x4A,
    VIF_DIRECT = 0x50,
    VIF_DIRECTHL = 0x51,
    VIF_UNPACK = 0x60, // | m << 4 | vn << 2 | vl
};

constexpr uint32_t vifCode(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0) {
    return (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF);
}
// UNPACK: format = the low 5 bits of the command (0x0C = V4-32, 0x0D = V4-16 ...), addr in qwords.
constexpr uint32_t unpackCode(uint32_t format, uint32_t num, uint32_t addr, bool flg = false,
                              bool usn = false) {
    return vifCode(VIF_UNPACK | (format & 0x1F), num,
                   (addr & 0x3FF) | (uint32_t{usn} << 14) | (uint32_t{flg} << 15));
}

// Clears the registers (CYCLE, MODE, MASK, ROW, COL, MARK, ITOPS) and any command waiting for data.
void reset();

// Interprets n words. Returns false when the stream met a fault: the caller ends the transfer.
bool feed(const uint32_t* words, uint32_t n);

// End of a DMA transfer.
void endTransfer();

// Registers by offset from 0x10003C00 (STAT 0x00, FBRST 0x10, ERR 0x20, MARK 0x30, CYCLE 0x40, MODE 0x50,
// NUM 0x60, MASK 0x70, CODE 0x80, ITOPS 0x90, BASE 0xA0, OFST 0xB0, TOPS 0xC0, ITOP 0xD0, TOP 0xE0,
// R0-R3 0x100-0x130, C0-C3 0x140-0x170).
uint32_t readReg(uint32_t offset);
void writeReg(uint32_t offset, uint32_t value);

// MSKPATH3 state (1 = PATH3 masked).
bool path3Masked();

} // namespace vif1
