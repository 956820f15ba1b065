// Sub-files of the master data pack "COMMON\rq02dat.bin" written by other sources.
//
// The master pack fills every number 0-391 with its own content (a small texture where it has nothing
// better); a source that owns some numbers (the HUD's images, the race end's, the front end's pictures)
// registers a writer with MKDISC_PACK_ENTRIES, which puts its sub-files into the map by number. Writers run
// in name order after the pack's own entries; two writers giving the same number stop the build.
#pragma once
#include "mkdisc.h"

#include <map>

namespace mkdisc {

using PackEntries = std::map<unsigned, Bytes>;
using PackEntriesFn = void (*)(const Context&, PackEntries&);

struct PackEntriesWriter {
    PackEntriesWriter(const char* name, PackEntriesFn fn);
};

// Runs every registered writer over `entries` (the pack's own content), refusing a number two writers give.
void addRegisteredPackEntries(const Context& ctx, PackEntries& entries);

} // namespace mkdisc

#define MKDISC_PACK_ENTRIES(name, fn)                                                                        \
    static ::mkdisc::PackEntriesWriter MKDISC_CAT(mkdiscPackEntries_, __LINE__)(name, fn)
