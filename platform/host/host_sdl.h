// One place that owns SDL: initialisation of subsystems on demand and the event loop. Events are polled at
// every vertical blank (from the pump) and handed to the listeners in registration order. A quit event
// (window closed) runs the exit hooks and ends the program.
#pragma once
#include <SDL2/SDL.h>

namespace host {

// Initialises the SDL subsystem flags (SDL_INIT_VIDEO, SDL_INIT_AUDIO, SDL_INIT_GAMECONTROLLER...) once
// each; returns false with a console message when SDL cannot.
bool sdlInit(uint32_t subsystemFlags);

using EventListener = void (*)(void* ctx, const SDL_Event& e);
void addEventListener(EventListener fn, void* ctx);

// Polls and dispatches pending events now (the vblank observer calls this).
void pollEvents();

} // namespace host
