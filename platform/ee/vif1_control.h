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
#include "platform/ee/vif1.h"

#include <cstdint>

namespace vif1 {

// Clears the registers (CYCLE, MODE, MASK, ROW, COL, MARK, ITOPS) and any command waiting for data.
void reset();

// Interprets n words. Returns false when the stream met a fault: the caller ends the transfer.
bool feed(const uint32_t* words, uint32_t n);

namespace detail {
// Where the interpreter stands: between commands (phase 0), collecting a command's data (1) or passing
// DIRECT data (2), and the CODE register (the last code taken); apart for feedTagWords.
struct Place {
    uint32_t phase = 0, code = 0;
};
extern Place place;
} // namespace detail

// feed of a chain tag's two VIF words. Most are two NOPs without the interrupt bit, met between
// commands: only CODE changes, without the call.
inline bool feedTagWords(const uint32_t* words) {
    if (detail::place.phase == 0 && (words[0] | words[1]) == 0) {
        detail::place.code = 0;
        return true;
    }
    return feed(words, 2);
}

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
