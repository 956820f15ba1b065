// VIF codes as a DMA chain for VIF1 carries them: the command bytes and the code words. The VIF1 device
// that interprets them is the stand-in's (vif1_control.h).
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

// UNPACK V4-8 and V4-16 eight elements at a time with AVX2 (the default where the processor has it), or
// with SSE2 only (tests compare the two).
void setWideUnpack(bool on);

} // namespace vif1
