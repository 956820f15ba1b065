// VU1 stand-in: the 16 KiB data memory, the double-buffer registers VIF1 drives, and native programs.
//
// VU1 microprograms are the system's own C++ functions, registered under a program id. What a DMA chain
// uploads with MPG is a marker naming the id; MSCAL/MSCALF imm then runs the resident program from micro
// address imm, MSCNT from where it asked to continue (State::tpc).
//
// MPG marker (the first two 64-bit instructions of the MPG data, four words):
//   word 0  kMarkerMagic ('K','V','U','1')
//   word 1  program id (non-zero)
//   word 2  ~program id
//   word 3  0
// The marker becomes resident at the MPG's load address; any other MPG data (or a marker that does not
// check) leaves no program resident, with a message. MSCNT right after an upload continues at the load
// address.
//
// Ready chain (buildProgramChain; the form the HAL sends with kvDmaSendVuMicroCode, on channel 1 with TTE):
//   cnt tag, VIF NOP NOP; data: STCYCL 4/4, STMASK 0, STMOD 0, STROW 1.0 x4, BASE b, OFFSET o, NOPs to the
//            qword; with constants, UNPACK V4-32 of the constants to their VU address (absolute)
//   end tag, VIF NOP, MPG 2 at 0; data: the marker qword
//
// Double buffering (by VIF1): OFFSET sets OFST, DBF 0 and TOPS = BASE. At every program start (MSCAL,
// MSCALF, MSCNT) TOP = TOPS, then TOPS flips between BASE and BASE + OFST, and ITOP = ITOPS. All these are
// 10-bit qword addresses; data memory addresses wrap at 1024 qwords.
#pragma once
#include <cstdint>

#include "platform/gs/gs.h"

namespace vu1 {

constexpr uint32_t kMemQwords = 1024;
constexpr uint32_t kMarkerMagic = 0x3155564B; // "KVU1" in memory order

struct State {
    alignas(16) uint32_t mem[kMemQwords][4];                   // data memory; float views through vf()
    uint32_t base = 0, ofst = 0, tops = 0, dbf = 0, itops = 0; // VIF1 side
    uint32_t top = 0, itop = 0;                                // what the running program reads (XTOP, XITOP)
    uint32_t tpc = 0; // micro address MSCNT continues at; a program sets it before returning

    // Qword at a data-memory address (wraps at 1024).
    uint32_t* qw(uint32_t addr) { return mem[addr & (kMemQwords - 1)]; }
    float* vf(uint32_t addr) { return reinterpret_cast<float*>(qw(addr)); }
};

// A native program: runs from micro address pc (MSCAL imm, or State::tpc for MSCNT) to its end; pc tells
// apart the entry points of one program. It may keep its own continuation state and set vu.tpc.
using Entry = void (*)(State& vu, uint32_t pc);

// Registers (or replaces) the program under id (non-zero). Returns false for id 0 or a null entry.
bool registerProgram(uint32_t id, const char* name, Entry entry);

// XGKICK: sends the GIF packet at data-memory qword addr (tags to the end of the one with EOP; reads wrap
// at the end of memory) to the GS as PATH1. A packet longer than the whole memory is not sent (message).
void xgkick(uint32_t addr);

// XGKICK of a packet of one tag with EOP whose qwords (the tag and its data) the program knows: the same as
// xgkick(addr) without reading the tag again.
void xgkick(uint32_t addr, uint32_t qwords);

// The same from program state vu (the one VU1 runs the program with): a packet inside data memory goes to
// the GS in place without a call here, where programs kick a packet every few vertices.
inline void xgkick(State& vu, uint32_t addr, uint32_t qwords) {
    const uint32_t first = addr & (kMemQwords - 1);
    if (first + qwords <= kMemQwords) return gs::gifTransfer(1, vu.mem[first], qwords);
    xgkick(addr); // wraps, or too long: as the program would have it sent
}

// Data qwords that follow a GIF tag, from its lower 64 bits: PACKED NLOOP x NREG, REGLIST NLOOP x NREG
// dwords rounded up to qwords, IMAGE NLOOP (NREG 0 means 16); the first form takes NLOOP apart.
constexpr uint32_t gifTagDataQwords(uint32_t nloop, uint64_t tagLo) {
    uint32_t flg = (tagLo >> 58) & 3, nreg = (tagLo >> 60) & 0xF;
    if (nreg == 0) nreg = 16;
    if (flg == 0) return nloop * nreg;
    if (flg == 1) return (nloop * nreg + 1) / 2;
    return nloop;
}
constexpr uint32_t gifTagDataQwords(uint64_t tagLo) { return gifTagDataQwords(tagLo & 0x7FFF, tagLo); }

// Bytes of the ready chain for constQwc constant qwords.
constexpr uint32_t programChainBytes(uint32_t constQwc) { return constQwc ? (7 + constQwc) * 16 : 6 * 16; }

// Writes program id's ready chain at out (16-byte aligned console memory, programChainBytes bytes). base
// and offset are the double buffer (qwords); constQwc qwords of constants (0-256) are unpacked to constAddr.
// Returns the bytes written.
uint32_t buildProgramChain(void* out, uint32_t id, uint32_t base, uint32_t offset,
                           const void* constants = nullptr, uint32_t constAddr = 0, uint32_t constQwc = 0);

} // namespace vu1
