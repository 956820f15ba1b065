// Decoded textures: the texels of a texture (any format, palette and TEXA applied) as RGBA8 rows, kept
// until a write reaches one of the pages they came from. The rasterizer samples these linear copies
// instead of walking the swizzle and the palette four times per bilinear pixel. A texture whose pages were
// written is decoded again only when the bytes of its blocks are no longer those it was decoded from (the
// game uploads the textures of each model into one shared area every frame: the bytes in between are
// another model's, those at the draw the same as the frame before).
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
        if (raster::g_fast && st.serial && st.serial == prevSerial_) return foundBefore();
        return findAfresh(st);
    }
    // find(st) n more times for the state it last answered, no page marked since (the caller knows): the
    // same answers, so only the uses are counted.
    void foundAgain(uint64_t n) {
        if (!last_) return;
        use_ += n;
        last_->lastUse = use_;
    }
    // Whether find(st) gives the same answer before and after pages first[i] .. first[i] + count[i] - 1
    // (i = 0, 1; count 0: none) are marked written: it answers st from one of its last two results and
    // that texture has no page among them. False on the general path.
    bool answersDespite(const DrawState& st, const uint32_t first[2], const uint32_t count[2]) const;

  private:
    const uint32_t* findAfresh(const DrawState& st);
    // find's answer for the state of the result before the last, which becomes the last.
    const uint32_t* foundBefore();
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
        // The blocks (256 bytes of local memory) the texels were decoded from, as runs of neighbouring
        // blocks, and a copy of their bytes then (runs 0: none kept). changed: the decodes of the texture in
        // a row whose bytes were not found unchanged (one drawn into every frame): from 2 on its bytes are
        // kept (and compared) only at every 16th.
        struct Run {
            uint16_t first, count;
        };
        Run* runs = nullptr;
        uint8_t* bytes = nullptr;
        uint32_t nruns = 0, runCapacity = 0, blockCapacity = 0, changed = 0;
        // Whether the blocks hold the bytes the texels were decoded from.
        bool unchanged(const uint8_t* mem) const;
        // Whether pages first .. first + count - 1 (modulo 512, count 1-512) hold one of the entry's.
        bool meets(uint32_t first, uint32_t count) const;
    };
    static int bucketOf(uint64_t key0, uint64_t key1);
    // Takes e out of its bucket and makes it invalid.
    void unlink(Entry& e);
    // e's blocks for st (its key) and a copy of their bytes, or none kept when memory runs out.
    static void keepBytes(Entry& e, const DrawState& st);
    static void freeEntry(Entry& e);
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
    // the same draw state (its serial) the same answer without even the key, null included. The one before
    // (prev_) is kept the same way for its state's answer: the terrain's two passes take turns. Not on the
    // general path, the tests' reference.
    Entry* last_ = nullptr;
    uint64_t lastSerial_ = 0;
    const uint32_t* lastResult_ = nullptr;
    Entry* prev_ = nullptr;
    uint64_t prevSerial_ = 0;
    const uint32_t* prevResult_ = nullptr;
};

} // namespace gs
