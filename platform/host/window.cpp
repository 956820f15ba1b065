/*
 * Shows the emulated display in a window and records it as PNG files, hashes or a single
 * screenshot, as the options ask. The start function opens the outputs and registers two
 * callbacks: one runs at each vertical blank and does the showing and recording, the other runs at
 * exit to close the hash file and take a screenshot still owed. They share one state object, whose
 * pixel buffer is refilled by each display read and whose last seen display generation tells a new
 * picture from a repeated one.
 */
#include "platform/host/window.h"

#include "platform/ee/ee_pump.h"
#include "platform/common/host_alloc.h"
#include "platform/gs/gs.h"
#include "platform/host/host_sdl.h"
#include "platform/host/options.h"
#include "platform/host/png_writer.h"

#include <cstdio>

#include <sys/stat.h>

namespace host {
namespace {

struct Presenter {
    bool started = false;
    bool windowFailed = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Starts at a value no ordinary generation count reaches, so the first picture read counts as
    // a flip.
    uint64_t lastGen = ~0ull;
    uint32_t dumped = 0;
    FILE* hashes = nullptr; // --frame-hashes
    bool shot = false;      // the screenshot is written (--screenshot-at)
    host::vector<uint32_t> pixels;
};

Presenter& P() {
    static Presenter* p = host::make<Presenter>();
    return *p;
}

bool openWindow(Presenter& p) {
    // A failure is remembered, otherwise every vertical blank would try again and print the
    // message again.
    if (p.windowFailed) return false;
    if (!sdlInit(SDL_INIT_VIDEO)) {
        p.windowFailed = true;
        return false;
    }
    // SDL reads this hint when a texture is created, so it has to be set before that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    p.window = SDL_CreateWindow("rq02", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 768, 576,
                                SDL_WINDOW_RESIZABLE);
    if (p.window) p.renderer = SDL_CreateRenderer(p.window, -1, 0);
    if (p.renderer)
        p.texture =
            SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, 640, 512);
    if (!p.texture) {
        std::fprintf(stderr, "host: no window (%s); running without display\n", SDL_GetError());
        p.windowFailed = true;
        return false;
    }
    return true;
}

void show(Presenter& p, int w) {
    if (!p.texture && !openWindow(p)) return;
    SDL_UpdateTexture(p.texture, nullptr, p.pixels.data(), w * 4);
    int ww, wh;
    SDL_GetRendererOutputSize(p.renderer, &ww, &wh);
    // Largest 4:3 rectangle, centred.
    SDL_Rect dst{0, 0, ww, wh};
    // Compares ww / wh with 4 / 3 without division. 1920 x 1080 gives 5760 > 4320, so the picture
    // is 1440 wide with 240 black on each side; 600 x 600 gives 1800 < 2400, so it is 450 high
    // with 75 above and below.
    if (ww * 3 > wh * 4) {
        dst.w = wh * 4 / 3;
        dst.x = (ww - dst.w) / 2;
    } else {
        dst.h = ww * 3 / 4;
        dst.y = (wh - dst.h) / 2;
    }
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &dst);
    SDL_RenderPresent(p.renderer);
}

// 64-bit FNV-1a over the pixels' bytes (RGBA, row by row) and the size.
uint64_t hashPixels(const host::vector<uint32_t>& px, int w, int h) {
    uint64_t x = 0xcbf29ce484222325ull;
    auto mix = [&x](uint32_t v) {
        for (int b = 0; b < 4; ++b) {
            x ^= (v >> (8 * b)) & 0xFF;
            x *= 0x100000001b3ull;
        }
    };
    // With the size mixed in, equal pixel data in a different shape gives a different hash.
    mix(uint32_t(w));
    mix(uint32_t(h));
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) mix(px[i]);
    return x;
}

void writeScreenshot(Presenter& p) {
    const Options& o = options();
    // Set before the attempt, so a failed write is not repeated at later vertical blanks or at
    // exit.
    p.shot = true;
    int w, h;
    if (!gs::readDisplay(p.pixels, w, h)) {
        std::printf("host: no display circuit is on; the screenshot is black\n");
        w = 640;
        h = 512;
        p.pixels.assign(size_t(w) * h, 0xFF000000u);
    }
    if (writePng(o.screenshot.c_str(), p.pixels.data(), w, h))
        std::printf("host: screenshot written to %s\n", o.screenshot.c_str());
}

void onVblank(void*, uint64_t field) {
    Presenter& p = P();
    const Options& o = options();
    // Comes before the headless returns below, which would otherwise skip a timed screenshot.
    if (o.screenshotAt && !p.shot && field >= o.screenshotAt && !o.screenshot.empty()) writeScreenshot(p);
    bool dump = !o.dumpFrames.empty();
    if (o.headless && !dump && !p.hashes) return;
    uint64_t gen = gs::displayGeneration();
    bool flipped = gen != p.lastGen;
    if (o.headless && !flipped) return;
    int w, h;
    if (!gs::readDisplay(p.pixels, w, h)) return;
    if (!o.headless) show(p, w);
    if (flipped && p.hashes)
        std::fprintf(p.hashes, "%llu %016llx\n", (unsigned long long)field,
                     (unsigned long long)hashPixels(p.pixels, w, h));
    // Updated only after a successful read, so a change made while no display circuit is on still
    // counts as a flip once one is.
    if (flipped) p.lastGen = gen;
    if (dump && flipped) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06u.png", p.dumped++);
        host::string path(o.dumpFrames.c_str());
        path += name;
        writePng(path.c_str(), p.pixels.data(), w, h);
    }
}

void onExit(void*) {
    const Options& o = options();
    Presenter& p = P();
    if (p.hashes) {
        std::fclose(p.hashes);
        p.hashes = nullptr;
    }
    // A run that ends before its --screenshot-at field still leaves its last picture.
    if (!o.screenshot.empty() && !p.shot) writeScreenshot(p);
}

} // namespace

void presentationStart() {
    Presenter& p = P();
    if (p.started) return;
    // Keeps a second call from registering the callbacks twice and reopening the hash file, which
    // would empty it.
    p.started = true;
    const Options& o = options();
    if (!o.dumpFrames.empty()) mkdir(o.dumpFrames.c_str(), 0755); // an existing folder is fine
    if (!o.frameHashes.empty()) {
        p.hashes = std::fopen(o.frameHashes.c_str(), "w");
        if (!p.hashes) std::printf("host: cannot write frame hashes to %s\n", o.frameHashes.c_str());
    }
    const bool shotAt = o.screenshotAt && !o.screenshot.empty();
    // Decided after the hash file is opened, because a file that failed to open needs no observer.
    if (!o.headless || !o.dumpFrames.empty() || p.hashes || shotAt) ee::addVblankObserver(onVblank, nullptr);
    if (!o.screenshot.empty() || p.hashes) ee::addExitHook(onExit, nullptr);
}

} // namespace host
