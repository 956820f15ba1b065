// Mutation testing of file readers: damaged copies of a valid sample, made with a fixed seed, each fed to
// the reader as the game would (loaded into a system heap block of exactly its size, with the heap's red
// zones on, so that under the address sanitizer a read just outside the file is reported).
//
// A reader driver gets the copy and returns whether the reader took it. A refusal must come with a
// console message (x_printf, or the stand-ins' stderr); the run counts both and the tests check that no
// refusal was silent. The number of copies per reader is the test's own unless KV_MUTATIONS is set
// (the long runs of bench_mutation set it high).
#pragma once
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "base/x_types.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvtest {

using Bytes = std::vector<u8>;

// A small deterministic generator (the same copies on every machine and library).
class Rng {
  public:
    explicit Rng(u64 seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    u32 next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<u32>(s_ >> 16);
    }
    u32 below(u32 n) { return n ? next() % n : 0; }

  private:
    u64 s_;
};

// Field offsets where counts and offsets live; the mutator sets them to their extremes more often than
// chance would. Width 2 or 4 bytes, little-endian.
struct Field {
    u32 offset;
    u32 width;
};

class Mutator {
  public:
    Mutator(Bytes sample, u64 seed, std::vector<Field> fields = {})
        : sample_(std::move(sample)), fields_(std::move(fields)), rng_(seed) {}

    // The next damaged copy: one to three damages of the kinds below; what says which (for a failure).
    Bytes next(std::string* what = nullptr) {
        Bytes b = sample_;
        std::string w;
        const u32 n = 1 + rng_.below(3);
        for (u32 i = 0; i < n && !b.empty(); ++i) w += damage(b) + " ";
        if (what) *what = w;
        return b;
    }

  private:
    std::string damage(Bytes& b) {
        const u32 size = static_cast<u32>(b.size());
        const u32 at = rng_.below(size);
        char t[96];
        switch (rng_.below(9)) {
        case 0:
        case 1: {
            const u8 x = static_cast<u8>(1u << rng_.below(8));
            b[at] ^= x;
            std::snprintf(t, sizeof t, "bit %02X flipped at %u;", x, at);
            break;
        }
        case 2:
            b[at] = 0;
            std::snprintf(t, sizeof t, "byte at %u set to 0;", at);
            break;
        case 3:
            b[at] = 0xFF;
            std::snprintf(t, sizeof t, "byte at %u set to 0xFF;", at);
            break;
        case 4: {
            const u32 len = 1 + rng_.below(size - at < 64 ? size - at : 64);
            b.erase(b.begin() + at, b.begin() + at + len);
            std::snprintf(t, sizeof t, "%u bytes cut out at %u;", len, at);
            break;
        }
        case 5: {
            // Cut short: mostly near the end, where a reader's last record lies.
            const u32 keep = rng_.below(2) ? at : size - 1 - rng_.below(size < 32 ? size : 32);
            b.resize(keep);
            std::snprintf(t, sizeof t, "cut to %u bytes;", keep);
            break;
        }
        default: {
            // A count or offset at an extreme: a known field, or any aligned word.
            Field f{at & ~3u, 4};
            if (!fields_.empty() && rng_.below(4)) f = fields_[rng_.below(static_cast<u32>(fields_.size()))];
            if (rng_.below(4) == 0) f.width = 2;
            if (f.offset + f.width > size) {
                b.resize(f.offset < size ? f.offset : size);
                std::snprintf(t, sizeof t, "cut to %u bytes (field);", static_cast<u32>(b.size()));
                break;
            }
            static const u32 kExtremes[] = {0,          1,          2,          0x7F,      0x80,
                                            0xFF,       0x7FFF,     0x8000,     0xFFFF,    0x10000,
                                            0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
            u32 v = kExtremes[rng_.below(sizeof kExtremes / sizeof kExtremes[0])];
            if (rng_.below(4) == 0) v = size + rng_.below(3) - 1; // just around the file's end
            std::memcpy(&b[f.offset], &v, f.width);
            std::snprintf(t, sizeof t, "%u-byte field at %u set to 0x%X;", f.width, f.offset, v);
            break;
        }
        }
        return t;
    }

    Bytes sample_;
    std::vector<Field> fields_;
    Rng rng_;
};

struct MutationStats {
    u32 inputs = 0;
    u32 refused = 0;  // refused with a message
    u32 silent = 0;   // refused without a message (a fault)
    u32 taken = 0;    // taken whole (the damage left a valid file, or one the reader can use)
    u32 messages = 0; // taken, but with a message (damaged parts skipped)
    std::string firstSilent;
};

// Copies per reader: KV_MUTATIONS when set, else the default.
inline u32 mutationCount(u32 fallback) {
    const char* e = std::getenv("KV_MUTATIONS");
    const long n = e ? std::strtol(e, nullptr, 10) : 0;
    return n > 0 ? static_cast<u32>(n) : fallback;
}

// Console output of a run: the system's print hook and the C streams stdout and stderr (the stand-ins'
// messages) go to a temporary file; a message is any growth of it. Sanitizer reports, which are written
// to the file descriptor, still reach the real stderr.
class ConsoleTap {
  public:
    ConsoleTap() {
        std::fflush(stdout);
        std::fflush(stderr);
        file_ = std::tmpfile();
        out_ = stdout;
        err_ = stderr;
        stdout = file_;
        stderr = file_;
        hook_ = x_StdioHooks.FnPrint;
        x_StdioHooks.FnPrint = [](const char* text) { std::fputs(text, stdout); };
        active() = this;
        abortHandler_ = std::signal(SIGABRT, showAndAbort);
        static const bool once = std::atexit(showOnExit) == 0;
        (void)once;
    }
    ~ConsoleTap() {
        std::signal(SIGABRT, abortHandler_);
        active() = nullptr;
        x_StdioHooks.FnPrint = hook_;
        stdout = out_;
        stderr = err_;
        std::fclose(file_);
    }
    ConsoleTap(const ConsoleTap&) = delete;
    ConsoleTap& operator=(const ConsoleTap&) = delete;
    // True when something was printed since the last call.
    bool printed() {
        const long end = std::ftell(file_);
        const bool grew = end != seen_;
        seen_ = end;
        return grew;
    }

  private:
    static ConsoleTap*& active() {
        static ConsoleTap* t = nullptr;
        return t;
    }
    // A reader that stops the program (a fatal check, an assertion) leaves its last words on the real
    // stderr: the tail of what the tap holds.
    static void showTail() {
        ConsoleTap* t = active();
        if (!t) return;
        std::fflush(t->file_);
        const int fd = fileno(t->file_);
        const off_t end = lseek(fd, 0, SEEK_END);
        char buf[2048];
        const off_t from = end > off_t{sizeof buf} ? end - off_t{sizeof buf} : 0;
        const ssize_t n = pread(fd, buf, sizeof buf, from);
        static const char kHead[] = "\n(the mutation run's last console output)\n";
        if (write(2, kHead, sizeof kHead - 1) < 0 || n <= 0) return;
        if (write(2, buf, static_cast<size_t>(n)) < 0) return;
    }
    static void showAndAbort(int) {
        showTail();
        std::signal(SIGABRT, SIG_DFL);
        std::raise(SIGABRT);
    }
    static void showOnExit() { showTail(); }

    void (*abortHandler_)(int) = SIG_DFL;
    std::FILE* file_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    long seen_ = 0;
    void (*hook_)(const char*) = nullptr;
};

// The reader driver: the copy in its heap block and its size; true when the reader took it.
using Reader = std::function<bool(u8* data, u32 size)>;

// Feeds `count` damaged copies of the sample to the reader and prints one line of figures.
inline MutationStats runMutations(const char* name, const Mutator& proto, u32 count, const Reader& read) {
    Mutator m = proto;
    MutationStats st;
    if (!x_MemoryReady()) x_MemoryInit(); // a stand-in's test: no heap yet
    const s32 redZones = x_HeapSetRedZones(1);
    {
        ConsoleTap tap;
        for (u32 i = 0; i < count; ++i) {
            std::string what;
            Bytes b = m.next(&what);
            const u32 size = static_cast<u32>(b.size());
            auto* p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(size), "", 0));
            if (!p) break;
            if (size) std::memcpy(p, b.data(), size);
            const bool took = read(p, size);
            const bool said = tap.printed();
            x_free(p);
            ++st.inputs;
            if (took) {
                ++st.taken;
                if (said) ++st.messages;
            } else if (said) {
                ++st.refused;
            } else if (++st.silent == 1) {
                st.firstSilent = "copy " + std::to_string(i) + ": " + what;
            }
        }
    }
    x_HeapSetRedZones(redZones);
    std::printf("mutation %s: %u inputs, %u refused with a message, %u taken (%u with a message), %u refused "
                "silently\n",
                name, st.inputs, st.refused, st.taken, st.messages, st.silent);
    return st;
}

} // namespace kvtest
