/*
 * Collects sub-files in memory and lays them out as one packed image when bytes() is called.
 * Adding a sub-file appends an entry, while beginning a label only records the index the next
 * entry will get, so a label must be begun before its sub-files are added. The layout takes two
 * passes over the entries, offsets first and data second, and both must pad alike.
 */
#include "packed_writer.h"

#include <stdexcept>
#include <string>

namespace mkdisc {

uint32_t PackedFile::add(Bytes data) {
    if (data.empty())
        throw std::invalid_argument("packed file: sub-file " + std::to_string(entries_.size()) + " is empty");
    entries_.push_back({std::move(data), false});
    return count() - 1;
}

uint32_t PackedFile::addSameAsPrevious() {
    if (entries_.empty()) throw std::invalid_argument("packed file: no sub-file to share");
    // The earlier entry becomes the shared one; the data moves to the new (last) entry of the run.
    Entry& prev = entries_.back();
    Entry next{std::move(prev.data), false};
    prev.data.clear();
    prev.shared = true;
    entries_.push_back(std::move(next));
    return count() - 1;
}

void PackedFile::beginLabel(uint32_t label) {
    if (label < first_.size())
        throw std::invalid_argument("packed file: label " + std::to_string(label) + " started after label " +
                                    std::to_string(first_.size() - 1));
    while (first_.size() <= label) first_.push_back(count());
}

Bytes PackedFile::bytes() const {
    const size_t n = entries_.size();
    // For two entries and one label this is 4 + 12 + 8 = 24 bytes, so the data starts at 32.
    const size_t tables = 4 + 4 * (n + 1) + 4 * (first_.size() + 1);
    const size_t dataStart = (tables + 15) / 16 * 16;

    Writer w;
    w.u32(static_cast<uint32_t>(n));
    size_t at = dataStart;
    for (const Entry& e : entries_) {
        if (e.shared) {
            w.u32(static_cast<uint32_t>(at));
            continue;
        }
        const uint32_t pad = static_cast<uint32_t>((16 - e.data.size() % 16) % 16);
        if (at + e.data.size() + pad > 0xFFFFFFF0u) throw std::invalid_argument("packed file: beyond 4 GiB");
        // Offsets are multiples of 16, which leaves the low four bits free: 20 bytes at offset 32
        // need 12 of padding and give 32 | 12 = 44.
        w.u32(static_cast<uint32_t>(at) | pad);
        at += e.data.size() + pad;
    }
    w.u32(static_cast<uint32_t>(at)); // closing entry: the end of the data
    for (uint32_t f : first_) w.u32(f);
    while (w.size() < dataStart) w.u32(static_cast<uint32_t>(n)); // closing label entry, then its copies
    for (const Entry& e : entries_) {
        // A shared entry's data is empty, so it adds no bytes here and the alignment holds.
        w.raw(e.data.data(), e.data.size());
        w.align(16);
    }
    return w.bytes;
}

} // namespace mkdisc
