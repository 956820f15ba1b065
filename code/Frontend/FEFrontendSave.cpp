// The write side of the save set: the icon model written with a new save, the career and options popups'
// card probes, and the save-set write those popups run from their wait states.
#include "Frontend/FEFrontend.h"

#include "GameOptions.h"
#include "base/x_clock.h"
#include "base/x_printf.h"
#include "hal/hardware/Hmemcard.h"
#include "platform/ee/pump.h"

namespace {

char kIconSysName[] = "./icon.sys";
char kIconName[] = "./lowicon.ico";
char kDirFileName[] = "./BESLES-99999DURQ";
char kCareerName[] = "./career.dat";
char kOptionsName[] = "./options.dat";

// More than this is needed for a new save set (the five files take 56164 bytes).
constexpr int kNewSaveBytes = 65536;

// ---- The icon model ------------------------------------------------------------------------------------
// One shape of 1164 vertices (a wheel: 97 segments of two tread triangles and one triangle on each side),
// one animation frame with a single key, and a 128 x 128 texture of 16-bit pixels, run-length coded. The
// sizes add up to the 48236 bytes the save set's figures assume.

constexpr int kIconSegments = 97;
constexpr int kIconVertices = kIconSegments * 4 * 3; // 1164
constexpr int kIconTexels = 128 * 128;

// sin and cos of [0, 2 pi) for the wheel's rim, by their series (no library maths in a constant).
constexpr double constSin(double x) {
    while (x > 3.14159265358979323846) x -= 2 * 3.14159265358979323846;
    double term = x, sum = x;
    for (int n = 1; n < 12; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
constexpr double constCos(double x) { return constSin(x + 3.14159265358979323846 / 2); }

struct IconImage {
    u8 bytes[kMemCardIconBytes] = {};
};

struct IconWriter {
    IconImage image;
    int at = 0;
    constexpr void u16le(u32 v) {
        image.bytes[at++] = static_cast<u8>(v);
        image.bytes[at++] = static_cast<u8>(v >> 8);
    }
    constexpr void u32le(u32 v) {
        u16le(v & 0xFFFF);
        u16le(v >> 16);
    }
    constexpr void s16le(int v) { u16le(static_cast<u32>(v) & 0xFFFF); }
    constexpr void byte(u32 v) { image.bytes[at++] = static_cast<u8>(v); }
    // Icon coordinates: 4096 is one unit, y grows downward.
    constexpr void vertex(int x, int y, int z, int nx, int ny, int nz, int u, int v) {
        s16le(x), s16le(y), s16le(z), s16le(0);
        s16le(nx), s16le(ny), s16le(nz), s16le(0);
        s16le(u), s16le(v);
        byte(0x80), byte(0x80), byte(0x80), byte(0x80);
    }
};

// A texel of the wheel's texture (A1B5G5R5): a grey tread with darker blocks.
constexpr u32 texel(int x, int y) {
    const u32 g = static_cast<u32>(10 + ((x ^ y) & 15));
    return 0x8000 | (g << 10) | (g << 5) | g;
}

constexpr IconImage buildIcon() {
    IconWriter w;
    w.u32le(0x10000);    // format
    w.u32le(1);          // animation shapes
    w.u32le(15);         // texture type: compressed
    w.u32le(0x3F800000); // 1.0f
    w.u32le(kIconVertices);
    const int r = 2048, half = 1024;
    for (int i = 0; i < kIconSegments; ++i) {
        const double a0 = 2 * 3.14159265358979323846 * i / kIconSegments;
        const double a1 = 2 * 3.14159265358979323846 * (i + 1) / kIconSegments;
        const int x0 = static_cast<int>(r * constCos(a0)), y0 = static_cast<int>(r * constSin(a0));
        const int x1 = static_cast<int>(r * constCos(a1)), y1 = static_cast<int>(r * constSin(a1));
        const int nx0 = static_cast<int>(4096 * constCos(a0)), ny0 = static_cast<int>(4096 * constSin(a0));
        const int nx1 = static_cast<int>(4096 * constCos(a1)), ny1 = static_cast<int>(4096 * constSin(a1));
        const int u0 = 4096 * i / kIconSegments, u1 = 4096 * (i + 1) / kIconSegments;
        // Tread.
        w.vertex(x0, y0, -half, nx0, ny0, 0, u0, 0);
        w.vertex(x1, y1, -half, nx1, ny1, 0, u1, 0);
        w.vertex(x1, y1, half, nx1, ny1, 0, u1, 4096);
        w.vertex(x0, y0, -half, nx0, ny0, 0, u0, 0);
        w.vertex(x1, y1, half, nx1, ny1, 0, u1, 4096);
        w.vertex(x0, y0, half, nx0, ny0, 0, u0, 4096);
        // Sides.
        w.vertex(0, 0, -half, 0, 0, -4096, 2048, 2048);
        w.vertex(x1, y1, -half, 0, 0, -4096, u1, 0);
        w.vertex(x0, y0, -half, 0, 0, -4096, u0, 0);
        w.vertex(0, 0, half, 0, 0, 4096, 2048, 2048);
        w.vertex(x0, y0, half, 0, 0, 4096, u0, 4096);
        w.vertex(x1, y1, half, 0, 0, 4096, u1, 4096);
    }
    // Animation header and its one frame: shape 0 from time 0 on.
    w.u32le(1);          // animation header tag
    w.u32le(1);          // frame length
    w.u32le(0x3F800000); // speed 1.0f
    w.u32le(0);          // play offset
    w.u32le(1);          // frames
    w.u32le(0);          // shape of the frame
    w.u32le(1);          // keys
    w.u32le(1);
    w.u32le(0);
    w.u32le(0);          // key time 0.0f
    w.u32le(0x3F800000); // key value 1.0f
    // Texture: each row is a literal run of 64 texels (code 0x10000 - count)
    // followed by repeat runs covering the other 64; 127 rows carry 7 repeat runs, the last 9, so that
    // the code is 20232 bytes long.
    const int sizeAt = w.at;
    w.u32le(0);
    for (int y = 0; y < 128; ++y) {
        w.u16le(0x10000 - 64);
        for (int x = 0; x < 64; ++x) w.u16le(texel(x, y));
        const int runs = y == 127 ? 9 : 7;
        int x = 64;
        for (int k = 0; k < runs; ++k) {
            const int n = k == runs - 1 ? 128 - x : 64 / runs;
            w.u16le(static_cast<u32>(n));
            w.u16le(texel(x, y));
            x += n;
        }
    }
    const u32 size = static_cast<u32>(w.at - sizeAt - 4);
    w.image.bytes[sizeAt] = static_cast<u8>(size);
    w.image.bytes[sizeAt + 1] = static_cast<u8>(size >> 8);
    w.image.bytes[sizeAt + 2] = static_cast<u8>(size >> 16);
    w.image.bytes[sizeAt + 3] = static_cast<u8>(size >> 24);
    if (w.at != kMemCardIconBytes) throw "the icon model is not 48236 bytes long";
    return w.image;
}

constexpr IconImage kIconImage = buildIcon();

void writeSaveSetCleanUp(bool madeFolder, bool inFolder) {
    // Only what this save made goes: the files when the folder was entered, then the folder.
    if (inFolder) {
        kvMemCardDelete(kDirFileName);
        kvMemCardDelete(kIconName);
        kvMemCardDelete(kIconSysName);
    }
    if (madeFolder) kvMemCardRmDir(kSaveFolder);
}

// A whole file written: the count must be its length.
bool writeWhole(char* name, const void* data, int length) {
    return kvMemCardWriteFile(name, const_cast<void*>(data), length, 1) == length;
}

} // namespace

const u8 (&mcIcon)[kMemCardIconBytes] = kIconImage.bytes;

bool writeSaveSet(s8* state, s8 errorValue, s8 successValue, f32 confirmTime) {
    *state = errorValue;
    if (makeNewFiles == 1) {
        if (kvMemCardMkDir(kSaveFolder) != 0) {
            x_printf("Save: could not create %s.\n", kSaveFolder);
            return false;
        }
        if (kvMemCardChDir(kSaveFolder) != 0) {
            x_printf("Save: could not enter %s.\n", kSaveFolder);
            writeSaveSetCleanUp(true, false);
            return false;
        }
        if (!writeWhole(kIconSysName, &McIconSys, sizeof McIconSys) ||
            !writeWhole(kIconName, mcIcon, kMemCardIconBytes) || !writeWhole(kDirFileName, DirFile, 1024)) {
            x_printf("Save: could not write the save folder's files.\n");
            writeSaveSetCleanUp(true, true);
            return false;
        }
        makeNewFiles = 0;
    }
    x_printf("SAVING Music: %f, Snd: %f, Eng: %f, Type: %i\n", GO->musicVolume, GO->soundVolume,
             GO->engineVolume, GO->audioType);
    OptionsFile.soundVolume = GO->soundVolume;
    OptionsFile.musicVolume = GO->musicVolume;
    OptionsFile.engineVolume = GO->engineVolume;
    OptionsFile.audioType = GO->audioType;
    for (int i = 0; i < 12; ++i) OptionsFile.opt_playlist[i] = GO->mplaylist[i];
    for (int i = 0; i < 2; ++i) {
        OptionsFile.preset[i] = static_cast<s8>(GO->presetHumanControls[i]);
        OptionsFile.vibrationEnabled[i] = GO->vibrationEnabled[i];
    }
    if (writeWhole(kCareerName, CareerFile, kCareerFileBytes) &&
        writeWhole(kOptionsName, &OptionsFile, kOptionsFileBytes)) {
        *state = successValue;
    } else {
        x_printf("Save: could not write the career and options files.\n");
    }
    // Keep the wait text up until 1.5 s after the player confirmed.
    while (kvClockGetSeconds() - confirmTime < 1.5f) ee::pump();
    return *state == successValue;
}

namespace {

// The common start of a probe: mount card 0 and read its status into the shared outputs.
int probeStatus() {
    kvMemCardMount(0);
    return kvMemCardGetStatus(&mcpresent, &mcswitched, &mcformatted, &mcfreebytes);
}

bool folderFound() { return kvMemCardChDir(kSaveFolder) == 0; }

// Whether a save can go ahead: over the folder found (which becomes the current directory), or as a new
// save set when the card has room for one; makeNewFiles says which.
bool saveCanGo() {
    if (folderFound()) {
        makeNewFiles = 0;
        return true;
    }
    if (mcfreebytes > kNewSaveBytes) {
        makeNewFiles = 1;
        return true;
    }
    return false;
}

} // namespace

void savec_churnmcbutter() {
    const int r = probeStatus();
    if (r == MEMCARD_NO_CARD) {
        careersavepopup = 1;
    } else if (r == MEMCARD_OK) {
        if (!mcformatted) {
            careersavepopup = 2;
        } else if (careersavepopup == 7) {
            careersavepopup = 8;
            SaveCSaveTime = kvClockGetSeconds();
        } else {
            careersavepopup = saveCanGo() ? 7 : 6;
        }
    }
    kvMemCardUnmount();
}

void mc_churnmcbutter() {
    const int r = probeStatus();
    if (r == MEMCARD_NO_CARD) {
        optionspopup = 1;
    } else if (r == MEMCARD_OK) {
        if (!mcformatted) {
            if (optionspopup == 3)
                optionspopup = 5;
            else
                optionspopup = modenum_optionsmenu == 2 ? 2 : 3;
        } else if (modenum_optionsmenu == 3) {
            if (optionspopup == 12) {
                optionspopup = 13;
                optionsSaveTime = kvClockGetSeconds();
            } else {
                optionspopup = saveCanGo() ? 12 : 11;
            }
        } else if (modenum_optionsmenu == 2) {
            if (!folderFound()) {
                optionspopup = 2;
            } else if (optionspopup == 7) {
                optionspopup = 8;
                optionsSaveTime = kvClockGetSeconds();
            } else {
                optionspopup = 7;
            }
        }
    }
    kvMemCardUnmount();
}
