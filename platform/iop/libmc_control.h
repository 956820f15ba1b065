// The memory-card library's controls for the tests: function numbers, injected faults and results, free
// space and a reset. The system calls only the console library of libmc.h.
#pragma once
#include "platform/iop/libmc.h"

#include <cstdint>

namespace iop::mc {

// Function numbers (sceMcSync's cmd).
enum Call {
    kGetInfo = 0x01,
    kOpen = 0x02,
    kClose = 0x03,
    kSeek = 0x04,
    kRead = 0x05,
    kWrite = 0x06,
    kMkdir = 0x0B,
    kChdir = 0x0C,
    kGetDir = 0x0D,
    kDelete = 0x0F,
    kFormat = 0x10,
};

// Tests: faults of the card in slot 1.
enum class Fault {
    NoCard,      // pulled out until cleared; put back it is a new card
    Unformatted, // replaced by a new, unformatted card (until formatted)
    Swapped,     // replaced by another formatted card (the same folder): the next status is -1
    WriteError,  // the next sceMcWrite fails with -5
    CardFull,    // no free cluster until cleared: every write that grows a file fails with -3
    HostIoError, // the next close that writes a file fails half-way through the host write
};
void inject(Fault fault);
void clear(Fault fault);
// The next request of the call (or the one after `after` more have been carried out) completes with
// result and does nothing else; or the next is refused (-1).
void injectResult(Call call, int result, int after = 0);
void injectRefusal(Call call);
int freeClusters();
// Forgets every request, descriptor (unsaved changes are dropped), fault and current directory, and
// takes iop::memcardFolder() again.
void reset();

} // namespace iop::mc
