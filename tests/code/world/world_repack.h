// A packed world file with one sub-file replaced, for the mutation runs that damage a world one sub-file
// at a time: the directory stays whole, so the damage reaches the reader of that sub-file rather than the
// directory check.
#pragma once
#include "packed_writer.h"
#include "tests/support/mutation.h"

#include <cstring>
#include <vector>

namespace kvtest {

inline u32 wordAt(const Bytes& b, u32 at) {
    u32 v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}

// The packed file `file` with sub-file k replaced by `sub` (an empty one becomes one zero byte, as the
// writer keeps no empty sub-file). Entries sharing the previous entry's offset stay shared; labels keep
// their first sub-files.
inline Bytes repack(const Bytes& file, u32 k, Bytes sub) {
    const u32 n = wordAt(file, 0);
    std::vector<u32> first;
    for (u32 at = 8 + 4 * n; at < (wordAt(file, 4) & ~15u); at += 4) {
        const u32 f = wordAt(file, at);
        if (f >= n) break;
        first.push_back(f);
    }
    mkdisc::PackedFile pf;
    u32 label = 0;
    for (u32 i = 0; i < n; ++i) {
        while (label < first.size() && first[label] <= i) pf.beginLabel(label++);
        const u32 off = wordAt(file, 4 + 4 * i) & ~15u;
        if (i > 0 && off == (wordAt(file, 4 * i) & ~15u)) {
            pf.addSameAsPrevious();
            continue;
        }
        u32 stop = i + 1;
        while (stop < n && (wordAt(file, 4 + 4 * stop) & ~15u) == off) ++stop;
        const u32 to = (wordAt(file, 4 + 4 * stop) & ~15u) - (wordAt(file, 4 + 4 * i) & 15u);
        Bytes data = i == k ? sub : Bytes(file.begin() + off, file.begin() + to);
        if (data.empty()) data.push_back(0);
        pf.add(std::move(data));
    }
    return pf.bytes();
}

} // namespace kvtest
