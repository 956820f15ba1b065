/*
 * Plays the songs of a playlist into the sound output. Requests enter through serve, which first
 * mixes what is already due and then changes the one shared Server state. The sound mixer pulls
 * from the other side: mixStream interpolates between two neighbouring input frames, nextFrame
 * refills them from the file through a buffer, and the end of a song makes openSong start the next
 * entry. An open file in the Song is what counts as playing, so closing it silences the music.
 * Most changes of song or pause state are followed by writeInfo, which publishes them to the main
 * processor's memory.
 */
#include "platform/iop/stream_server.h"

#include "platform/ee/ee_memory.h"
#include "platform/common/host_alloc.h"
#include "platform/iop/folders.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/iopheap_control.h"
#include "platform/iop/sifrpc.h"
#include "platform/iop/sifrpc_control.h"
#include "platform/iop/spu2.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iop {
namespace {

// Keeps n * kNameSize at 256 KiB or less, so the product in setPlaylist cannot overflow 32 bits.
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kNameSize = 64;
constexpr int kBufFrames = 4096;

// Output is interpolated from frame a to frame b, with frac as the 16-bit fraction of the way
// between them.
struct Song {
    FILE* f = nullptr;
    uint32_t channels = 0;
    // Frames not yet read from the file; those waiting in buf are no longer counted.
    uint32_t framesLeft = 0;
    uint32_t step = 0; // input frames per output frame, 16.16
    uint32_t frac = 0;
    int32_t a[2] = {0, 0}, b[2] = {0, 0};
    host::vector<int16_t> buf;
    uint32_t bufPos = 0, bufLen = 0; // frames
};

struct Server {
    uint32_t notifyAddr = 0;
    uint32_t infoAddr = 0;
    host::vector<host::string> playlist;
    // -1 while no entry is chosen; openSong then opens nothing.
    int current = -1;
    // Counts attempts to open an entry, including those that end in silence.
    uint32_t started = 0;
    bool paused = false;
    float musicVol = 1.0f, sfxVol = 1.0f;
    uint32_t speakerMode = 0;
    Song song;
};

Server& server() {
    static Server* s = host::make<Server>();
    return *s;
}

// Reads byte by byte, so p needs no alignment. The cast keeps a top byte of 0x80 or more from
// being shifted into the sign bit of an int.
uint32_t rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A disc path to a host file below the disc folder, matching each component case-insensitively.
bool resolveDiscPath(const char* name, size_t maxLen, host::string& out) {
    // The name may fill its field without a terminator, so the length is bounded.
    host::string n(name, strnlen(name, maxLen));
    // "cdrom0:\AUDIO\NAME.STM;1" becomes "\AUDIO\NAME.STM"; the empty component before the first
    // separator is skipped below.
    if (size_t colon = n.find(':'); colon != host::string::npos) n.erase(0, colon + 1);
    if (size_t semi = n.find(';'); semi != host::string::npos) n.erase(semi);
    host::string dir = iop::discFolder();
    size_t i = 0;
    bool any = false;
    // After the last component j is n.size(), so i becomes n.size() + 1 and ends the loop; a
    // trailing separator gives one more, empty component.
    while (i <= n.size()) {
        size_t j = n.find_first_of("\\/", i);
        if (j == host::string::npos) j = n.size();
        host::string part = n.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") return false;
        DIR* d = opendir(dir.c_str());
        if (!d) return false;
        bool found = false;
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, part.c_str()) == 0) {
                dir += "/";
                // Appends the host's own spelling, so the path also opens on a case-sensitive file
                // system.
                dir += e->d_name;
                found = true;
                break;
            }
        }
        closedir(d);
        if (!found) return false;
        any = true;
    }
    struct stat st;
    if (!any || stat(dir.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A symbolic link may not lead out of the disc folder.
    char real[PATH_MAX], root[PATH_MAX];
    if (!realpath(dir.c_str(), real) || !realpath(iop::discFolder(), root)) return false;
    size_t rootLen = std::strlen(root);
    // The separator must follow the root directly: with root "/disc", "/disc2/x" shares the prefix
    // but is refused.
    if (std::strncmp(real, root, rootLen) != 0 || real[rootLen] != '/') return false;
    out = real;
    return true;
}

void writeInfo() {
    Server& s = server();
    uint32_t a = ee_phys(s.infoAddr);
    // Without a usable address (zero, not word-aligned, or a record that would cross the limit)
    // nothing is written.
    if (a == 0 || (a & 3) || a + 16 > ee::kConsoleLimit) return;
    uint32_t* w = static_cast<uint32_t*>(host_ptr(a));
    w[0] = static_cast<uint32_t>(s.playlist.size());
    // A song that could not be opened reports 0 here, although words 2 and 3 already count it.
    w[1] = s.song.f ? (s.paused ? 2 : 1) : 0;
    w[2] = static_cast<uint32_t>(s.current < 0 ? 0 : s.current);
    w[3] = s.started;
}

void closeSong() {
    Song& g = server().song;
    if (g.f) std::fclose(g.f);
    g.f = nullptr;
    g.framesLeft = 0;
}

// Opens the current entry. On failure the song is silent (no file) after a console message.
void openSong() {
    Server& s = server();
    closeSong();
    if (s.current < 0 || s.current >= static_cast<int>(s.playlist.size())) return;
    const host::string& name = s.playlist[s.current];
    ++s.started;
    host::string path;
    if (!resolveDiscPath(name.c_str(), name.size(), path)) {
        std::fprintf(stderr, "stream: \"%s\" is not on the disc; silence\n", name.c_str());
        writeInfo();
        return;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    uint8_t h[kStmHeaderSize];
    if (!f || std::fread(h, 1, sizeof h, f) != sizeof h) {
        std::fprintf(stderr, "stream: \"%s\" is shorter than its header; silence\n", name.c_str());
        if (f) std::fclose(f);
        writeInfo();
        return;
    }
    uint32_t channels = h[6] | h[7] << 8, rate = rd32(h + 8), frames = rd32(h + 12), offset = rd32(h + 16);
    if (std::memcmp(h, "KSTM", 4) != 0 || (h[4] | h[5] << 8) != 1 || channels < 1 || channels > 2 ||
        rate < 8000 || rate > 48000 || offset < kStmHeaderSize) {
        std::fprintf(stderr, "stream: \"%s\" is not a version 1 stream file; silence\n", name.c_str());
        std::fclose(f);
        writeInfo();
        return;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    // Whole frames present after the header: a stereo file of 4032 bytes with offset 32 holds 4000
    // / 4 = 1000. A failed ftell (-1) gives 0.
    uint64_t have =
        size > static_cast<long>(offset) ? (static_cast<uint64_t>(size) - offset) / (2 * channels) : 0;
    if (have < frames) {
        std::fprintf(stderr, "stream: \"%s\" holds %llu of its %u frames\n", name.c_str(),
                     static_cast<unsigned long long>(have), frames);
        frames = static_cast<uint32_t>(have);
    }
    std::fseek(f, offset, SEEK_SET);
    Song& g = s.song;
    g.f = f;
    g.channels = channels;
    g.framesLeft = frames;
    // 24000 Hz gives 32768, half an input frame per output frame. The rate limit keeps step at
    // 65536 or less.
    g.step = static_cast<uint32_t>((static_cast<uint64_t>(rate) << 16) / kSpuRate);
    g.frac = 0;
    // Both neighbours start silent, so at 48 kHz the first file frame is heard on the third output
    // frame.
    g.a[0] = g.a[1] = g.b[0] = g.b[1] = 0;
    g.buf.resize(kBufFrames * 2);
    g.bufPos = g.bufLen = 0;
    writeInfo();
}

// Next input frame of the song into g.b; false at its end.
bool nextFrame(Song& g) {
    // Reads only when the buffer is used up. On false g.b keeps its old frame.
    if (g.bufPos == g.bufLen) {
        if (!g.f || g.framesLeft == 0) return false;
        uint32_t want = g.framesLeft < kBufFrames ? g.framesLeft : kBufFrames;
        size_t got = std::fread(g.buf.data(), 2 * g.channels, want, g.f);
        // A short read is played as far as it goes; a read of nothing, by error or end of file,
        // ends the song.
        if (got == 0) {
            g.framesLeft = 0;
            return false;
        }
        g.framesLeft -= static_cast<uint32_t>(got);
        g.bufPos = 0;
        g.bufLen = static_cast<uint32_t>(got);
    }
    const int16_t* p = g.buf.data() + g.bufPos * g.channels;
    g.b[0] = p[0];
    g.b[1] = g.channels == 2 ? p[1] : p[0];
    ++g.bufPos;
    return true;
}

// Adds the music to the sound output.
void mixStream(void*, int32_t* mix, int frames) {
    Server& s = server();
    // While paused the file and the position stay as they are, so resuming continues at the same
    // frame.
    if (s.paused || !s.song.f) return;
    // 32768 is unity. A 16-bit sample times this stays within 2^30 and fits the 32-bit product
    // below.
    const int32_t gain = static_cast<int32_t>(s.musicVol * 32768.0f);
    int advances = 0;
    for (int i = 0; i < frames && s.song.f; ++i) {
        Song& g = s.song;
        // Neighbours up to 65535 apart times a fraction up to 65535 need more than 32 bits.
        const int64_t f = g.frac;
        for (int c = 0; c < 2; ++c) {
            const int32_t v = g.a[c] + static_cast<int32_t>((int64_t{g.b[c] - g.a[c]} * f) >> 16);
            mix[2 * i + c] += (v * gain) >> 15;
        }
        g.frac += g.step;
        while (g.frac >= 0x10000) {
            g.frac -= 0x10000;
            g.a[0] = g.b[0], g.a[1] = g.b[1];
            // g.b moved to g.a first, because nextFrame overwrites it.
            if (nextFrame(g)) continue;
            // End of the song: the next entry, after the last the first.
            if (++advances > static_cast<int>(s.playlist.size())) {
                closeSong();
                writeInfo();
                break;
            }
            // An open song implies a non-empty playlist, so the divisor is not zero. A list of one
            // entry restarts it.
            s.current = (s.current + 1) % static_cast<int>(s.playlist.size());
            openSong();
            break;
        }
    }
}

void setPlaylist(const uint8_t* d, uint32_t size) {
    Server& s = server();
    if (size < 16) return;
    uint32_t n = rd32(d), entries = rd32(d + 4), next = rd32(d + 8);
    // The count is tested before the multiplication. Everything is checked before any state
    // changes, so a refused list leaves the old one playing.
    const uint8_t* names = n <= kMaxEntries ? iopPtr(entries, n * kNameSize) : nullptr;
    if (n == 0 || !names) {
        std::fprintf(stderr, "stream: playlist of %u entries at IOP 0x%X refused\n", n, entries);
        return;
    }
    s.infoAddr = rd32(d + 12);
    s.playlist.clear();
    for (uint32_t i = 0; i < n; ++i) {
        const char* p = reinterpret_cast<const char*>(names + i * kNameSize);
        s.playlist.emplace_back(p, strnlen(p, kNameSize));
    }
    s.current = static_cast<int>(next < n ? next : 0);
    s.started = 0;
    openSong();
}

void control(const uint8_t* d, uint32_t size) {
    Server& s = server();
    if (size < 8) return;
    uint32_t cmd = rd32(d), val = rd32(d + 4);
    int n = static_cast<int>(s.playlist.size());
    switch (cmd) {
    case 0:
        if (n == 0) return;
        // Added in 64 bits so that a large val cannot wrap: entry 2 of 3 skipped by 2 gives 4 % 3
        // = 1. A val of 0 restarts the current song.
        s.current = static_cast<int>((static_cast<uint64_t>(s.current < 0 ? 0 : s.current) + val) % n);
        openSong();
        break;
    case 1:
        // With an empty playlist every val is refused here.
        if (val >= static_cast<uint32_t>(n)) {
            std::fprintf(stderr, "stream: song %u of a playlist of %d\n", val, n);
            return;
        }
        s.current = static_cast<int>(val);
        openSong();
        break;
    case 2: s.speakerMode = val & 1; break;
    default: std::fprintf(stderr, "stream: unknown playlist control %u\n", cmd); break;
    }
}

float volume(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

void serve(void*, int function, const uint8_t* d, uint32_t size, uint8_t*, uint32_t) {
    Server& s = server();
    spu2CatchUp(); // what is due now is mixed with the state before this call
    switch (function) {
    case 0:
        if (size >= 16) s.notifyAddr = rd32(d + 12);
        closeSong();
        s.playlist.clear();
        s.current = -1;
        s.paused = false;
        s.musicVol = s.sfxVol = 1.0f;
        break;
    case 2:
        s.paused = true;
        writeInfo();
        break;
    case 3:
        s.paused = false;
        writeInfo();
        break;
    case 4:
        if (size >= 8) {
            s.musicVol = volume(d);
            s.sfxVol = volume(d + 4);
        }
        break;
    case 5: break;
    // The pause flag is left alone: a list set while paused opens its song but stays silent until
    // function 3.
    case 7: setPlaylist(d, size); break;
    case 8: control(d, size); break;
    case 9:
        closeSong();
        s.playlist.clear();
        s.current = -1;
        writeInfo();
        break;
    default: std::fprintf(stderr, "stream: unknown function %d\n", function); break;
    }
}

} // namespace

void streamServerStart() {
    spu2Start();
    spu2().setInput(mixStream, nullptr);
    // Registered last, so that a request finds the clocking and the input already in place.
    registerRpcServer(kStreamServer, serve, nullptr);
}

} // namespace iop
