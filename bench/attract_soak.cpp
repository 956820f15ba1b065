// Soak: the game's entry in a child process, headless on the virtual clock, nobody at the pad once the
// language is accepted, so that the attract mode runs demo race after demo race (30 idle seconds on the
// start screen, then 90 seconds of a race of the rotation). Before every front end (the boot's and one after
// each race) the child reports the base heap's used bytes, its largest free block, the host's live
// allocations (counted here: malloc and its kin are wrapped), the bytes the host allocator holds (mallinfo2:
// live, cached and free) and the process's resident memory; the program prints them race by race, with the
// arena's resident part. From the first race on, the heap's figures may not change and neither the host's
// live bytes nor the resident memory may keep growing. What the allocator holds beyond the live bytes is
// its fragmentation and caches; the arena's resident part tells pages of the base heap touched for the
// first time from the host's own. The GS stand-in's decoded textures, a cache that rises and falls with
// what was drawn last, are freed before each report, and the allocator's free pages given back. The child
// also keeps a copy of /proc/self/smaps at each report (smaps-N.txt beside the console), so that growth can
// be traced to its mapping.
//
// KV_SOAK_RACES sets the number of races (100 when unset). The suite's smoke run (KV_BENCH_SMOKE set) stops
// once the first demo race rides and checks only the boot's report.
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"
#include "platform/host/connect.h"
#include "platform/host/options.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int SystemMain(int argc, char** argv);

// The host's live allocations: malloc and its kin wrap glibc's own, adding each block's usable size. The
// address sanitizer's build keeps its own allocator: there the figures stay 0.
namespace hostcount {
std::atomic<long> liveBytes{0}, liveBlocks{0};
inline void add(void* p, long sign) {
    if (!p) return;
    liveBytes.fetch_add(sign * static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    liveBlocks.fetch_add(sign, std::memory_order_relaxed);
}
} // namespace hostcount

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    hostcount::add(p, 1);
    return p;
}
void free(void* p) {
    hostcount::add(p, -1);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    hostcount::add(p, 1);
    return p;
}
void* realloc(void* p, size_t n) {
    const long old = p ? static_cast<long>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q) {
        hostcount::liveBytes.fetch_add(static_cast<long>(malloc_usable_size(q)) - old,
                                       std::memory_order_relaxed);
        if (!p) hostcount::liveBlocks.fetch_add(1, std::memory_order_relaxed);
    } else if (p && n == 0) { // freed
        hostcount::liveBytes.fetch_sub(old, std::memory_order_relaxed);
        hostcount::liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    return q;
}
void* memalign(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    hostcount::add(p, 1);
    return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    if (align < sizeof(void*) || (align & (align - 1))) return EINVAL;
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), n); }
}
#endif

namespace {

namespace fs = std::filesystem;

// Fields (50 a second): the boot reaches the start screen by 700; each demo race then takes 1500 idle, about
// 130 loading and 4500 riding. The smoke run's end: the first demo race has ridden a few frames.
constexpr uint64_t kBootFields = 700, kRaceFields = 6300, kSmokeFields = 2400;

struct Report {
    int race; // 0 the boot, then the race just ended
    s32 used, free, largest;
    long hostLive, hostBlocks, hostHeld; // live bytes (usable sizes) and blocks, bytes the allocator holds
    long arenaKiB, residentKiB;          // the arena's resident part, the whole process's
};

long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Resident pages of the base heap's arena, in KiB. Host memory only (global new is the base heap's).
long arenaKiB() {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pages = (ee::arenaSize() + page - 1) / page;
    auto* in = static_cast<unsigned char*>(std::malloc(pages));
    long n = -1;
    if (in && mincore(ee::arenaBase(), ee::arenaSize(), in) == 0) {
        n = 0;
        for (size_t i = 0; i < pages; ++i) n += in[i] & 1;
        n *= page / 1024;
    }
    std::free(in);
    return n;
}

// Copies /proc/self/smaps to the file, with no allocation.
void keepMaps(const char* to) {
    const int from = open("/proc/self/smaps", O_RDONLY), fd = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buf[8192];
    ssize_t n;
    while (from >= 0 && fd >= 0 && (n = read(from, buf, sizeof buf)) > 0)
        if (write(fd, buf, static_cast<size_t>(n)) != n) break;
    if (from >= 0) close(from);
    if (fd >= 0) close(fd);
}

// The child's side: the reports go down a pipe; after the last one it ends.
namespace child {
int out = -1, reports = 0, lastRace = 0;
char folder[4096];
void (*print)(const char*) = nullptr;

void onPrint(const char* text) {
    if (std::strncmp(text, "Before Frontend Used Mem", 24) == 0) {
        // The decoded textures (up to 16 MiB) depend on what was drawn last: let go, so reports compare.
        // The allocator then gives its free pages back, so the resident memory counts what is in use and
        // its fragmentation rather than how much of the textures' freed memory it happened to keep.
        gs::releaseDecodedTextures();
        malloc_trim(0);
        const struct mallinfo2 m = mallinfo2();
        const long held = static_cast<long>(m.arena + m.hblkhd);
        const Report r{reports,
                       x_TotalMemory(),
                       x_TotalMemoryFree(),
                       x_LargestBlockFree(),
                       hostcount::liveBytes.load(),
                       hostcount::liveBlocks.load(),
                       held,
                       arenaKiB(),
                       residentKiB()};
        char maps[sizeof folder + 32];
        std::snprintf(maps, sizeof maps, "%s/smaps-%d.txt", folder, reports);
        keepMaps(maps);
        if (write(out, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
        if (reports++ >= lastRace) {
            std::fflush(nullptr);
            _exit(0);
        }
    }
    if (print) print(text);
}

// The boot sets the print hooks up: put ours in front of them from the next vertical blank on.
void watchPrint(void*, uint64_t) {
    if (x_StdioHooks.FnPrint == onPrint) return;
    print = x_StdioHooks.FnPrint;
    x_StdioHooks.FnPrint = onPrint;
}

[[noreturn]] void run(int fd, int raceCount, const fs::path& dir, uint64_t fields) {
    out = fd;
    lastRace = raceCount;
    std::snprintf(folder, sizeof folder, "%s", dir.c_str());
    const fs::path console = dir / "console.txt", pad = dir / "pad.txt", card = dir / "card";
    fs::create_directories(card);
    // Cross on the language choice (it takes input from field 604); the card is empty, so the title follows.
    std::ofstream(pad) << "620 0 cross\n624 0 none\n";
    const int c = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(c, 1);
    dup2(c, 2);
    host::Options& o = host::options();
    o.disc = host::defaultDiscDir();
    o.memcard = card.string();
    o.padScript = pad.string();
    o.headless = true;
    o.realClock = false;
    host::connectStandIns();
    ee::setFieldLimit(fields);
    ee::addVblankObserver(watchPrint, nullptr);
    char arg0[] = "game";
    char* argv[] = {arg0, nullptr};
    const int rc = SystemMain(1, argv);
    std::fflush(nullptr);
    _exit(rc & 0xFF);
}
} // namespace child

void BM_AttractSoak(benchmark::State& state) {
    const bool smoke = std::getenv("KV_BENCH_SMOKE") != nullptr;
    const char* n = std::getenv("KV_SOAK_RACES");
    const int races = smoke ? 0 : n && std::atoi(n) > 0 ? std::atoi(n) : 100;
    const uint64_t fields = smoke ? kSmokeFields : kBootFields + (races + 1) * kRaceFields;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/attract_soak_XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = tmpl;
    std::vector<Report> reports;
    int exitCode = -1;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            child::run(fds[1], smoke ? 1 << 30 : races, dir, fields); // the smoke run ends on the field limit
        }
        close(fds[1]);
        std::printf("%5s %14s %14s %14s %14s %14s %14s %14s %14s\n", "race", "heap used B", "heap free B",
                    "largest free B", "host live B", "host blocks", "host held B", "arena KiB",
                    "resident KiB");
        Report r;
        while (read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
            reports.push_back(r);
            std::printf("%5d %14d %14d %14d %14ld %14ld %14ld %14ld %14ld\n", r.race, r.used, r.free,
                        r.largest, r.hostLive, r.hostBlocks, r.hostHeld, r.arenaKiB, r.residentKiB);
            std::fflush(stdout);
        }
        close(fds[0]);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    }
    const int got = static_cast<int>(reports.size()) - 1; // races reported after the boot's front end
    std::string fault;
    if (exitCode != 0)
        fault = "the game ended with " + std::to_string(exitCode);
    else if (smoke ? got < 0 : got < races)
        fault = "only " + std::to_string(got < 0 ? 0 : got) + " of " + std::to_string(races) + " races ended";
    for (int i = 2; fault.empty() && i <= got; ++i) {
        const Report &first = reports[1], &r = reports[i];
        if (r.used != first.used || r.free != first.free || r.largest != first.largest)
            fault = "the heap after race " + std::to_string(i) + " differs from after race 1";
    }
    if (got >= 1) {
        // The resident memory and the host's bytes in use settle once every world of the rotation has been
        // loaded (a new world can raise the host containers' and the physics' capacities, and the allocator's
        // high water); a leak keeps them growing, so the second half of the races is compared with the first.
        long firstHalf = 0, secondHalf = 0, hostFirst = 0, hostSecond = 0;
        for (int i = 1; i <= got; ++i) {
            const bool first = i <= (got + 1) / 2;
            long& half = first ? firstHalf : secondHalf;
            long& host = first ? hostFirst : hostSecond;
            half = std::max(half, reports[i].residentKiB);
            host = std::max(host, reports[i].hostLive);
        }
        state.counters["races"] = got;
        state.counters["heap_used_B"] = reports.back().used;
        state.counters["largest_free_B"] = reports.back().largest;
        state.counters["host_live_B"] = static_cast<double>(reports.back().hostLive);
        state.counters["host_growth_B"] = static_cast<double>(reports.back().hostLive - reports[1].hostLive);
        state.counters["resident_KiB"] = static_cast<double>(reports.back().residentKiB);
        state.counters["resident_growth_KiB"] =
            static_cast<double>(reports.back().residentKiB - reports[1].residentKiB);
        if (fault.empty() && got >= 4 && hostSecond > hostFirst)
            fault = "the host's live bytes grew from " + std::to_string(hostFirst) + " to " +
                    std::to_string(hostSecond);
        // Up to 1 % more: the allocator's fragmentation and the first touches of pages of the base heap's
        // arena (a world that reaches deeper into the heap than the earlier ones) move it by some hundred KiB
        // out of about 28 MiB; a leak of a texture or a world's buffers a race passes that within a few
        // races.
        if (fault.empty() && got >= 4 && secondHalf > firstHalf + firstHalf / 100)
            fault = "the resident memory grew from " + std::to_string(firstHalf) + " KiB to " +
                    std::to_string(secondHalf) + " KiB";
    }
    if (!fault.empty()) {
        std::printf("soak: %s; the console is in %s\n", fault.c_str(), (dir / "console.txt").c_str());
        state.SkipWithError(fault.c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_AttractSoak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
