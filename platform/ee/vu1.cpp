#include "platform/ee/vu1.h"
#include "platform/ee/vu1_control.h"

#include "platform/ee/dmac_control.h"
#include "platform/common/host_alloc.h"
#include "platform/ee/vif1.h"
#include "platform/gs/gs.h"

#include <cstring>

namespace vu1 {
namespace {

struct Program {
    uint32_t id;
    const char* name;
    Entry entry;
};

struct Machine {
    State st;
    uint32_t resident = 0, residentAddr = 0;
    host::vector<Program> programs;
    uint32_t kick[kMemQwords][4]; // an XGKICK packet that wraps, made contiguous
    uint32_t unknownId = 0;       // last id reported as unregistered, so a missing program is named once
    uint32_t lastId = 0;          // the last program run (0: none, or registerProgram changed the list)
    Entry lastEntry = nullptr;    // and its entry
};

// Made on first use; a plain pointer test, as every kick and VIF command asks for it.
Machine* g_machine = nullptr;
__attribute__((noinline)) Machine& makeMachine() { return *(g_machine = host::make<Machine>()); }
inline Machine& m() { return __builtin_expect(g_machine != nullptr, 1) ? *g_machine : makeMachine(); }

const Program* find(uint32_t id) {
    for (auto& p : m().programs)
        if (p.id == id) return &p;
    return nullptr;
}

// TOP/TOPS/ITOP at a program start, then the program itself.
void run(uint32_t pc) {
    Machine& mm = m();
    State& s = mm.st;
    s.top = s.tops;
    if (s.dbf) {
        s.tops = s.base;
        s.dbf = 0;
    } else {
        s.tops = (s.base + s.ofst) & (kMemQwords - 1);
        s.dbf = 1;
    }
    s.itop = s.itops;
    if (!mm.resident) {
        ee::dmac::fault("VU1: program start at %u with no native program resident", pc);
        return;
    }
    // Most starts run the program the last one ran: its entry is taken again without the search.
    if (mm.resident == mm.lastId) {
        s.tpc = pc;
        return mm.lastEntry(s, pc);
    }
    const Program* p = find(mm.resident);
    if (!p) {
        if (mm.unknownId != mm.resident) {
            mm.unknownId = mm.resident;
            ee::dmac::fault("VU1: no native program is registered under id %u", mm.resident);
        }
        return;
    }
    mm.lastId = p->id;
    mm.lastEntry = p->entry;
    s.tpc = pc;
    p->entry(s, pc);
}

} // namespace

State& state() { return m().st; }

bool registerProgram(uint32_t id, const char* name, Entry entry) {
    if (id == 0 || !entry) return false;
    m().lastId = 0;
    for (auto& p : m().programs) {
        if (p.id == id) {
            p = Program{id, name, entry};
            return true;
        }
    }
    m().programs.push_back(Program{id, name, entry});
    return true;
}

uint32_t residentProgram() { return m().resident; }

void xgkick(uint32_t addr) {
    Machine& mm = m();
    uint32_t n = 0; // qwords of the packet so far
    for (;;) {
        if (n >= kMemQwords) {
            ee::dmac::fault("VU1: XGKICK packet at %u has no end within data memory; not sent", addr & 1023);
            return;
        }
        const uint32_t* tag = mm.st.qw(addr + n);
        uint64_t lo = tag[0] | (uint64_t{tag[1]} << 32);
        uint32_t len = 1 + gifTagDataQwords(lo);
        if (n + len > kMemQwords) {
            ee::dmac::fault("VU1: XGKICK packet at %u runs past the size of data memory; not sent",
                            addr & 1023);
            return;
        }
        n += len;
        if (lo & 0x8000) break; // EOP
    }
    // Sent in place unless it wraps around the end of data memory.
    const uint32_t first = addr & (kMemQwords - 1);
    if (first + n <= kMemQwords) return gs::gifTransfer(1, mm.st.mem[first], n);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(mm.kick[i], mm.st.qw(addr + i), 16);
    gs::gifTransfer(1, mm.kick, n);
}

void xgkick(uint32_t addr, uint32_t qwords) { xgkick(m().st, addr, qwords); }

uint32_t buildProgramChain(void* out, uint32_t id, uint32_t base, uint32_t offset, const void* constants,
                           uint32_t constAddr, uint32_t constQwc) {
    using namespace vif1;
    if (constQwc > 256) constQwc = 256;
    if (!constants) constQwc = 0;
    uint32_t bytes = programChainBytes(constQwc);
    auto* w = static_cast<uint32_t*>(out);
    std::memset(w, 0, bytes);
    uint32_t setupQwc = constQwc ? 4 + constQwc : 3;
    uint64_t cnt = dmaTag(DMA_TAG_CNT, setupQwc, 0);
    w[0] = static_cast<uint32_t>(cnt);
    uint32_t* d = w + 4;
    uint32_t k = 0;
    d[k++] = vifCode(VIF_STCYCL, 0, 0x0404);
    d[k++] = vifCode(VIF_STMASK);
    d[k++] = 0;
    d[k++] = vifCode(VIF_STMOD);
    d[k++] = vifCode(VIF_STROW);
    for (int i = 0; i < 4; ++i) d[k++] = 0x3F800000; // 1.0f
    d[k++] = vifCode(VIF_BASE, 0, base & 0x3FF);
    d[k++] = vifCode(VIF_OFFSET, 0, offset & 0x3FF);
    if (constQwc) {
        k = 15; // NOPs up to the last word of the qword: the constants start on a qword
        d[k++] = unpackCode(0x0C, constQwc, constAddr);
        std::memcpy(d + k, constants, constQwc * 16);
    }
    uint32_t* endTag = w + 4 + setupQwc * 4;
    uint64_t end = dmaTag(DMA_TAG_END, 1, 0);
    endTag[0] = static_cast<uint32_t>(end);
    endTag[3] = vifCode(VIF_MPG, 2, 0);
    endTag[4] = kMarkerMagic;
    endTag[5] = id;
    endTag[6] = ~id;
    return bytes;
}

void setBase(uint32_t base) { m().st.base = base & 0x3FF; }

void setOffset(uint32_t ofst) {
    State& s = m().st;
    s.ofst = ofst & 0x3FF;
    s.dbf = 0;
    s.tops = s.base;
}

void setItops(uint32_t itops) { m().st.itops = itops & 0x3FF; }

void upload(uint32_t addr, const uint32_t* w, uint32_t instructions) {
    Machine& mm = m();
    if (instructions >= 2 && w[0] == kMarkerMagic && w[1] != 0 && w[2] == ~w[1] && w[3] == 0) {
        mm.resident = w[1];
        mm.residentAddr = addr;
        mm.st.tpc = addr;
        return;
    }
    mm.resident = 0;
    ee::dmac::fault("VU1: MPG at %u (%u instructions) carries no native program marker", addr, instructions);
}

void start(uint32_t pc) { run(pc); }
void resume() { run(m().st.tpc); }

void reset() {
    Machine& mm = m();
    std::memset(mm.st.mem, 0, sizeof mm.st.mem);
    mm.st.base = mm.st.ofst = mm.st.tops = mm.st.dbf = mm.st.itops = mm.st.top = mm.st.itop = mm.st.tpc = 0;
    mm.resident = mm.residentAddr = 0;
    mm.unknownId = 0;
}

} // namespace vu1
