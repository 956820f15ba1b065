#include "platform/gs/gs_texcache.h"

#include "platform/gs/gs_clut.h"
#include "platform/gs/gs_raster.h"
#include "platform/gs/gs_span.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gs {

TexCache::TexCache() {
    for (int& b : bucket_) b = -1;
}

TexCache::~TexCache() {
    for (Entry& e : entry_) freeEntry(e);
}

void TexCache::freeEntry(Entry& e) {
    std::free(e.texels);
    std::free(e.runs);
    std::free(e.bytes);
    e.texels = nullptr;
    e.runs = nullptr;
    e.bytes = nullptr;
    e.capacity = e.nruns = e.runCapacity = e.blockCapacity = 0;
}

bool TexCache::Entry::unchanged(const uint8_t* mem) const {
    const uint8_t* b = bytes;
    for (uint32_t i = 0; i < nruns; b += runs[i].count * 256u, ++i)
        if (std::memcmp(mem + runs[i].first * 256u, b, runs[i].count * 256u) != 0) return false;
    return nruns != 0;
}

void TexCache::keepBytes(Entry& e, const DrawState& st) {
    e.nruns = 0;
    // A block is 256 bytes in every format: 8 x 8 pixels of 32 bits, 16 x 8 of 16, 16 x 16 of 8, 32 x 16
    // of 4; a page is 8 x 4 of them when twice as wide as high, else 4 x 8. One pixel at the start of each.
    const Layout& L = *st.texLayout;
    const uint32_t pw = 1u << L.pwShift, ph = 1u << L.phShift;
    const bool wide = pw == 2 * ph;
    const uint32_t bw = wide ? pw / 8 : pw / 4, bh = wide ? ph / 4 : ph / 8;
    const uint32_t W = 1u << st.tw, H = 1u << st.th, nx = (W + bw - 1) / bw, ny = (H + bh - 1) / bh;
    uint16_t ids[kMaxTexels / 64]; // a block holds 64 texels or more (at most 128 blocks a thin texture)
    uint32_t n = 0;
    for (uint32_t y = 0; y < ny; ++y)
        for (uint32_t x = 0; x < nx; ++x) {
            const uint32_t a = pixelAddress(L, st.tbp, st.tbw, x * bw, y * bh), byte = L.nibbles ? a >> 1 : a;
            if (byte & 255) return; // not a block's first pixel: nothing kept, every change decodes
            ids[n++] = uint16_t(byte >> 8);
        }
    std::sort(ids, ids + n);
    n = uint32_t(std::unique(ids, ids + n) - ids);
    uint32_t runs = 0;
    for (uint32_t i = 0; i < n; ++i) runs += !i || ids[i] != ids[i - 1] + 1;
    if (e.runCapacity < runs || e.blockCapacity < n) {
        std::free(e.runs);
        std::free(e.bytes);
        e.runs = static_cast<Entry::Run*>(std::malloc(runs * sizeof(Entry::Run)));
        e.bytes = static_cast<uint8_t*>(std::malloc(size_t(n) * 256));
        e.runCapacity = e.runs ? runs : 0;
        e.blockCapacity = e.bytes ? n : 0;
        if (!e.runs || !e.bytes) return;
    }
    uint8_t* b = e.bytes;
    for (uint32_t i = 0; i < n; ++i) {
        if (!i || ids[i] != ids[i - 1] + 1) e.runs[e.nruns++] = {ids[i], 0};
        ++e.runs[e.nruns - 1].count;
        std::memcpy(b, st.mem + ids[i] * 256u, 256);
        b += 256;
    }
}

void TexCache::written(uint32_t first, uint32_t count) {
    // A page written since an entry was decoded holds a clock no older than the entry's: the clock moves on
    // at each decode, so the pages a recent call marked need no second pass until then (a drawing marks its
    // frame and then its Z pages: the last few marks are remembered).
    if (count > 512) count = 512;
    bool marked = false;
    for (const Mark& m : marked_) marked |= m.first == first && m.count == count && m.clock == clock_;
    if (!marked) {
        for (uint32_t i = 0; i < count; ++i) pageClock_[(first + i) & 511] = clock_;
        marked_[nextMark_] = {first, count, clock_};
        nextMark_ = (nextMark_ + 1) % kMarks;
    }
    if (last_ && last_->meets(first, count)) {
        last_ = nullptr;
        lastSerial_ = 0;
    }
    if (prev_ && prev_->meets(first, count)) {
        prev_ = nullptr;
        prevSerial_ = 0;
    }
}

bool TexCache::Entry::meets(uint32_t from, uint32_t n) const {
    return ((first - from) & 511) < n || ((from - first) & 511) < count;
}

bool TexCache::answersDespite(const DrawState& st, const uint32_t first[2], const uint32_t count[2]) const {
    if (!raster::g_fast || !st.serial || (st.serial != lastSerial_ && st.serial != prevSerial_)) return false;
    const Entry* e = st.serial == lastSerial_ ? last_ : prev_;
    for (int i = 0; i < 2; ++i)
        if (e && count[i] && e->meets(first[i], count[i] > 512 ? 512 : count[i])) return false;
    return true;
}

void TexCache::dropAll() {
    for (Entry& e : entry_) e.valid = false, e.next = -1;
    for (int& b : bucket_) b = -1;
    last_ = prev_ = nullptr;
    lastSerial_ = prevSerial_ = 0;
}

void TexCache::releaseAll() {
    dropAll();
    for (Entry& e : entry_) freeEntry(e);
    allocated_ = 0;
}

namespace {
// Whether every wrapped coordinate stays inside 0 .. size - 1 (region modes can reach past the texture,
// into memory around it: those are sampled in place).
bool inside(int mode, uint32_t size, uint32_t mn, uint32_t mx) {
    switch (mode) {
    case 2: return mn < size && mx < size;
    case 3: return (mn | mx) < size;
    default: return true;
    }
}
} // namespace

const uint32_t* TexCache::foundBefore() {
    std::swap(last_, prev_);
    std::swap(lastSerial_, prevSerial_);
    std::swap(lastResult_, prevResult_);
    if (last_) last_->lastUse = ++use_;
    return lastResult_;
}

const uint32_t* TexCache::findAfresh(const DrawState& st) {
    // The last answer becomes the one before (the search below may take last_ for another entry).
    prev_ = last_;
    prevSerial_ = lastSerial_;
    prevResult_ = lastResult_;
    lastSerial_ = 0;
    const uint32_t* found = search(st);
    if (raster::g_fast && (!found || found == (last_ ? last_->texels : nullptr))) {
        lastSerial_ = st.serial;
        lastResult_ = found;
    }
    return found;
}

const uint32_t* TexCache::search(const DrawState& st) {
    if ((1u << (st.tw + st.th)) > kMaxTexels || !st.texLayout) return nullptr;
    if (!inside(st.wms, 1u << st.tw, st.minu, st.maxu) || !inside(st.wmt, 1u << st.th, st.minv, st.maxv))
        return nullptr;
    uint64_t key0 = st.tbp | uint64_t(st.tbw) << 14 | uint64_t(st.tpsm) << 20 | uint64_t(st.tw) << 26 |
                    uint64_t(st.th) << 30 | uint64_t(st.ta0) << 34 | uint64_t(st.ta1) << 42 |
                    uint64_t(st.aem) << 50;
    uint64_t key1 = isIndexed(st.tpsm) ? st.paletteHash : 0;
    if (raster::g_fast && last_ && last_->valid && last_->key0 == key0 && last_->key1 == key1) {
        last_->lastUse = ++use_;
        return last_->texels;
    }
    Entry* hit = nullptr;
    const int b = bucketOf(key0, key1);
    for (int i = bucket_[b]; i >= 0 && !hit; i = entry_[i].next)
        if (entry_[i].valid && entry_[i].key0 == key0 && entry_[i].key1 == key1) hit = &entry_[i];
    if (hit) {
        bool fresh = true;
        for (uint32_t i = 0; i < hit->count && fresh; ++i)
            fresh = pageClock_[(hit->first + i) & 511] < hit->clock;
        if (!fresh && raster::g_fast) {
            fresh = hit->unchanged(st.mem);
            hit->changed = fresh ? 0 : hit->changed + 1;
            if (fresh) hit->clock = ++clock_;
        }
        if (fresh) {
            hit->lastUse = ++use_;
            last_ = hit;
            return hit->texels;
        }
    }
    Entry* made = hit ? hit : makeRoom(1u << (st.tw + st.th));
    if (!made) return nullptr;
    Entry& e = *made;
    if (!hit) {
        e.next = bucket_[b];
        bucket_[b] = int(&e - entry_);
    }
    decodeTexture(st, e.texels);
    e.nruns = 0;
    if (!hit) e.changed = 0;
    if (raster::g_fast && (e.changed < 2 || e.changed % 16 == 0)) keepBytes(e, st);
    e.key0 = key0;
    e.key1 = key1;
    uint32_t H = 1u << st.th;
    pageSpan(*st.texLayout, st.tbp, st.tbw, 0, H - 1, e.first, e.count);
    e.clock = ++clock_;
    e.lastUse = ++use_;
    e.valid = true;
    last_ = &e;
    return e.texels;
}

int TexCache::bucketOf(uint64_t key0, uint64_t key1) {
    return int(((key0 ^ key1) * 0x9E3779B97F4A7C15ull) >> 55); // 9 bits: kBuckets
}

void TexCache::unlink(Entry& e) {
    if (!e.valid) return;
    e.valid = false;
    int* at = &bucket_[bucketOf(e.key0, e.key1)];
    while (*at >= 0 && &entry_[*at] != &e) at = &entry_[*at].next;
    if (*at >= 0) *at = e.next;
    e.next = -1;
    if (last_ == &e) {
        last_ = nullptr;
        lastSerial_ = 0;
    }
    if (prev_ == &e) {
        prev_ = nullptr;
        prevSerial_ = 0;
    }
}

TexCache::Entry* TexCache::makeRoom(uint32_t n) {
    // The least recently used entry, an unused one before any; holding texels, besides a given one.
    const auto leastUsed = [&](const Entry* besides) {
        Entry* v = nullptr;
        for (Entry& e : entry_)
            if (&e != besides && (!besides || e.capacity) &&
                (!v || (v->valid && (!e.valid || e.lastUse < v->lastUse))))
                v = &e;
        return v;
    };
    Entry& e = *leastUsed(nullptr);
    unlink(e);
    if (e.capacity >= n) return &e;
    allocated_ -= e.capacity;
    freeEntry(e);
    while (allocated_ + n > kBudget) {
        Entry& old = *leastUsed(&e);
        unlink(old);
        allocated_ -= old.capacity;
        freeEntry(old);
    }
    e.texels = static_cast<uint32_t*>(std::malloc(size_t(n) * sizeof(uint32_t)));
    if (!e.texels) return nullptr;
    e.capacity = n;
    allocated_ += n;
    return &e;
}

} // namespace gs
