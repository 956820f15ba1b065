// Writer for packed files (the master data pack, world files, the high-detail bike and rider files, sound
// banks): the count N, N + 1 entries, the label table, then the sub-files on 16-byte boundaries.
//
// Entry i is the sub-file's offset with its padding count (0-15 bytes up to the next sub-file) in the low
// four bits; entry N closes the table at the end of the data. The label table first[L] names the first
// sub-file of label L and carries a closing entry (the count); it is padded to the first sub-file with
// further copies of that closing entry, so a reader that looks past the last label finds empty labels.
//
// Every sub-file holds at least one byte: an empty one would share its offset with the next and read as
// the same data. Entries that really share data (one geometry for several levels of detail) are made with
// addSameAsPrevious: they carry the offset of the sub-file before them and padding 0, and the data is
// stored once, under the last entry of the run.
#pragma once
#include "mkdisc.h"

#include <cstdint>
#include <vector>

namespace mkdisc {

class PackedFile {
  public:
    // Appends a sub-file and returns its index. Throws std::invalid_argument on empty data.
    uint32_t add(Bytes data);
    // Appends an entry with the same offset (and so the same data and pointer) as the sub-file before it;
    // returns its index. Throws std::invalid_argument when there is no sub-file yet.
    uint32_t addSameAsPrevious();
    // Label `label` starts at the next sub-file. Labels are started in ascending order; labels passed over
    // are empty there (first[] equal to the next one). Throws std::invalid_argument on a label not above
    // the last one started.
    void beginLabel(uint32_t label);

    uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
    // Labels started so far (the highest started + 1).
    uint32_t labelCount() const { return static_cast<uint32_t>(first_.size()); }

    // The whole file.
    Bytes bytes() const;

  private:
    struct Entry {
        Bytes data;
        bool shared = false; // shares the data of the next entry that is not shared
    };
    std::vector<Entry> entries_;
    std::vector<uint32_t> first_;
};

} // namespace mkdisc
