// The memory-card library's card: a host folder. Paths, descriptors, atomic saves and the operations
// that complete the requests.
#include "platform/iop/folders.h"
#include "platform/iop/libmc_control.h"
#include "platform/iop/libmc_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iop::mc::detail {

namespace {

// resolve refuses such names, and listings and space counts skip them, so a save in progress does
// not show on the card.
constexpr const char* kTempPrefix = ".kvtmp."; // never a card name: hidden from the card

// --- host folder ---

bool isTemp(const char* name) { return std::strncmp(name, kTempPrefix, std::strlen(kTempPrefix)) == 0; }

// Removes what is below dir (not dir itself). Symbolic links are removed, never followed.
bool removeBelow(const host::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    // One failure does not stop the work: the rest is still removed and the result is false.
    bool ok = true;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        host::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // The contents go first, since rmdir takes only empty folders.
            ok &= removeBelow(p);
            ok &= rmdir(p.c_str()) == 0;
        } else {
            ok &= unlink(p.c_str()) == 0;
        }
    }
    closedir(d);
    return ok;
}

// Temporary files left by a process killed while it saved.
void removeStrayTemps(const host::string& dir, int depth) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        host::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        // Only regular files are deleted; a folder with such a name is searched like the others.
        // The search goes down to eight levels below the root.
        if (isTemp(e->d_name) && S_ISREG(st.st_mode))
            unlink(p.c_str());
        else if (S_ISDIR(st.st_mode) && depth < 8)
            removeStrayTemps(p, depth + 1);
    }
    closedir(d);
}

// Rounds up, with clusters of 1 KiB: 1 byte takes 1 cluster, 1025 bytes take 2, an empty file
// takes none.
uint32_t clustersOf(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + kClusterBytes - 1) / kClusterBytes);
}

// Walks the host tree on each call and caches nothing, so changes made on the host count at once.
// A folder holding files of 1500 and 100 bytes uses 1 + 2 + 1 = 4 clusters. Symbolic links count
// nothing.
uint32_t usedClusters(const host::string& dir, int depth) {
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    uint32_t used = 0;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || isTemp(e->d_name)) continue;
        host::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            used += 1 + (depth < 8 ? usedClusters(p, depth + 1) : 0);
        else if (S_ISREG(st.st_mode))
            used += clustersOf(static_cast<uint64_t>(st.st_size));
    }
    closedir(d);
    return used;
}

} // namespace

int freeOnCard() {
    Library& m = lib();
    if (m.card.full || !m.card.formatted) return 0;
    // Only what is on the host disk counts; data held in open descriptors is added once a close
    // has saved it.
    uint32_t used = usedClusters(m.root, 0);
    // The host folder can hold more than a card would, so the comparison comes before the
    // subtraction and the result is never negative.
    return used >= static_cast<uint32_t>(kUserClusters) ? 0 : kUserClusters - static_cast<int>(used);
}

void start() {
    Library& m = lib();
    if (m.started) return;
    // Set before the work, so a folder that could not be made is not tried again by the next call.
    m.started = true;
    m.root = host::string(iop::memcardFolder());
    while (m.root.size() > 1 && m.root.back() == '/') m.root.pop_back();
    // Create the folder and its parents.
    for (std::size_t i = 1; i <= m.root.size(); ++i)
        if (i == m.root.size() || m.root[i] == '/') mkdir(m.root.substr(0, i).c_str(), 0755);
    struct stat st;
    // The results of mkdir above are ignored, because it also fails for folders that already
    // exist; this check decides whether the card is usable.
    if (m.root.empty() || stat(m.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "memory card: the folder '%s' cannot be made; slot 1 is empty\n",
                     m.root.c_str());
        m.card.present = false;
        return;
    }
    removeStrayTemps(m.root, 0);
}

namespace {

// --- card paths ---

// Resolves a card name against the current directory into a host path below the root and the card
// path ("/A/B"). False when the name would leave the card or passes a symbolic link.
bool resolve(const char* name, host::string* hostPath, host::string* cardPath) {
    // Works on the text of the name first: with the current directory "/A", the name "../B/./C"
    // gives the parts B and C, hence the card path "/B/C". Whether the entry exists is left to the
    // caller.
    Library& m = lib();
    if (!name || !*name) return false;
    host::vector<host::string> parts;
    auto split = [&](const char* s) -> bool {
        const char* p = s;
        while (*p) {
            const char* q = p;
            while (*q && *q != '/') ++q;
            host::string part(p, static_cast<std::size_t>(q - p));
            if (part == "..") {
                // Nothing is left to step out of, so the name would leave the card.
                if (parts.empty()) return false;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                if (isTemp(part.c_str())) return false;
                parts.push_back(part);
            }
            p = *q ? q + 1 : q;
        }
        return true;
    };
    // The current directory's parts go in first, so that ".." in a relative name can remove them.
    if (name[0] != '/' && !split(m.card.cwd.c_str())) return false;
    if (!split(name)) return false;
    host::string h = m.root, c;
    for (const host::string& part : parts) {
        h += "/";
        h += part;
        c += "/";
        c += part;
        struct stat st;
        // Checks the path after each part, since a link in the middle would lead elsewhere as
        // well. A part that does not exist passes, which lets doOpen and doMkdir create it.
        if (lstat(h.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    }
    if (c.empty()) c = "/";
    if (hostPath) *hostPath = h;
    if (cardPath) *cardPath = c;
    return true;
}

// Expects a path below the root; callers turn away the root itself first, whose parent is not on
// the card.
host::string parentOf(const host::string& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

bool isDir(const host::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// --- files ---

void dropFiles() {
    // Nothing is committed, so unsaved content is lost and the old descriptors become invalid.
    for (File& f : lib().files) f = File{};
}

namespace {

// A descriptor is simply an index into m.files. Null covers numbers out of range as well as slots
// not in use.
File* fileOf(int fd) {
    Library& m = lib();
    if (fd < 0 || fd >= kMaxFiles || !m.files[fd].used) return nullptr;
    return &m.files[fd];
}

bool readWhole(const host::string& p, host::vector<uint8_t>& out) {
    int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    uint8_t buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; it is not an error, so try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    close(fd);
    return true;
}

bool writeAll(int fd, const uint8_t* p, std::size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // write may take only part of the data, which the loop handles; a result of 0 counts as
        // failure, so the loop cannot spin without progress.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Temporary file, flushed, renamed over the file, then the folder flushed: the file is either the old
// one or the new one whatever happens.
bool commit(File& f) {
    Library& m = lib();
    host::string dir = parentOf(f.hostPath);
    host::string base = f.hostPath.substr(dir.size() + 1);
    // In the same folder as the target, because rename replaces a file in one step only within one
    // file system.
    host::string temp = dir + "/" + kTempPrefix + base;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok;
    if (m.card.hostIoError) {
        m.card.hostIoError = false;
        // The injected fault leaves a half-written temporary file, then takes the normal failure
        // path: the temporary is removed and the old file is untouched.
        writeAll(fd, f.data.data(), f.data.size() / 2);
        ok = false;
    } else {
        // The data must reach the disk before the rename; otherwise a crash could leave the new
        // name on incomplete content.
        ok = writeAll(fd, f.data.data(), f.data.size()) && fsync(fd) == 0;
    }
    // close stands first in the condition so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), f.hostPath.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Makes the rename itself durable. A failure here is not reported, as the new file is already
    // in place.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// --- operations, run when a request completes ---

int cardCheck(int port, int slot) {
    // A missing card is reported ahead of a missing format. A result of 0 means the operation may
    // go on.
    Library& m = lib();
    if (port != 0 || slot != 0 || !m.card.present) return kResNoCard;
    if (!m.card.formatted) return kResNoFormat;
    return 0;
}

int doGetInfo(const Request& r) {
    Library& m = lib();
    // cardCheck is not used, because an unformatted card must still fill in its type, free space
    // and format.
    bool here = r.port == 0 && r.slot == 0 && m.card.present;
    if (r.type) *r.type = here ? 2 : 0;
    if (!here) return kResNoCard;
    if (r.free) *r.free = freeOnCard();
    if (r.format) *r.format = m.card.formatted ? 1 : 0;
    // A new card is announced once: the first status gives -1 or -2, later ones 0, even if the
    // card is still unformatted. The format field keeps telling the difference.
    if (m.card.reported) return 0;
    m.card.reported = true;
    return m.card.formatted ? kResNewCard : kResNoFormat;
}

int doOpen(const Request& r) {
    Library& m = lib();
    if (int c = cardCheck(r.port, r.slot)) return c;
    host::string path;
    if (!resolve(r.name.c_str(), &path, nullptr) || path == m.root) return kResNoEntry;
    int fd = 0;
    while (fd < kMaxFiles && m.files[fd].used) ++fd;
    if (fd == kMaxFiles) return kResUpLimitHandle;
    File f;
    int access = r.flags & SCE_RDWR;
    bool create = r.flags & SCE_CREAT;
    // With no access bits the file is readable, and SCE_CREAT alone makes it writable too: flags
    // 0x0200 give both.
    f.readable = (access & SCE_RDONLY) || access == 0;
    f.writable = (access & SCE_WRONLY) || create;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return kResDenied;
        // The clusters the old version takes on disk. doWrite counts them as room, since the save
        // will replace that version.
        f.diskClusters = clustersOf(static_cast<uint64_t>(st.st_size));
        if (f.writable && (create || (r.flags & SCE_TRUNC))) {
            // The file is emptied in memory only; the old one stays on disk until the close. Being
            // dirty from the start, it is saved as empty even if nothing is written.
            f.dirty = true;
        } else if (!readWhole(path, f.data)) {
            return kResDenied;
        }
    } else {
        if (!create) return kResNoEntry;
        if (!isDir(parentOf(path))) return kResNoEntry;
        // Nothing is created on the host yet; the dirty mark makes the close do so.
        f.dirty = true;
    }
    f.used = true;
    f.hostPath = path;
    // The slot is filled last, so each early return above leaves it free.
    m.files[fd] = std::move(f);
    return fd;
}

int doClose(const Request& r) {
    File* f = fileOf(r.fd);
    if (!f) return kResNoEntry;
    int result = 0;
    // After a failed write the content is incomplete, so nothing is committed and the old file
    // stays. The descriptor is released in each case, also when the commit fails.
    if (f->failed)
        result = kResNoEntry;
    else if (f->writable && f->dirty && !commit(*f))
        result = kResNoEntry;
    *f = File{};
    return result;
}

int doSeek(const Request& r) {
    File* f = fileOf(r.fd);
    if (!f) return kResNoEntry;
    // An unknown origin gives -1 and is refused. 64-bit sums keep a large offset from overflowing.
    int64_t base = r.origin == 0   ? 0
                   : r.origin == 1 ? static_cast<int64_t>(f->pos)
                   : r.origin == 2 ? static_cast<int64_t>(f->data.size())
                                   : -1;
    if (base < 0) return kResNoEntry;
    int64_t pos = base + r.offset;
    // A position past the end of the data is allowed, up to the card's capacity: reads there
    // return 0 bytes, and a write fills the gap with zeros.
    if (pos < 0 || pos > static_cast<int64_t>(kUserClusters) * kClusterBytes) return kResNoEntry;
    f->pos = static_cast<std::size_t>(pos);
    return static_cast<int>(pos);
}

int doRead(const Request& r) {
    File* f = fileOf(r.fd);
    if (!f || r.size < 0) return kResNoEntry;
    if (!f->readable) return kResDenied;
    // The position may lie beyond the data after a seek, so the subtraction is made only when it
    // cannot wrap.
    std::size_t n = f->pos < f->data.size()
                        ? std::min<std::size_t>(static_cast<std::size_t>(r.size), f->data.size() - f->pos)
                        : 0;
    if (n) std::memcpy(r.buffer, f->data.data() + f->pos, n);
    f->pos += n;
    return static_cast<int>(n);
}

int doWrite(const Request& r) {
    Library& m = lib();
    File* f = fileOf(r.fd);
    if (!f || r.size < 0) return kResNoEntry;
    if (!f->writable) return kResDenied;
    if (m.card.writeError) {
        m.card.writeError = false;
        // Marks the whole descriptor, not just this write: later writes may succeed, but the close
        // still discards the changes.
        f->failed = true;
        return kResDenied;
    }
    std::size_t end = f->pos + static_cast<std::size_t>(r.size);
    // Overwriting existing bytes needs no space, so it works even on a full card.
    if (end > f->data.size()) {
        // The file's own clusters can be reused, except on a card that is full to the last cluster.
        int64_t room = m.card.full ? 0 : static_cast<int64_t>(freeOnCard()) + f->diskClusters;
        // With 10 clusters free and an old version of 5, room is 15: growing to 15 clusters
        // passes, to 16 fails. The whole file is compared, not just the added part.
        if (clustersOf(end) > room) {
            f->failed = true;
            return kResFull;
        }
        // Zeros also fill any gap a seek left between the old end and the position.
        f->data.resize(end, 0);
    }
    if (r.size) std::memcpy(f->data.data() + f->pos, r.source, static_cast<std::size_t>(r.size));
    f->pos = end;
    f->dirty = true;
    return r.size;
}

int doChdir(const Request& r) {
    Library& m = lib();
    if (int c = cardCheck(r.port, r.slot)) return c;
    host::string path, card;
    if (!resolve(r.name.c_str(), &path, &card)) return kResNoEntry;
    if (!isDir(path)) return kResNoEntry;
    if (r.curDir) {
        // Leaves space for the terminating zero in a buffer of 256 bytes. The copy is made before
        // cwd changes, so the caller gets the previous directory.
        std::size_t n = std::min<std::size_t>(m.card.cwd.size(), 255);
        std::memcpy(r.curDir, m.card.cwd.data(), n);
        r.curDir[n] = 0;
    }
    // Stores the resolved card path, without "." or ".." parts, so it stays valid as the start of
    // later relative names.
    m.card.cwd = card;
    return 0;
}

int doMkdir(const Request& r) {
    Library& m = lib();
    if (int c = cardCheck(r.port, r.slot)) return c;
    host::string path;
    if (!resolve(r.name.c_str(), &path, nullptr) || path == m.root) return kResNoEntry;
    struct stat st;
    // An existing file or folder of that name is refused, and so is a missing parent: folders are
    // made one level at a time.
    if (lstat(path.c_str(), &st) == 0 || !isDir(parentOf(path))) return kResNoEntry;
    if (freeOnCard() < 1) return kResFull;
    return mkdir(path.c_str(), 0755) == 0 ? 0 : kResDenied;
}

int doDelete(const Request& r) {
    Library& m = lib();
    if (int c = cardCheck(r.port, r.slot)) return c;
    host::string path;
    if (!resolve(r.name.c_str(), &path, nullptr) || path == m.root) return kResNoEntry;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return kResNoEntry;
    if (S_ISDIR(st.st_mode)) {
        if (rmdir(path.c_str()) == 0) return 0;
        // The host decides whether the folder is empty; POSIX allows either error code for one
        // that is not.
        return errno == ENOTEMPTY || errno == EEXIST ? kResNotEmpty : kResDenied;
    }
    return unlink(path.c_str()) == 0 ? 0 : kResDenied;
}

int doFormat(const Request& r) {
    Library& m = lib();
    // Not cardCheck, which would turn away the unformatted card this call is meant to format.
    if (r.port != 0 || r.slot != 0 || !m.card.present) return kResNoCard;
    // Before the files are removed, so that a later close cannot write an old file back onto the
    // fresh card.
    dropFiles();
    // On failure some entries may already be gone and the descriptors are closed, but the format
    // state and current directory stay as they were.
    if (!removeBelow(m.root)) return kResDenied;
    m.card.formatted = true;
    m.card.full = false;
    m.card.cwd = "/";
    return 0;
}

void fillDate(sceMcStDateTime& d, time_t t) {
    // Local time, with tm's month from 0 and year from 1900 shifted: month 0 and year 104 become 1
    // and 2004.
    struct tm tm {};
    localtime_r(&t, &tm);
    d.Resv2 = 0;
    d.Sec = static_cast<uint8_t>(tm.tm_sec);
    d.Min = static_cast<uint8_t>(tm.tm_min);
    d.Hour = static_cast<uint8_t>(tm.tm_hour);
    d.Day = static_cast<uint8_t>(tm.tm_mday);
    d.Month = static_cast<uint8_t>(tm.tm_mon + 1);
    d.Year = static_cast<uint16_t>(tm.tm_year + 1900);
}

void fillEntry(sceMcTblGetDir& e, const char* name, const struct stat& st) {
    std::memset(&e, 0, sizeof e);
    // Both dates come from the modification time.
    fillDate(e._Create, st.st_mtime);
    fillDate(e._Modify, st.st_mtime);
    bool dir = S_ISDIR(st.st_mode);
    e.FileSizeByte = dir ? 0 : static_cast<uint32_t>(st.st_size);
    // Both values carry exists, read, write and execute; 0x20 marks the folder, 0x10 and 0x80 the
    // closed file.
    e.AttrFile = dir ? 0x8427 : 0x8097;
    // One byte less than the field, which the memset has zeroed, so a long name is cut to 31
    // characters and still ends in a zero.
    std::strncpy(reinterpret_cast<char*>(e.EntryName), name, sizeof e.EntryName - 1);
}

int doGetDir(const Request& r) {
    if (int c = cardCheck(r.port, r.slot)) return c;
    if (r.mode != 0) return 0;
    if (r.maxent <= 0 || !r.table) return 0;
    // A last part with wildcards is a pattern over its folder.
    host::string name = r.name, pattern;
    std::size_t slash = name.rfind('/');
    host::string last = slash == host::string::npos ? name : name.substr(slash + 1);
    if (last.find_first_of("*?") != host::string::npos) {
        pattern = last;
        name = slash == host::string::npos ? host::string(".")
               : slash == 0                ? host::string("/")
                                           : name.substr(0, slash);
    }
    host::string path;
    if (!resolve(name.c_str(), &path, nullptr)) return kResNoEntry;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return kResNoEntry;
    if (!S_ISDIR(st.st_mode)) {
        // A pattern needs a folder to search, and this is a file.
        if (!pattern.empty()) return kResNoEntry;
        fillEntry(r.table[0], path.substr(path.rfind('/') + 1).c_str(), st);
        return 1;
    }
    host::vector<host::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return kResDenied;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || isTemp(e->d_name)) continue;
        if (!pattern.empty() && fnmatch(pattern.c_str(), e->d_name, 0) != 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    // Sorted before the cut at maxent, so a short table receives the first names in byte order,
    // not whichever readdir gave first.
    std::sort(names.begin(), names.end());
    int n = 0;
    for (const host::string& entry : names) {
        if (n == r.maxent) break;
        struct stat es;
        host::string p = path + "/" + entry;
        // Links, special files and entries that have just vanished are left out without using up a
        // record.
        if (lstat(p.c_str(), &es) != 0 || (!S_ISDIR(es.st_mode) && !S_ISREG(es.st_mode))) continue;
        fillEntry(r.table[n++], entry.c_str(), es);
    }
    return n;
}

} // namespace

void settleWrite(const Request& r, int result) {
    File* f = fileOf(r.fd);
    // A result of 100 for a 200-byte write marks the descriptor as failed, so its close keeps the
    // old file. Descriptors that are invalid or not writable are left alone.
    if (f && f->writable && result != r.size) f->failed = true;
}

// Runs the operation for the request's call number. A number not listed gives the same result as a
// missing card.
int execute(const Request& r) {
    switch (r.call) {
    case iop::mc::kGetInfo: return doGetInfo(r);
    case iop::mc::kOpen: return doOpen(r);
    case iop::mc::kClose: return doClose(r);
    case iop::mc::kSeek: return doSeek(r);
    case iop::mc::kRead: return doRead(r);
    case iop::mc::kWrite: return doWrite(r);
    case iop::mc::kMkdir: return doMkdir(r);
    case iop::mc::kChdir: return doChdir(r);
    case iop::mc::kGetDir: return doGetDir(r);
    case iop::mc::kDelete: return doDelete(r);
    case iop::mc::kFormat: return doFormat(r);
    }
    return kResNoCard;
}

} // namespace iop::mc::detail
