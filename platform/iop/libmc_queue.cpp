// The memory-card library's request queue: one request at a time, completed 1 ms after it was
// accepted (an ee::schedule event), its result collected by sceMcSync.
#include "platform/ee/ee_pump.h"
#include "platform/iop/libmc_control.h"
#include "platform/iop/libmc_internal.h"

#include <utility>

namespace iop::mc::detail {

namespace {

constexpr uint64_t kRequestCycles = ee::kCyclesPerSecond / 1000; // 1 ms per request

Library* g_mc = nullptr;

void complete(void*) {
    Library& m = lib();
    if (!m.pending || m.done) return;
    Injected& inj = m.injected[m.request.call];
    if (inj.active && !inj.refuse && inj.after > 0) {
        --inj.after;
        m.result = execute(m.request);
    } else if (inj.active && !inj.refuse) {
        inj.active = false;
        m.result = inj.result;
    } else {
        m.result = execute(m.request);
    }
    // Also for an injected result: a short count is a write that did not complete.
    if (m.request.call == iop::mc::kWrite) settleWrite(m.request, m.result);
    m.done = true;
}

} // namespace

Library& lib() {
    if (!g_mc) g_mc = host::make<Library>();
    return *g_mc;
}

void dropLibrary() {
    host::destroy(g_mc);
    g_mc = nullptr;
}

int submit(Request r) {
    Library& m = lib();
    start();
    if (m.pending) return -1;
    Injected& inj = m.injected[r.call];
    if (inj.active && inj.refuse) {
        inj.active = false;
        return -1;
    }
    m.request = std::move(r);
    m.pending = true;
    m.done = false;
    ee::scheduleIn(kRequestCycles, complete, nullptr);
    return 0;
}

Request make(Call call) {
    Request r{};
    r.call = call;
    r.fd = -1;
    return r;
}

} // namespace iop::mc::detail
