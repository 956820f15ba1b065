// The sample-disc builder. Each writer is a step in its own source file, registered with MKDISC_STEP;
// steps run in ascending order (then by name) and write files below the disc folder.
//
// Disc paths are written with '/' and the case the game uses; the disc layer matches names
// case-insensitively, so "COMMON/rq02dat.bin" answers "\COMMON\RQ02DAT.BIN;1".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdisc {

using Bytes = std::vector<uint8_t>;

struct Context {
    std::filesystem::path out;    // the disc folder
    std::filesystem::path source; // tools/mkdisc (small source files under data/)
    std::string fontPath;         // a free TrueType font (DejaVu Sans from Debian)

    // Writes a file below the disc folder, creating folders; stops the build with a message on failure.
    void write(const std::string& discPath, const Bytes& data) const;
    void write(const std::string& discPath, const std::string& text) const;
};

using StepFn = void (*)(Context&);
struct Step {
    Step(const char* name, int order, StepFn fn);
};

// Little-endian writers for building records.
struct Writer {
    Bytes bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v);
    void raw(const void* p, size_t n);
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void align(size_t a) {
        while (bytes.size() % a) u8(0);
    }
    size_t size() const { return bytes.size(); }
    void put32(size_t at, uint32_t v);
};

[[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace mkdisc

#define MKDISC_CAT2(a, b) a##b
#define MKDISC_CAT(a, b) MKDISC_CAT2(a, b)
#define MKDISC_STEP(name, order, fn) static ::mkdisc::Step MKDISC_CAT(mkdiscStep_, __LINE__)(name, order, fn)
