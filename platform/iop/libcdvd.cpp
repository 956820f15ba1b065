/*
 * Presents a host folder as a read-only disc of numbered sectors. A scan walks the folder into one
 * table sorted by key and gives each file a run of sectors; name searches use the key order, and
 * reads use the sector order, which is the same. All state sits in one static Disc, and the calls
 * that find it unscanned scan it first. A read only records its request and schedules an event;
 * the bytes are copied when that event runs in the pump, and a blocking sync pumps until then.
 */
#include "platform/iop/libcdvd.h"
#include "platform/iop/libcdvd_control.h"

#include "platform/ee/ee_pump.h"
#include "platform/common/host_alloc.h"
#include "platform/iop/folders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 64-bit on purpose: sector numbers are multiplied by this, and sector 2097152 already starts at
// byte 4 GiB, which would wrap to 0 in 32 bits.
constexpr uint64_t kSectorBytes = 2048;
constexpr uint32_t kFirstFileSector = 16; // after the system area
// Bounds the recursion of scanFolder, which holds two descriptors open at each level. The root is
// depth 0, so folders up to 32 levels below it are read.
constexpr int kMaxFolderDepth = 32;
// Far quicker than the console's drive, so loading on the host is not slowed down, but never instant:
// the data still arrives in the pump, as it does from the IOP.
constexpr uint64_t kReadLatencyCycles = 20000;
// One sector takes 20000 + 1500 = 21500 cycles, 16 sectors take 44000.
constexpr uint64_t kCyclesPerSector = 1500;

struct DiscFile {
    host::string key;      // disc path, upper case, "/" between components: "FRONTEND/FE_GAME.EXP"
    host::string hostPath; // where its bytes are
    uint32_t lsn = 0;
    uint32_t size = 0;
    dev_t dev = 0; // identity seen at scan time: a read opens exactly this file or fails
    ino_t ino = 0;
    time_t mtime = 0;
};

// There is room for one read only. lsn, sectors and dest describe the read in flight and are used
// by completeRead; status keeps the outcome of the last one.
struct Disc {
    bool scanned = false;
    bool present = false;
    host::string root;
    host::vector<DiscFile> files; // sorted by key, so lsn rises along the table

    // True from sceCdRead until completeRead or a new scan. eventId names a pending event only
    // while this is set.
    bool busy = false;
    uint32_t eventId = 0;
    int status = 0;
    uint32_t lsn = 0;
    uint32_t sectors = 0;
    uint8_t* dest = nullptr;
    iop::CdReadStats stats{};
};

// The object keeps one address for the whole run, which lets sceCdRead hand it to the event as its
// context.
Disc& disc() {
    static Disc d;
    return d;
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are. Table keys and
// looked-up names must both pass through here, or they would not compare equal.
void toUpper(host::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The slash after the prefix matters: with the root "/data/disc", the path "/data/disc2/a" shares
// the prefix but has '2' there and is refused.
bool insideRoot(const char* real, const host::string& rootReal) {
    size_t n = rootReal.size();
    return std::strncmp(real, rootReal.c_str(), n) == 0 && real[n] == '/';
}

void scanFolder(Disc& d, int dirFd, const host::string& rel, const host::string& rootReal, int depth) {
    if (depth > kMaxFolderDepth) return;
    // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over. dirFd
    // stays the caller's and is still needed for fstatat and openat below.
    int fd = dup(dirFd);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
        struct stat st;
        // Looks at the entry itself, so a link to a folder is seen as a link and not entered.
        if (fstatat(dirFd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        host::string relName = rel;
        if (!relName.empty()) relName += '/';
        relName += n;
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dirFd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                scanFolder(d, sub, relName, rootReal, depth + 1);
                close(sub);
            }
            continue;
        }
        host::string hostPath = rootReal;
        hostPath += '/';
        hostPath += relName;
        if (S_ISLNK(st.st_mode)) {
            char* real = realpath(hostPath.c_str(), nullptr);
            // stat overwrites st with the target's data, so the size, identity and time stored
            // below are the target's. The key keeps the link's name, while hostPath becomes the
            // resolved path, because readFileBytes refuses to open a link.
            bool ok = real && insideRoot(real, rootReal) && stat(real, &st) == 0 && S_ISREG(st.st_mode);
            if (ok) hostPath = real;
            std::free(real);
            if (!ok) continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        // Sizes are kept in 32 bits; a file of exactly 4 GiB would otherwise be stored as 0 bytes.
        if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
            std::printf("libcdvd: %s is too large for the disc, left out\n", relName.c_str());
            continue;
        }
        DiscFile f;
        f.key = relName;
        toUpper(f.key);
        f.hostPath = hostPath;
        f.size = static_cast<uint32_t>(st.st_size);
        f.dev = st.st_dev;
        f.ino = st.st_ino;
        f.mtime = st.st_mtime;
        d.files.push_back(std::move(f));
    }
    closedir(dir);
}

void scan(Disc& d) {
    // The pending event must go before the table is cleared, or it would later read by the new
    // layout into the old request's buffer.
    if (d.busy) ee::cancel(d.eventId);
    d.busy = false;
    d.status = 0;
    d.stats = {};
    d.files.clear();
    d.present = false;
    // Set even when the folder cannot be opened below, so ready() does not try again on each call;
    // only sceCdInit looks anew.
    d.scanned = true;
    d.root = iop::discFolder();

    char* real = realpath(d.root.c_str(), nullptr);
    int rootFd = real ? open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (rootFd < 0) {
        std::printf("libcdvd: no disc: cannot open the folder '%s'\n", d.root.c_str());
        std::free(real);
        return;
    }
    host::string rootReal = real;
    std::free(real);
    d.present = true;
    scanFolder(d, rootFd, host::string(), rootReal, 0);
    close(rootFd);

    // readdir gives no fixed order. Comparing hostPath for equal keys makes the surviving file the
    // same on each scan, and sorting puts equal keys side by side, as std::unique needs.
    std::sort(d.files.begin(), d.files.end(), [](const DiscFile& a, const DiscFile& b) {
        return a.key != b.key ? a.key < b.key : a.hostPath < b.hostPath;
    });
    // Names differing only in case are one name on the disc: the first in byte order stays.
    auto same = [](const DiscFile& a, const DiscFile& b) {
        if (a.key != b.key) return false;
        std::printf("libcdvd: %s hides %s (names differ only in case)\n", a.hostPath.c_str(),
                    b.hostPath.c_str());
        return true;
    };
    d.files.erase(std::unique(d.files.begin(), d.files.end(), same), d.files.end());

    uint64_t next = kFirstFileSector;
    for (size_t i = 0; i < d.files.size(); ++i) {
        // Rounds up: 2048 bytes take 1 sector, 2049 take 2. An empty file still takes 1, so no two
        // files share an lsn.
        uint64_t sectors = std::max<uint64_t>(1, (d.files[i].size + kSectorBytes - 1) / kSectorBytes);
        if (next + sectors > UINT32_MAX) {
            std::printf("libcdvd: the disc is full at %s; it and the files after it are left out\n",
                        d.files[i].key.c_str());
            d.files.resize(i);
            break;
        }
        d.files[i].lsn = static_cast<uint32_t>(next);
        next += sectors;
    }
}

Disc& ready() {
    Disc& d = disc();
    if (!d.scanned) scan(d);
    return d;
}

// The table key of a disc name, or false when the name can never be on the disc.
bool discKey(const char* name, host::string& key) {
    key.clear();
    size_t len = std::strlen(name);
    // ";1" (any version number) is the file's version, not part of its name.
    size_t semi = len;
    while (semi > 0 && name[semi - 1] >= '0' && name[semi - 1] <= '9') --semi;
    // Only digits right after a semicolon are cut: "A.B;1" becomes "A.B", while "FILE2" keeps its
    // digit.
    if (semi > 0 && semi < len && name[semi - 1] == ';') len = semi - 1;
    size_t i = 0;
    while (i < len) {
        size_t j = i;
        while (j < len && name[j] != '\\' && name[j] != '/') ++j;
        size_t n = j - i;
        // Refused outright instead of resolved, so "A/../B" is not found even when B exists.
        if (n == 2 && name[i] == '.' && name[i + 1] == '.') return false;
        // Skipping empty and "." components drops leading and doubled separators:
        // "\FRONTEND\\FE_GAME.EXP;1" gives "FRONTEND/FE_GAME.EXP".
        if (n > 0 && !(n == 1 && name[i] == '.')) {
            if (!key.empty()) key += '/';
            key.append(name + i, n);
        }
        i = j + 1;
    }
    toUpper(key);
    return !key.empty();
}

// The result points into d.files, so it holds only until the next scan. A null name gives null.
const DiscFile* findFile(const Disc& d, const char* name) {
    host::string key;
    if (!name || !discKey(name, key)) return nullptr;
    auto it = std::lower_bound(d.files.begin(), d.files.end(), key,
                               [](const DiscFile& f, const host::string& k) { return f.key < k; });
    return it != d.files.end() && it->key == key ? &*it : nullptr;
}

// Reads [from, from + n) of the file's bytes into dest; false when the host file is gone, replaced or short
// (what could not be read is then zeros).
bool readFileBytes(const DiscFile& f, uint64_t from, uint64_t n, uint8_t* dest) {
    int fd = open(f.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::memset(dest, 0, n);
        return false;
    }
    struct stat st;
    // A file replaced under the same name has another inode and is refused; one edited in place
    // keeps its identity and is read as it is now.
    bool ok = fstat(fd, &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino;
    while (ok && n > 0) {
        ssize_t got = pread(fd, dest, n, static_cast<off_t>(from));
        // A result of 0 means the file ends before the size noted at scan time, which counts as a
        // failure.
        if (got <= 0)
            ok = false;
        else {
            dest += got;
            from += static_cast<uint64_t>(got);
            n -= static_cast<uint64_t>(got);
        }
    }
    close(fd);
    // dest and n have moved on with each chunk, so bytes already read stay and only the remainder
    // is zeroed.
    if (!ok) std::memset(dest, 0, n);
    return ok;
}

// Fills `count` sectors from `lsn` with the layout's bytes, zeros where no file lies. Returns 0 or
// SCECdErREAD.
int readSectors(const Disc& d, uint32_t lsn, uint32_t count, uint8_t* dest) {
    uint64_t start = lsn * kSectorBytes;
    uint64_t end = start + count * kSectorBytes;
    uint64_t filled = start; // bytes before this are read or zeroed
    // The first file that may reach into the range: the last one starting at or before its first sector.
    auto it = std::upper_bound(d.files.begin(), d.files.end(), lsn,
                               [](uint32_t s, const DiscFile& f) { return s < f.lsn; });
    // With files at sectors 16 and 20 and a read from 18, upper_bound finds the one at 20;
    // stepping back gives the one at 16, which may reach into the range.
    if (it != d.files.begin()) --it;
    int status = 0;
    for (; it != d.files.end() && it->lsn * kSectorBytes < end; ++it) {
        uint64_t fileStart = it->lsn * kSectorBytes;
        uint64_t a = std::max(start, fileStart);
        uint64_t b = std::min(end, fileStart + it->size);
        // Skips empty files, and a stepped-back file that ends before the range: 3000 bytes at
        // sector 16 do not reach sector 18.
        if (a >= b) continue;
        if (a > filled) std::memset(dest + (filled - start), 0, a - filled);
        // Moves on even when the read fails, since readFileBytes has then zeroed its part. The
        // loop also continues, so later files in the range still arrive.
        filled = std::max(filled, b);
        if (!readFileBytes(*it, a - fileStart, b - a, dest + (a - start))) {
            std::printf("libcdvd: read error in %s (the host file changed since sceCdInit)\n",
                        it->key.c_str());
            status = SCECdErREAD;
        }
    }
    // Zeros the tail: two sectors read at a 3000-byte file's start get bytes 3000 to 4095 from
    // here.
    if (end > filled) std::memset(dest + (filled - start), 0, end - filled);
    return status;
}

// Runs from the pump, so the caller's buffer must stay valid until then.
void completeRead(void* ctx) {
    Disc& d = *static_cast<Disc*>(ctx);
    d.status = readSectors(d, d.lsn, d.sectors, d.dest);
    d.busy = false;
}

} // namespace

int sceCdInit(int) {
    scan(disc());
    return 1;
}

int sceCdMmode(int) { return 1; }

int sceCdDiskReady(int) { return ready().present ? SCECdComplete : SCECdNotReady; }

int sceCdSearchFile(sceCdlFILE* file, const char* name) {
    const DiscFile* f = findFile(ready(), name);
    if (!f || !file) return 0;
    file->lsn = f->lsn;
    file->size = f->size;
    size_t slash = f->key.rfind('/');
    const char* last = f->key.c_str() + (slash == host::string::npos ? 0 : slash + 1);
    // snprintf cuts and still terminates: "FE_GAME.EXP;1" fits, while a 14-character name keeps
    // the semicolon but loses the 1.
    std::snprintf(file->name, sizeof file->name, "%s;1", last);
    std::tm tm{};
    time_t t = f->mtime;
    gmtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    // The year goes low byte first: 2004 is 0x07D4, stored as 0xD4, 0x07.
    const uint8_t date[8] = {0,
                             static_cast<uint8_t>(tm.tm_sec),
                             static_cast<uint8_t>(tm.tm_min),
                             static_cast<uint8_t>(tm.tm_hour),
                             static_cast<uint8_t>(tm.tm_mday),
                             static_cast<uint8_t>(tm.tm_mon + 1),
                             static_cast<uint8_t>(year & 0xFF),
                             static_cast<uint8_t>(year >> 8)};
    std::memcpy(file->date, date, sizeof date);
    return 1;
}

int sceCdRead(uint32_t lsn, uint32_t sectors, void* buf, sceCdRMode*) {
    Disc& d = ready();
    // A refused read changes neither the status nor the statistics.
    if (d.busy || !d.present || !buf) return 0;
    d.busy = true;
    d.status = 0;
    d.lsn = lsn;
    d.sectors = sectors;
    d.dest = static_cast<uint8_t*>(buf);
    d.stats.reads++;
    d.stats.sectors += sectors;
    d.stats.lastLsn = lsn;
    d.stats.lastSectors = sectors;
    d.eventId = ee::scheduleIn(kReadLatencyCycles + kCyclesPerSector * sectors, completeRead, &d);
    return 1;
}

int sceCdSync(int mode) {
    Disc& d = ready();
    // Polling does not pump, so a caller that loops on it must run the pump itself or busy never
    // drops.
    if (mode != 0) return d.busy ? 1 : d.status;
    while (d.busy) ee::pump();
    return d.status;
}

int sceCdGetDiskType() { return ready().present ? SCECdPS2DVD : SCECdNODISC; }

namespace iop {
CdReadStats cdReadStats() { return ready().stats; }
} // namespace iop
