// Decoded textures: the texels of a texture (any format, palette and TEXA applied) as RGBA8 rows, kept
// until a write reaches one of the pages they came from. The rasterizer samples these linear copies
// instead of walking the swizzle and the palette four times per bilinear pixel.
#pragma once
#include <cstdint>

#include "platform/gs/gs_raster.h"

namespace gs {

class TexCache {
  public:
    TexCache();
    ~TexCache();

    // Pages first .. first + count - 1 (modulo 512) of local memory were written.
    void written(uint32_t first, uint32_t count);
    void dropAll();
    // dropAll, and the texels' memory given back to the host.
    void releaseAll();

    // The texture of st (2^TH rows of 2^TW texels), or nullptr when it is too large to keep (more than
    // 256 x 256 texels: such textures are sampled in place).
    const uint32_t* find(const DrawState& st) {
        if (raster::g_fast && st.serial && st.serial == lastSerial_) {
            if (last_) last_->lastUse = ++use_;
            return lastResult_;
        }
        return findAfresh(st);
    }
    // Whether find(st) gives the same answer before and after pages first[i] .. first[i] + count[i] - 1
    // (i = 0, 1; count 0: none) are marked written: it answers st from its last result and that texture
    // has no page among them. False on the general path.
    bool answersDespite(const DrawState& st, const uint32_t first[2], const uint32_t count[2]) const;

  private:
    const uint32_t* findAfresh(const DrawState& st);
    const uint32_t* search(const DrawState& st);

    // A frame's textures all stay: they are found by their key's hash (a chain per bucket) and the least
    // recently used one makes room when all entries are taken or their texels would pass kBudget.
    static constexpr int kEntries = 256, kBuckets = 512;
    static constexpr uint32_t kMaxTexels = 256 * 256, kBudget = 4u << 20; // texels
    struct Entry {
        uint64_t key0 = 0, key1 = 0;
        uint32_t first = 0, count = 0;
        uint64_t clock = 0, lastUse = 0;
        uint32_t* texels = nullptr;
        uint32_t capacity = 0; // texels allocated
        int next = -1;         // in its bucket's chain
        bool valid = false;
        // Whether pages first .. first + count - 1 (modulo 512, count 1-512) hold one of the entry's.
        bool meets(uint32_t first, uint32_t count) const;
    };
    static int bucketOf(uint64_t key0, uint64_t key1);
    // Takes e out of its bucket and makes it invalid.
    void unlink(Entry& e);
    // An entry for a new texture of n texels, out of every bucket, with room for them; nullptr when no
    // memory is left.
    Entry* makeRoom(uint32_t n);

    Entry entry_[kEntries];
    int bucket_[kBuckets];
    uint32_t allocated_ = 0; // texels of all entries
    uint64_t pageClock_[512] = {};
    uint64_t clock_ = 1, use_ = 0;
    // The pages the last few writes marked, and the clock they got (0: none).
    struct Mark {
        uint32_t first = 0, count = 0;
        uint64_t clock = 0;
    };
    static constexpr int kMarks = 4;
    Mark marked_[kMarks];
    int nextMark_ = 0;
    // The last texture found, kept only while none of its pages has been written since: the same key finds
    // the same entry without the search (most primitives of a frame reuse the previous one's texture), and
    // the same draw state (its serial) the same answer without even the key, null included. Not on the
    // general path, the tests' reference.
    Entry* last_ = nullptr;
    uint64_t lastSerial_ = 0;
    const uint32_t* lastResult_ = nullptr;
};

} // namespace gs
