/*
 * Advances the console clock and runs, in time order, scheduled callbacks, the vertical blank of
 * each field and the interrupt handlers. Raising an interrupt only sets a pending bit; the
 * handlers run later, when runDue delivers pending bits before it picks each due item, or right
 * after a vblank's observers. pumpDue runs what is already due, while pump also moves or waits to
 * the next due time when nothing was. Everything shares the one State behind st() without locks,
 * so raising, scheduling and pumping belong on one thread.
 */
#include "platform/ee/ee_pump.h"

#include "platform/ee/ee_memory.h"
#include "platform/common/host_alloc.h"
#include "platform/ee/kernel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ee {
namespace {

// One callback due at absolute cycle at; seq grows with each schedule call and orders events due
// at the same cycle.
struct Event {
    uint64_t at;
    uint32_t seq;
    uint32_t id;
    EventFn fn;
    void* ctx;
};

struct Handler {
    int id;
    int (*fn)(int);
};

struct State {
    ClockMode mode = ClockMode::Virtual;
    uint64_t now = 0; // virtual cycle count
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Absolute cycle of the next vblank, not a countdown.
    uint64_t nextField = kCyclesPerField;
    uint64_t fields = 0;
    // Field count at which runVblank ends the process; 0 means no limit.
    uint64_t fieldLimit = 0;
    uint32_t seq = 0;
    uint32_t nextId = 1;
    host::vector<Event> events; // unordered; small
    host::vector<std::pair<VblankObserver, void*>> vblankObservers;
    host::vector<std::pair<ExitHook, void*>> exitHooks;
    bool exitHooksRun = false;
    host::vector<Handler> intc[16];
    host::vector<Handler> dmac[16];
    uint32_t intcEnabled = 0;
    uint32_t dmacEnabled = 0;
    uint32_t intcPending = 0;
    uint32_t dmacPending = 0;
    int nextHandlerId = 1;
    bool inPump = false;
};

// The pointer is never freed, so the state stays usable while static objects are being destroyed
// at exit.
State& st() {
    static State* s = host::make<State>();
    return *s;
}

uint64_t realCycles() {
    auto d = std::chrono::steady_clock::now() - st().start;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    // 294.912 cycles per microsecond
    return static_cast<uint64_t>(ns) * 294912ull / 1000000ull;
}

// Calls table's handlers in order until one returns non-zero, from a copy (a handler may remove itself):
// up to eight on the stack, since a vector copy for every interrupt allocates; a list of one (the usual)
// as its handler, taken before the call.
void callHandlers(const host::vector<Handler>& table, int c) {
    const size_t n = table.size();
    if (n == 1) {
        const auto fn = table[0].fn;
        fn(c);
        return;
    }
    if (n > 8) {
        const host::vector<Handler> hs = table;
        for (const Handler& h : hs)
            if (h.fn(c)) return;
        return;
    }
    Handler few[8];
    std::copy(table.begin(), table.end(), few);
    for (size_t i = 0; i < n; ++i)
        if (few[i].fn(c)) return;
}

void deliverInterrupts() {
    State& s = st();
    // Handlers may raise further interrupts (a DMA completion starts the next transfer): loop until quiet.
    // Each sweep takes the numbers 0-15 in order, each one's INTC cause and then its DMA channel, stepping
    // straight to the next number with either pending; one raised at or below the current number waits for
    // the next sweep.
    for (int guard = 0; (s.intcPending | s.dmacPending) && guard < 100000; ++guard) {
        for (int c = 0; c < 16; ++c) {
            // With bits 2 and 5 pending (0x24), c goes from 0 to 2; the loop then steps to 3, the
            // mask leaves 0x20 and c becomes 5.
            const uint32_t left = (s.intcPending | s.dmacPending) & (0xFFFFu << c);
            if (!left) break;
            c = __builtin_ctz(left);
            const uint32_t bit = 1u << c;
            if (s.intcPending & bit) {
                // Cleared before the handlers run, so that a handler raising the same cause again
                // is not lost. It is cleared for a disabled cause too: an interrupt raised while
                // masked is dropped, not kept until it is enabled.
                s.intcPending &= ~bit;
                if (s.intcEnabled & bit) callHandlers(s.intc[c], c);
            }
            // Read again after the INTC handlers, so a DMA interrupt they raise on this same
            // number still runs in this sweep.
            if (s.dmacPending & bit) {
                s.dmacPending &= ~bit;
                if (s.dmacEnabled & bit) callHandlers(s.dmac[c], c);
            }
        }
    }
}

void runVblank() {
    State& s = st();
    ++s.fields;
    // A copy, since an observer may add another and reallocate the list.
    auto obs = s.vblankObservers;
    for (auto& o : obs) o.first(o.second, s.fields);
    s.intcPending |= 1u << INTC_VBLANK_S;
    deliverInterrupts();
    // _Exit runs no destructors or atexit functions and need not flush streams, so the exit hooks
    // and flushes are done here first.
    if (s.fieldLimit && s.fields >= s.fieldLimit) {
        std::fflush(stdout);
        runExitHooks();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// Earliest scheduled event, or events.end().
host::vector<Event>::iterator earliest() {
    State& s = st();
    return std::min_element(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
    });
}

// Runs every event and vblank due at or before t. Returns the number run.
int runDue(uint64_t t) {
    State& s = st();
    int ran = 0;
    for (;;) {
        deliverInterrupts();
        auto it = earliest();
        bool haveEvent = it != s.events.end() && it->at <= t;
        bool vblankDue = s.nextField <= t;
        if (!haveEvent && !vblankDue) break;
        // A vblank goes first when an event is due at the same cycle.
        if (vblankDue && (!haveEvent || s.nextField <= it->at)) {
            if (s.mode == ClockMode::Virtual) s.now = std::max(s.now, s.nextField);
            // Moved on before the handlers run, so a nested pump does not deliver this field
            // twice.
            s.nextField += kCyclesPerField;
            runVblank();
        } else {
            // Copied and erased before the call, because the callback may schedule or cancel
            // events and so invalidate the iterator.
            Event e = *it;
            s.events.erase(it);
            // The callback sees its own due time as the current cycle; max keeps an event
            // scheduled in the past from turning the clock back.
            if (s.mode == ClockMode::Virtual) s.now = std::max(s.now, e.at);
            e.fn(e.ctx);
        }
        ++ran;
    }
    return ran;
}

} // namespace

// Restarts the time base only: handlers, the field count and queued events stay, the events with
// their old absolute cycles.
void clockInit(ClockMode mode) {
    State& s = st();
    s.mode = mode;
    s.now = 0;
    s.start = std::chrono::steady_clock::now();
    s.nextField = kCyclesPerField;
}

ClockMode clockMode() { return st().mode; }

uint64_t cycles() { return st().mode == ClockMode::Virtual ? st().now : realCycles(); }
uint64_t fieldCount() { return st().fields; }

// A cycle already past is accepted and runs at the next pump. The returned id is for cancel.
uint32_t schedule(uint64_t atCycle, EventFn fn, void* ctx) {
    State& s = st();
    uint32_t id = s.nextId++;
    s.events.push_back(Event{atCycle, s.seq++, id, fn, ctx});
    return id;
}

uint32_t scheduleIn(uint64_t delay, EventFn fn, void* ctx) { return schedule(cycles() + delay, fn, ctx); }

// An id that has already run or is unknown changes nothing.
void cancel(uint32_t id) {
    auto& ev = st().events;
    ev.erase(std::remove_if(ev.begin(), ev.end(), [id](const Event& e) { return e.id == id; }), ev.end());
}

void pumpDue() { runDue(cycles()); }

void pump() {
    State& s = st();
    // Delivered interrupts do not count as work here, so a call that found only those still goes
    // on to the next event or vblank.
    if (runDue(cycles()) > 0) return;
    auto it = earliest();
    uint64_t next = s.nextField;
    if (it != s.events.end() && it->at < next) next = it->at;
    if (s.mode == ClockMode::Real) {
        uint64_t now = realCycles();
        if (next > now) {
            // Rounded down to whole nanoseconds, so the sleep can end just short of the due cycle;
            // the loop below yields until something has run. 294912 cycles give 1000000 ns.
            uint64_t ns = (next - now) * 1000000ull / 294912ull;
            std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
        }
        while (runDue(realCycles()) == 0) std::this_thread::yield();
    } else {
        runDue(next);
    }
}

void addVblankObserver(VblankObserver fn, void* ctx) { st().vblankObservers.emplace_back(fn, ctx); }
void addExitHook(ExitHook fn, void* ctx) { st().exitHooks.emplace_back(fn, ctx); }

void runExitHooks() {
    State& s = st();
    if (s.exitHooksRun) return;
    // Set before the hooks run, so a hook that reaches this function again returns at once.
    s.exitHooksRun = true;
    for (auto& h : s.exitHooks) h.first(h.second);
}

void setFieldLimit(uint64_t fields) { st().fieldLimit = fields; }

// Raises of one cause before delivery merge into a single handler call; numbers outside 0-15 are
// ignored.
void raiseIntc(int cause) {
    if (cause >= 0 && cause < 16) st().intcPending |= 1u << cause;
}
void raiseDmac(int channel) {
    if (channel >= 0 && channel < 16) st().dmacPending |= 1u << channel;
}

void pumpReset() {
    State& s = st();
    // Rebuilt in place because st() keeps handing out the same address. Events, handlers,
    // observers and hooks are dropped, and the clock returns to virtual mode.
    s.~State();
    new (&s) State();
}

// Kernel calls that live with the interrupt state.
namespace {
// next of -1 appends the handler; any other value puts it first. Ids come from one counter for
// both tables, and adding a handler does not enable its interrupt.
int addHandler(host::vector<Handler>* table, int idx, int (*fn)(int), int next) {
    if (idx < 0 || idx >= 16 || !fn) return -1;
    State& s = st();
    Handler h{s.nextHandlerId++, fn};
    if (next == -1)
        table[idx].push_back(h);
    else
        table[idx].insert(table[idx].begin(), h);
    return h.id;
}
// Returns -1 when no handler has the id. Where several handlers share a number, one removed during
// a delivery may still be called in that round, from the copy.
int removeHandler(host::vector<Handler>* table, int idx, int id) {
    if (idx < 0 || idx >= 16) return -1;
    auto& v = table[idx];
    auto n = v.size();
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Handler& h) { return h.id == id; }), v.end());
    return n == v.size() ? -1 : 0;
}
} // namespace

} // namespace ee

using ee::st;

int AddIntcHandler(int cause, IntcHandler handler, int next) {
    return ee::addHandler(st().intc, cause, handler, next);
}
int RemoveIntcHandler(int cause, int id) { return ee::removeHandler(st().intc, cause, id); }
int AddDmacHandler(int ch, DmacHandler handler, int next) {
    return ee::addHandler(st().dmac, ch, handler, next);
}
int RemoveDmacHandler(int ch, int id) { return ee::removeHandler(st().dmac, ch, id); }

// Returns the previous state, 1 or 0, or -1 for a bad number: enabling bit 2 of 0x4 returns 1 and
// leaves the mask as it was.
static int setBit(uint32_t& mask, int i, bool on) {
    if (i < 0 || i >= 16) return -1;
    int was = (mask >> i) & 1;
    if (on)
        mask |= 1u << i;
    else
        mask &= ~(1u << i);
    return was;
}
int EnableIntc(int cause) { return setBit(st().intcEnabled, cause, true); }
int DisableIntc(int cause) { return setBit(st().intcEnabled, cause, false); }
int EnableDmac(int ch) { return setBit(st().dmacEnabled, ch, true); }
int DisableDmac(int ch) { return setBit(st().dmacEnabled, ch, false); }
