/*
 * Packs sound-driver calls into RPC requests and, on the serving side, turns them into SPU2
 * operations. sceSdRemote collects the arguments and sends them; serve brings the mix up to date
 * and passes them to execute, whose result travels back as the reply. Bulk data takes two steps:
 * sceSdTransToIOP copies it into IOP memory, then a batch or transfer call reads it from there.
 * Both ends share the function numbers and the request layout, so a new function needs a case in
 * execute and an argument count in sceSdRemote.
 */
#include "platform/iop/sdremote.h"
#include "platform/iop/sifrpc_control.h"
#include "platform/iop/sdremote_control.h"

#include "platform/ee/ee_memory.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/iopheap_control.h"
#include "platform/iop/spu2.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

sceSifClientData sceSd_gCd;

namespace iop {
namespace {

constexpr uint32_t kSilentBlock = 0x5000;
// Sizes the request on both sides: 7 words, 28 bytes, with the function number. The longest call
// here uses 5 arguments.
constexpr int kMaxArgs = 6;

// Copied byte for byte from IOP memory, so the order and the 2 + 2 + 4 byte layout must stay.
struct Record {
    uint16_t func;
    uint16_t entry;
    uint32_t value;
};

// Bit 0 of the low byte is the core, the bits above it the voice: 0x07 gives core 1, voice 3. Both
// outputs are written even when the result is false.
bool voiceEntry(uint16_t entry, int& core, int& voice) {
    int low = entry & 0xFF;
    core = low & 1;
    voice = low >> 1;
    return voice < kSpuVoices;
}

// A record that is applied returns at once; whatever breaks out of the switch is reported and
// skipped, and the batch goes on.
void applyWrite(const Record& r) {
    Spu2& spu = spu2();
    int core, voice;
    switch (r.func) {
    case 1: {
        // The high byte selects the register: entry 0x0205 is register 2 of core 1, voice 2.
        int reg = r.entry >> 8;
        if (reg <= 4 && voiceEntry(r.entry, core, voice)) {
            spu.setVoiceParam(core, voice, static_cast<VoiceReg>(reg), static_cast<uint16_t>(r.value));
            return;
        }
        // The mask drops the core bit, so 0x80 and 0x81 both pass. Entry 0x0A81 sets volume 1 of
        // core 1.
        if ((r.entry & 0xFE) == 0x80 && (reg == 0x09 || reg == 0x0A)) {
            spu.setMasterVolume(r.entry & 1, reg - 0x09, static_cast<uint16_t>(r.value));
            return;
        }
        break;
    }
    case 3:
        // Start addresses are numbered in one run with the cores interleaved: 0x2045 gives i = 5,
        // so core 1, voice 2.
        if (r.entry >= 0x2040 && r.entry < 0x2040 + 2 * kSpuVoices) {
            int i = r.entry - 0x2040;
            spu.setStartAddress(i & 1, i >> 1, r.value);
            return;
        }
        break;
    case 4:
        if (r.entry == 0x000A) {
            spu.setAttr(0, static_cast<uint16_t>(r.value));
            spu.setAttr(1, static_cast<uint16_t>(r.value));
            return;
        }
        break;
    case 6: {
        // Lets a batch store 1 in a word of EE memory. A null, misaligned or out-of-range address
        // falls through to the report. The store happens in record order, so before the batch's
        // key changes are applied.
        uint32_t a = ee_phys(r.value);
        if (r.entry == 0xFFFF && a != 0 && a < ee::kConsoleLimit && (a & 3) == 0) {
            *static_cast<volatile uint32_t*>(host_ptr(a)) = 1;
            return;
        }
        break;
    }
    }
    std::fprintf(stderr, "sdrdrv: batch record func %u entry 0x%04X value 0x%X not known; skipped\n", r.func,
                 r.entry, r.value);
}

int runBatch(uint32_t iopAddr, uint32_t count) {
    const uint8_t* p = iopPtr(iopAddr, count * 8u);
    // The count limit also covers the multiplication above, which wraps in 32 bits: 0x20000001
    // records would ask iopPtr for only 8 bytes.
    if (!p || count > 0x10000) {
        std::fprintf(stderr, "sdrdrv: batch of %u records at IOP 0x%X is outside IOP memory\n", count,
                     iopAddr);
        return -1;
    }
    // Key changes are gathered per core and applied after the loop, so a voice starts with the
    // whole batch's parameters even if some records follow its key-on.
    uint32_t keyOff[2] = {0, 0}, keyOn[2] = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        Record r;
        // The copy puts no alignment demand on the batch address.
        std::memcpy(&r, p + 8 * i, 8);
        if (r.func == 2) {
            int c = r.entry & 0xFF;
            if (c <= 1 && (r.entry >> 8) == 0x15)
                keyOn[c] |= r.value;
            else if (c <= 1 && (r.entry >> 8) == 0x16)
                keyOff[c] |= r.value;
            else
                std::fprintf(stderr, "sdrdrv: batch record func 2 entry 0x%04X not known; skipped\n",
                             r.entry);
            continue;
        }
        applyWrite(r);
    }
    // Key-offs go first, so a voice named in both masks is released and then started again.
    for (int c = 0; c < 2; ++c) spu2().keyOff(c, keyOff[c]);
    for (int c = 0; c < 2; ++c) spu2().keyOn(c, keyOn[c]);
    return 0;
}

int transfer(uint32_t iopAddr, uint32_t spuAddr, uint32_t size) {
    const uint8_t* p = iopPtr(iopAddr, size);
    if (!p) {
        std::fprintf(stderr, "sdrdrv: transfer source IOP 0x%X + %u is outside IOP memory\n", iopAddr, size);
        return -1;
    }
    return spu2().write(spuAddr, p, size) ? 0 : -1;
}

// Points the voices at a looping silent block, so one keyed on before it is given its own address
// has silence to play.
int startUp() {
    Spu2& spu = spu2();
    spu.reset();
    uint8_t silent[16] = {0, 0x07}; // filter 0, shift 0, loop start + loop + loop end
    spu.write(kSilentBlock, silent, sizeof silent);
    for (int c = 0; c < 2; ++c)
        for (int v = 0; v < kSpuVoices; ++v) spu.setStartAddress(c, v, kSilentBlock);
    return 0;
}

// Cases that succeed return directly; a break means the entry did not fit the function and ends in
// the bad-argument report and -1.
int execute(int function, const uint32_t* a) {
    switch (function) {
    case 0x8000: return startUp();
    case 0x8030:
        if ((a[0] & 0xFF00) == 0x1600 && (a[0] & 0xFF) <= 1) {
            spu2().keyOff(a[0] & 1, a[1]);
            return 0;
        }
        break;
    case 0x8040:
        // The flags themselves are the result, so the caller gets them as the reply value.
        if ((a[0] & 0xFF00) == 0x1700 && (a[0] & 0xFF) <= 1)
            return static_cast<int>(spu2().endFlags(a[0] & 1));
        break;
    case 0x8010: // sceSdSetParam(entry, value): the master volumes (voice parameters go through batches)
        if ((a[0] & 0xFE) == 0x80 && ((a[0] >> 8) == 0x09 || (a[0] >> 8) == 0x0A)) {
            spu2().setMasterVolume(a[0] & 1, static_cast<int>(a[0] >> 8) - 0x09, static_cast<uint16_t>(a[1]));
            return 0;
        }
        break;
    case 0x80B0: return runBatch(a[0], a[2]);
    case 0x80D0: return transfer(a[2], a[3], a[4]);
    // Accepted without any effect.
    case 0x80F0: return 0;
    default: std::fprintf(stderr, "sdrdrv: unknown function 0x%X\n", function); return -1;
    }
    std::fprintf(stderr, "sdrdrv: function 0x%X with bad argument 0x%X\n", function, a[0]);
    return -1;
}

// Request block: function, then kMaxArgs arguments. Reply: the 32-bit result.
void serve(void*, int, const uint8_t* data, uint32_t size, uint8_t* reply, uint32_t replySize) {
    // Zero-filled, so arguments missing from a short request read as 0; a longer request is cut to
    // the array.
    uint32_t req[1 + kMaxArgs] = {};
    std::memcpy(req, data, size < sizeof req ? size : sizeof req);
    spu2CatchUp(); // samples due before this call are mixed with the old state
    int32_t result = execute(static_cast<int>(req[0]), req + 1);
    if (replySize >= 4) std::memcpy(reply, &result, 4);
}

} // namespace

void soundDriverStart() {
    spu2Start();
    registerRpcServer(kSoundDriverServer, serve, nullptr);
}

} // namespace iop

// Success is judged by the server field after the bind, the same field sceSdRemote tests to bind
// on first use.
int sceSdRemoteInit() {
    sceSifBindRpc(&sceSd_gCd, iop::kSoundDriverServer, 0);
    return sceSd_gCd.server ? 0 : -1;
}

int sceSdRemote(int wait, int function, ...) {
    if (!sceSd_gCd.server) sceSdRemoteInit();
    uint32_t req[1 + iop::kMaxArgs] = {static_cast<uint32_t>(function)};
    int nargs = 0;
    // The count must match what callers pass, since va_arg may not read beyond the given
    // arguments. An unlisted function is sent with none and is refused by execute.
    switch (function) {
    case 0x8000: nargs = 1; break;
    case 0x8010: nargs = 2; break;
    case 0x8030: nargs = 2; break;
    case 0x8040: nargs = 1; break;
    case 0x80B0: nargs = 3; break;
    case 0x80D0: nargs = 5; break;
    case 0x80F0: nargs = 2; break;
    default: nargs = 0; break;
    }
    va_list ap;
    va_start(ap, function);
    for (int i = 0; i < nargs; ++i) req[1 + i] = va_arg(ap, uint32_t);
    va_end(ap);
    // Static because the reply to a call that does not wait may arrive after this function has
    // returned. Its value is not read.
    static int32_t noWaitReply;
    // Stays -1 if the server writes no reply.
    int32_t reply = -1;
    int rc = sceSifCallRpc(&sceSd_gCd, function, wait ? 0u : static_cast<unsigned>(SIF_RPCM_NOWAIT), req,
                           sizeof req, wait ? &reply : &noWaitReply, 4, nullptr, nullptr);
    if (rc < 0) return -1;
    return wait ? reply : 0;
}

// The whole destination range is checked before copying, so a refused copy writes nothing; the
// source is only tested for null.
int sceSdTransToIOP(const void* src, uint32_t iopAddr, uint32_t size, int) {
    uint8_t* dst = iop::iopPtr(iopAddr, size);
    if (!src || !dst) {
        std::fprintf(stderr, "sdrdrv: copy of %u bytes to IOP 0x%X refused\n", size, iopAddr);
        return -1;
    }
    std::memcpy(dst, src, size);
    return 0;
}
