// Long mutation runs of the readers that need no engine start-up: geometry preparation, the quaternion-frame
// animation formats, stored images, pad scripts, collision hulls and packed files. One benchmark iteration is
// KV_MUTATIONS damaged copies (default 20000; 200 in the suite's smoke run); the figure is copies per second,
// and each run prints its counts as the mutation tests do. The tests run a few thousand copies per reader;
// for minutes of copies, run e.g. KV_MUTATIONS=2000000 taskset -c 2 build/bench_mutation.
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/rqTexture.h"
#include "anim_writer.h"
#include "base/x_math.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "geometry_writer.h"
#include "hull_writer.h"
#include "packed_writer.h"
#include "hal/geometry.h"
#include "platform/host/pad_script.h"
#include "tests/support/mutation.h"
#include "util/animation/anim.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// KV_MUTATIONS wins over the smoke setting whenever it is present; KV_BENCH_SMOKE only lowers the
// count when no number was asked for.
u32 copies() {
    if (std::getenv("KV_MUTATIONS")) return kvtest::mutationCount(20000);
    return std::getenv("KV_BENCH_SMOKE") ? 200 : 20000;
}

// Every benchmark here calls this first, because a filter may pick any one of them to run alone.
// The flag makes the later calls, including those for further arguments of the same benchmark, do
// nothing.
void start() {
    static bool done = false;
    if (done) return;
    done = true;
    x_InitMATH();
    x_MemoryInit();
    x_InitSTDIO();
}

// Shared driver: hands the mutator and the reader callback to runMutations and turns its
// statistics into counters. Each iteration replaces st, so refused and silent describe the last
// one, while the rate multiplies its inputs by the iterations.
void run(benchmark::State& state, const char* name, const kvtest::Mutator& m, const kvtest::Reader& read) {
    kvtest::MutationStats st;
    for (auto _ : state) st = kvtest::runMutations(name, m, copies(), read);
    state.counters["copies/s"] =
        benchmark::Counter(static_cast<double>(st.inputs) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["refused"] = st.refused;
    state.counters["silent"] = st.silent;
}

// Argument 0 takes the plain cube and 1 the jointed figure.
void BM_Geometry(benchmark::State& state) {
    start();
    const uint32_t faces[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    const mkdisc::Bytes image = state.range(0) ? mkdisc::writeGeometryImage(mkdisc::makeJointedFigure(false))
                                               : mkdisc::writeGeometryImage(mkdisc::makeCube(1, faces));
    run(state, state.range(0) ? "geometry (skinned)" : "geometry (plain)",
        kvtest::Mutator(image, 101, {{8, 4}, {12, 4}, {24, 4}, {28, 4}, {160, 4}, {176, 4}}),
        [](u8* p, u32 size) {
            // Only an image that was accepted is asked for its skeleton, since that call works on
            // prepared geometry.
            const bool took = kvEngineInitGeo(p, size) == 1;
            _geo_skeleton s{};
            if (took) kvEngineGetSkeleton(p, &s);
            return took;
        });
}
// One iteration is already a full run of thousands of copies, so the count is fixed at 1 instead
// of being left to the library's timing.
BENCHMARK(BM_Geometry)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument 1 writes the motion with writeQtnAnimation and 2 with writeFixedQtnAnimation.
void BM_Animation(benchmark::State& state) {
    start();
    const auto motion = mkdisc::makeSwingMotion(4, 30);
    const mkdisc::Bytes file =
        state.range(0) == 1 ? mkdisc::writeQtnAnimation(motion) : mkdisc::writeFixedQtnAnimation(motion);
    std::vector<_bone> bones(4);
    // The skeleton points into the vector's storage, so bones must neither be resized nor go out
    // of scope before the run ends.
    _skeleton skel{4, bones.data()};
    // One pose array serves all the copies and is freed after the run; the callback reaches it by
    // reference.
    _angle_array* pose = kvAnimAllocAngleArray(&skel);
    run(state, state.range(0) == 1 ? "animation (version 1)" : "animation (version 2)",
        kvtest::Mutator(file, 102, {{4, 4}}), [&](u8* p, u32 size) {
            kvAnimForgetReports(p);
            for (f32 t : {-1.0f, 0.2f, 0.49f, 9.0f})
                kvAnimGetAngle(pose, reinterpret_cast<_animation*>(p), size, &skel, t, 0);
            // The result is true for every copy that gets through the four samples, as nothing
            // kvAnimGetAngle returns is looked at here. The times include one before the start,
            // -1.
            return true;
        });
    kvAnimFreeAngleArray(pose);
}
BENCHMARK(BM_Animation)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The argument is the bit depth of the checker bitmap: 4, 8 or 32.
void BM_StoredImage(benchmark::State& state) {
    start();
    const mkdisc::Bytes file = mkdisc::writeFsBitmap(
        mkdisc::makeCheckerBitmap(16, 0x80FF0000u, 0x800000FFu, static_cast<uint16_t>(state.range(0))));
    run(state, "bitmap (_FS_BITMAP)", kvtest::Mutator(file, 103, {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {48, 4}}),
        [](u8* p, u32 size) {
            // The texture lives for one copy only. It is sampled along the diagonal before the
            // width is read, so even a copy that ends up with width 0, which counts as not taken,
            // has been through getPixelColor.
            CTexture t(reinterpret_cast<_FS_BITMAP*>(p), size);
            for (f32 u : {0.0f, 0.5f, 0.99f}) t.getPixelColor(u, u);
            return t.fsBitmap.width != 0;
        });
}
BENCHMARK(BM_StoredImage)->Arg(4)->Arg(8)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond);

// The script is plain text without fixed field positions, so the mutator gets no field list. The
// parser is given the size along with the pointer, and a reason for refusal goes to stderr.
void BM_PadScript(benchmark::State& state) {
    start();
    const std::string text = "10 0 cross circle=40\n10 1 insert start lx=0 ry=255\n12 0 none\n20 1 remove\n";
    run(state, "pad script", kvtest::Mutator(kvtest::Bytes(text.begin(), text.end()), 104),
        [](u8* p, u32 size) {
            host::PadScript s;
            host::string message;
            const bool ok = host::parsePadScript(reinterpret_cast<const char*>(p), size, s, message);
            if (!ok && !message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
            return ok;
        });
}
BENCHMARK(BM_PadScript)->Iterations(1)->Unit(benchmark::kMillisecond);

// The sample holds two boxes, so damage can fall on the count as well as on either hull.
// Constructing the object is the whole test.
void BM_Hull(benchmark::State& state) {
    start();
    const mkdisc::Bytes hull =
        mkdisc::writeHull({mkdisc::boxHull(10, 10, 10), mkdisc::boxHull(5, 5, 5, 0, -50, 0)});
    run(state, "hull", kvtest::Mutator(hull, 105, {{0, 4}, {16, 4}, {20, 4}, {176, 4}, {180, 4}}),
        [](u8* p, u32 size) {
            CHavokCollide h(reinterpret_cast<u32*>(p), size);
            return true; // a hull keeps what fits, none at all for a count of 0
        });
}
BENCHMARK(BM_Hull)->Iterations(1)->Unit(benchmark::kMillisecond);

// The sample mixes sizes of 40, 3, 100 and 17 bytes, a repeated entry and two labels, 2 and 3.
void BM_PackedFile(benchmark::State& state) {
    start();
    mkdisc::PackedFile pf;
    pf.add(mkdisc::Bytes(40, 1));
    pf.beginLabel(2);
    pf.add(mkdisc::Bytes(3, 2));
    pf.addSameAsPrevious();
    pf.beginLabel(3);
    pf.add(mkdisc::Bytes(100, 3));
    pf.add(mkdisc::Bytes(17, 4));
    std::vector<kvtest::Field> fields = {{0, 4}};
    // Eleven more fields follow the first, their leading numbers running from 4 to 44 in steps of
    // 4.
    for (u32 i = 0; i < 6 + 5; ++i) fields.push_back({4 + 4 * i, 4});
    // Static, so the callback can use it without a capture and one manager serves every copy.
    static CFileManager fm;
    run(state, "packed file", kvtest::Mutator(pf.bytes(), 106, fields), [](u8* f, u32 size) {
        // The check comes first: a file it turns down is never walked by the calls below.
        if (!fm.checkPackedFile(f, size, "copy")) return false;
        const u32 n = fm.getSubFileCount(f);
        for (u32 i = 0; i < n; ++i) {
            fm.loadSubFile(f, i);
            fm.getSubFileLength(f, i);
        }
        // Labels 0 to 7 go beyond the two the sample begins, so lookups of labels it never began
        // are tried too. The count is read once for each label.
        for (u32 l = 0; l < 8; ++l)
            for (u32 k = 0, c = fm.getSubfileCountForLabel(f, l); k < c; ++k) fm.loadSubFileLabel(f, l, k);
        return true;
    });
}
BENCHMARK(BM_PackedFile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
