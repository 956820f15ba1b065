// The builder's shared helpers (file writes, record writers, failure), apart from its main so that tests
// can link the writers.
#include "mkdisc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace mkdisc {

// The exit status 1 tells the calling build that the step failed. Since std::exit does not unwind
// the stack, destructors of local objects in the callers do not run.
void fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::fputs("mkdisc: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
    std::exit(1);
}

void Context::write(const std::string& discPath, const Bytes& data) const {
    std::filesystem::path p = out / discPath;
    std::error_code ec;
    // The error code is not read here, because a folder that could not be made shows up as a
    // failed open just below.
    std::filesystem::create_directories(p.parent_path(), ec);
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) fail("cannot write %s", p.c_str());
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!f) fail("cannot write %s", p.c_str());
    }
    // The stream's scope has closed the temporary file by now. Until this rename, any earlier file
    // at the path is left as it was.
    std::filesystem::rename(tmp, p, ec);
    if (ec) fail("cannot write %s: %s", p.c_str(), ec.message().c_str());
}

void Context::write(const std::string& discPath, const std::string& text) const {
    write(discPath, Bytes(text.begin(), text.end()));
}

void Writer::f32(float v) {
    uint32_t u;
    // Copies the bit pattern rather than converting the value, so 1.0f becomes 0x3F800000.
    std::memcpy(&u, &v, 4);
    u32(u);
}
void Writer::raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
}
void Writer::put32(size_t at, uint32_t v) {
    // Patches a field that must already be in the buffer; at() throws if any of the four bytes
    // lies past the end.
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace mkdisc
