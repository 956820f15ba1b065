// The memory-card library's calls: each makes a request (libmc_queue.cpp) that the card's folder
// carries out (libmc_folder.cpp); and the tests' card faults.
#include "platform/ee/ee_pump.h"
#include "platform/iop/libmc_control.h"
#include "platform/iop/libmc_internal.h"

#include <utility>

using namespace iop::mc::detail;

// Sets up the card's folder at once, without a request, so there is nothing to collect with
// sceMcSync.
int sceMcInit() {
    start();
    return 0;
}

// The three pointers travel in the request and are written when doGetInfo runs, so they must stay
// valid until the request has completed.
int sceMcGetInfo(int port, int slot, int* type, int* free, int* format) {
    Request r = make(iop::mc::kGetInfo);
    r.port = port;
    r.slot = slot;
    r.type = type;
    r.free = free;
    r.format = format;
    return submit(std::move(r));
}

int sceMcSync(int mode, int* cmd, int* result) {
    Library& m = lib();
    if (!m.pending) return -1;
    // Even a poll pumps once, so a loop of polls moves the request forward by itself. Mode 0 goes
    // on pumping until done is set.
    if (!m.done) {
        ee::pump();
        while (mode == 0 && !m.done) ee::pump();
        if (!m.done) return 0;
    }
    // Cleared only when the result is collected; a second sceMcSync for the same request therefore
    // returns -1.
    m.pending = false;
    if (cmd) *cmd = m.request.call;
    if (result) *result = m.result;
    return 1;
}

int sceMcOpen(int port, int slot, const char* name, int flags) {
    // Refused before a request is made, so no result follows for sceMcSync. The other calls that
    // take a name do the same.
    if (!name) return -1;
    Request r = make(iop::mc::kOpen);
    r.port = port;
    r.slot = slot;
    r.name = name;
    r.flags = flags;
    return submit(std::move(r));
}

int sceMcClose(int fd) {
    Request r = make(iop::mc::kClose);
    r.fd = fd;
    return submit(std::move(r));
}

int sceMcSeek(int fd, int offset, int origin) {
    Request r = make(iop::mc::kSeek);
    r.fd = fd;
    r.offset = offset;
    r.origin = origin;
    return submit(std::move(r));
}

int sceMcRead(int fd, void* buffer, int size) {
    // A null buffer passes with a size of 0, where doRead copies nothing, or a negative size,
    // which doRead rejects.
    if (!buffer && size > 0) return -1;
    Request r = make(iop::mc::kRead);
    r.fd = fd;
    r.buffer = buffer;
    r.size = size;
    return submit(std::move(r));
}

int sceMcWrite(int fd, const void* buffer, int size) {
    if (!buffer && size > 0) return -1;
    Request r = make(iop::mc::kWrite);
    r.fd = fd;
    // Only the pointer is stored here; doWrite copies from it when the request is carried out, so
    // the bytes must stay unchanged until then.
    r.source = buffer;
    r.size = size;
    return submit(std::move(r));
}

int sceMcChdir(int port, int slot, const char* newDir, char* curDir) {
    if (!newDir) return -1;
    Request r = make(iop::mc::kChdir);
    r.port = port;
    r.slot = slot;
    r.name = newDir;
    r.curDir = curDir;
    return submit(std::move(r));
}

int sceMcMkdir(int port, int slot, const char* name) {
    if (!name) return -1;
    Request r = make(iop::mc::kMkdir);
    r.port = port;
    r.slot = slot;
    r.name = name;
    return submit(std::move(r));
}

int sceMcDelete(int port, int slot, const char* name) {
    if (!name) return -1;
    Request r = make(iop::mc::kDelete);
    r.port = port;
    r.slot = slot;
    r.name = name;
    return submit(std::move(r));
}

int sceMcFormat(int port, int slot) {
    Request r = make(iop::mc::kFormat);
    r.port = port;
    r.slot = slot;
    return submit(std::move(r));
}

int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, sceMcTblGetDir* table) {
    if (!name) return -1;
    Request r = make(iop::mc::kGetDir);
    r.port = port;
    r.slot = slot;
    r.name = name;
    r.mode = mode;
    r.maxent = maxent;
    // Needs room for maxent records, which doGetDir fills later. A null table is accepted and
    // gives a count of 0.
    r.table = table;
    return submit(std::move(r));
}

namespace iop::mc {

void inject(Fault fault) {
    Library& m = lib();
    // Comes before the fault is set, because the first start() may itself change m.card.
    start();
    switch (fault) {
    case Fault::NoCard:
    case Fault::Unformatted:
    case Fault::Swapped:
        // Another card (or none): open files and the current directory belonged to the old one.
        dropFiles();
        m.card.cwd = "/";
        // Makes the next sceMcGetInfo that finds a card report a new one instead of 0. For Swapped
        // this is the only flag that changes.
        m.card.reported = false;
        if (fault == Fault::NoCard) m.card.present = false;
        if (fault == Fault::Unformatted) m.card.formatted = false;
        break;
    // This fault and HostIoError clear themselves when they strike; CardFull stays until clear()
    // or a format.
    case Fault::WriteError: m.card.writeError = true; break;
    case Fault::CardFull: m.card.full = true; break;
    case Fault::HostIoError: m.card.hostIoError = true; break;
    }
}

void clear(Fault fault) {
    Library& m = lib();
    switch (fault) {
    // reported is still false here, because doGetInfo does not set it while no card is present, so
    // the returned card is announced as new.
    case Fault::NoCard: m.card.present = true; break;
    case Fault::Unformatted: m.card.formatted = true; break;
    case Fault::Swapped: break;
    case Fault::WriteError: m.card.writeError = false; break;
    case Fault::CardFull: m.card.full = false; break;
    case Fault::HostIoError: m.card.hostIoError = false; break;
    }
}

// Each call number has one slot, so a new injection replaces an earlier result or refusal for that
// call.
void injectResult(Call call, int result, int after) {
    Injected& i = lib().injected[call];
    i.active = true;
    i.refuse = false;
    i.result = result;
    i.after = after;
}

void injectRefusal(Call call) {
    Injected& i = lib().injected[call];
    i.active = true;
    i.refuse = true;
    i.after = 0;
}

// The same count sceMcGetInfo gives, without a request. start() comes first because the count
// needs m.root.
int freeClusters() {
    start();
    return freeOnCard();
}

void reset() { dropLibrary(); }

} // namespace iop::mc
