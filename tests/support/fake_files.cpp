/*
 * Swaps the base runtime's stdio hook table for functions working on in-memory files for as long
 * as a FakeFiles lives. The hooks are plain functions with no context argument, so they reach the
 * live instance through the static current pointer. Opening for reading copies a disc entry into a
 * heap File, handed out as an opaque X_FILE handle that close deletes. Written text goes straight
 * into the instance's map instead.
 */
#include "tests/support/fake_files.h"

#include <algorithm>
#include <cstring>

FakeFiles* FakeFiles::current = nullptr;

namespace {
using File = FakeFiles::File;
File* F(X_FILE* f) { return reinterpret_cast<File*>(f); }

X_FILE* open(const char* name, const char* mode) {
    FakeFiles& ff = *FakeFiles::current;
    ++ff.opens;
    File* f = nullptr;
    if (std::strchr(mode, 'w')) {
        f = new File{name, "", 0, 0};
    } else {
        auto it = ff.disc.find(name);
        if (it == ff.disc.end()) return nullptr;
        f = new File{name, it->second, 0, 0};
        auto s = ff.shortReads.find(name);
        if (s != ff.shortReads.end()) f->shortBy = s->second;
    }
    ++ff.openFiles;
    return reinterpret_cast<X_FILE*>(f);
}
void close(X_FILE* f) {
    FakeFiles& ff = *FakeFiles::current;
    ++ff.closes;
    --ff.openFiles;
    delete F(f);
}
s32 read(void* b, s32 size, s32 count, X_FILE* f) {
    ++FakeFiles::current->reads;
    File* file = F(f);
    // With size 4, count 10 and shortBy 6, 34 bytes are wanted; if that many remain, pos moves by
    // 34 but the result is 8 whole items.
    long want = static_cast<long>(size) * count - file->shortBy;
    long n = std::max(0L, std::min(want, static_cast<long>(file->data.size()) - file->pos));
    std::memcpy(b, file->data.data() + file->pos, n);
    file->pos += n;
    return static_cast<s32>(n / size);
}
s32 write(const void* b, s32 size, s32 count, X_FILE* f) {
    FakeFiles& ff = *FakeFiles::current;
    ++ff.writes;
    // Keyed by name, so the text outlives the handle.
    ff.written[F(f)->name].append(static_cast<const char*>(b), static_cast<size_t>(size) * count);
    return count;
}
s32 seek(X_FILE* f, s32 offset, s32 whence) {
    File* file = F(f);
    long base = whence == 0 ? 0 : whence == 1 ? file->pos : static_cast<long>(file->data.size());
    file->pos = base + offset;
    return 0;
}
s32 tell(X_FILE* f) { return static_cast<s32>(F(f)->pos); }
s32 eof(X_FILE* f) { return F(f)->pos >= static_cast<long>(F(f)->data.size()); }
void print(const char* text) { FakeFiles::current->printed += text; }
} // namespace

FakeFiles::FakeFiles() {
    x_InitSTDIO();
    saved_ = x_StdioHooks;
    current = this;
    x_StdioHooks = {open, close, read, write, seek, tell, eof, print, saved_.FnPrintAt};
}

FakeFiles::~FakeFiles() {
    x_StdioHooks = saved_;
    current = nullptr;
}
