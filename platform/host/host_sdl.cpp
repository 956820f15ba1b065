/*
 * Starts SDL subsystems on request and pumps their events from the vertical blank to the
 * registered listeners. g_inited holds the flags already started and gates both the polling and
 * the shutdown.
 */
#include "platform/host/host_sdl.h"

#include "platform/ee/ee_pump.h"
#include "platform/common/host_alloc.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {
host::vector<std::pair<EventListener, void*>>& listeners() {
    static auto* v = host::make<host::vector<std::pair<EventListener, void*>>>();
    return *v;
}
bool g_observing = false;
uint32_t g_inited = 0;

void onVblank(void*, uint64_t) { pollEvents(); }

void quitSdl(void*) {
    if (g_inited) SDL_Quit();
    g_inited = 0;
}
} // namespace

bool sdlInit(uint32_t flags) {
    uint32_t want = flags & ~g_inited;
    if (!want) return true;
    if (!g_inited) {
        // Must precede the first SDL start; otherwise SDL turns SIGINT and SIGTERM into quit
        // events.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ee::addExitHook(quitSdl, nullptr);
    }
    if (SDL_InitSubSystem(want) != 0) {
        std::fprintf(stderr, "host: SDL could not start (%s)\n", SDL_GetError());
        return false;
    }
    // Recorded only on success, so a failed subsystem is tried again at the next request.
    g_inited |= want;
    if (!g_observing) {
        g_observing = true;
        ee::addVblankObserver(onVblank, nullptr);
    }
    return true;
}

void addEventListener(EventListener fn, void* ctx) { listeners().emplace_back(fn, ctx); }

void pollEvents() {
    if (!g_inited) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        for (auto& l : listeners()) l.first(l.second, e);
        if (e.type == SDL_QUIT) {
            std::fflush(stdout);
            ee::runExitHooks();
            // _Exit flushes no stdio buffers and skips atexit handlers, hence the explicit flushes
            // and hook run.
            std::fflush(nullptr);
            std::_Exit(0);
        }
    }
}

} // namespace host
