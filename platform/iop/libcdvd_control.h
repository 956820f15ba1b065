// What the disc stand-in did, for the tests. The system calls only the console library of libcdvd.h.
#pragma once
#include "platform/iop/libcdvd.h"

#include <cstdint>

namespace iop {
// What the drive has done since sceCdInit (tests).
struct CdReadStats {
    uint32_t reads;       // sceCdRead calls accepted
    uint32_t sectors;     // sectors asked for in all of them
    uint32_t lastLsn;     // the last read's first sector
    uint32_t lastSectors; // and its length
};
CdReadStats cdReadStats();
} // namespace iop
