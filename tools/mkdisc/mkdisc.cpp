#include "mkdisc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace mkdisc {
namespace {
struct Entry {
    const char* name;
    int order;
    StepFn fn;
};
std::vector<Entry>& steps() {
    static std::vector<Entry> v;
    return v;
}
} // namespace

Step::Step(const char* name, int order, StepFn fn) { steps().push_back({name, order, fn}); }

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
    std::filesystem::create_directories(p.parent_path(), ec);
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) fail("cannot write %s", p.c_str());
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!f) fail("cannot write %s", p.c_str());
    }
    std::filesystem::rename(tmp, p, ec);
    if (ec) fail("cannot write %s: %s", p.c_str(), ec.message().c_str());
}

void Context::write(const std::string& discPath, const std::string& text) const {
    write(discPath, Bytes(text.begin(), text.end()));
}

void Writer::f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(u);
}
void Writer::raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
}
void Writer::put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace mkdisc

int main(int argc, char** argv) {
    mkdisc::Context ctx;
    ctx.source = MKDISC_SOURCE_DIR;
    ctx.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) ctx.out = argv[++i];
        else if (!std::strcmp(argv[i], "--font") && i + 1 < argc) ctx.fontPath = argv[++i];
        else mkdisc::fail("usage: mkdisc --out DIR [--font FILE.ttf]");
    }
    if (ctx.out.empty()) mkdisc::fail("usage: mkdisc --out DIR [--font FILE.ttf]");
    std::error_code ec;
    std::filesystem::create_directories(ctx.out, ec);
    if (ec) mkdisc::fail("cannot create %s: %s", ctx.out.c_str(), ec.message().c_str());
    auto& st = mkdisc::steps();
    std::sort(st.begin(), st.end(), [](const auto& a, const auto& b) {
        return a.order != b.order ? a.order < b.order : std::strcmp(a.name, b.name) < 0;
    });
    for (auto& s : st) s.fn(ctx);
    std::printf("mkdisc: %zu steps, disc in %s\n", st.size(), ctx.out.c_str());
    return 0;
}
