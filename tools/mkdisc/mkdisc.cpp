/*
 * Builds the disc directory by running a list of registered steps. Constructing a Step adds its
 * name, order and function to one shared list, which main sorts and runs once the arguments are
 * read and the output directory exists. All steps receive the same Context, so changes one makes
 * to it are seen by those after it.
 */
#include "mkdisc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>

namespace mkdisc {
namespace {
struct Entry {
    const char* name;
    int order;
    StepFn fn;
};
// A function-local static is created on first use, so a Step constructed during static
// initialisation finds the list ready whichever source file is initialised first.
std::vector<Entry>& steps() {
    static std::vector<Entry> v;
    return v;
}
} // namespace

Step::Step(const char* name, int order, StepFn fn) { steps().push_back({name, order, fn}); }

} // namespace mkdisc

int main(int argc, char** argv) {
    mkdisc::Context ctx;
    ctx.source = MKDISC_SOURCE_DIR;
    ctx.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            ctx.out = argv[++i];
        else if (!std::strcmp(argv[i], "--font") && i + 1 < argc)
            ctx.fontPath = argv[++i];
        else
            mkdisc::fail("usage: mkdisc --out DIR [--font FILE.ttf]");
    }
    if (ctx.out.empty()) mkdisc::fail("usage: mkdisc --out DIR [--font FILE.ttf]");
    std::error_code ec;
    std::filesystem::create_directories(ctx.out, ec);
    if (ec) mkdisc::fail("cannot create %s: %s", ctx.out.c_str(), ec.message().c_str());
    auto& st = mkdisc::steps();
    // Equal orders fall back to the name, so the sequence does not depend on registration order:
    // (10, "b"), (10, "a"), (5, "z") runs as z, a, b.
    std::sort(st.begin(), st.end(), [](const auto& a, const auto& b) {
        return a.order != b.order ? a.order < b.order : std::strcmp(a.name, b.name) < 0;
    });
    // A writer refuses content it cannot write by throwing (the tests catch it); here that stops the build
    // with the step's name and the reason, never through std::terminate.
    for (auto& s : st) {
        try {
            s.fn(ctx);
        } catch (const std::exception& e) { mkdisc::fail("step %s: %s", s.name, e.what()); } catch (...) {
            mkdisc::fail("step %s: stopped by an unknown error", s.name);
        }
    }
    std::printf("mkdisc: %zu steps, disc in %s\n", st.size(), ctx.out.c_str());
    return 0;
}
