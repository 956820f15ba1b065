/*
 * Supplies the pad library with input from one of three places: a script, a fixed idle pad, or the
 * live keyboard and game controllers. padInputStart picks the source. In live mode SDL events
 * update g_live through onEvent, and liveSource turns that state into one Input per port when the
 * library asks, while rumble carries motor changes back to the controllers. A script is loaded
 * through loadChecked, so the start-up check and the later start share one result.
 */
#include "platform/host/pad_input.h"

#include "platform/common/host_alloc.h"
#include "platform/host/host_sdl.h"
#include "platform/host/options.h"
#include "platform/host/pad_script.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

using iop::pad::Input;

// The script checked at start-up, kept for the pad library.
struct Checked {
    // Key of the cached result: loadChecked reloads only when the path differs.
    host::string path;
    PadScript script;
    bool ok = false;
};
Checked* g_checked = nullptr;
PadScriptPlayer* g_player = nullptr;

// Needs g_player, which padInputStart creates before it installs this source.
void scriptSource(void*, uint64_t field, Input* ports) { g_player->apply(field, ports); }

// --- live input ---

struct Controller {
    SDL_GameController* gc;
    SDL_JoystickID id;
    int port; // -1 while both ports are taken
};

struct Live {
    host::vector<Controller> controllers;
    // Indexed by scancode, the key's physical position, so the layout under the hand is the same
    // on every keyboard language.
    bool keys[SDL_NUM_SCANCODES] = {};
    bool listening = false;
};
Live* g_live = nullptr;

struct KeyButton {
    SDL_Scancode key;
    uint16_t bit;
};
constexpr KeyButton kKeyButtons[] = {
    {SDL_SCANCODE_UP, iop::pad::kUp},        {SDL_SCANCODE_DOWN, iop::pad::kDown},
    {SDL_SCANCODE_LEFT, iop::pad::kLeft},    {SDL_SCANCODE_RIGHT, iop::pad::kRight},
    {SDL_SCANCODE_K, iop::pad::kCross},      {SDL_SCANCODE_L, iop::pad::kCircle},
    {SDL_SCANCODE_J, iop::pad::kSquare},     {SDL_SCANCODE_I, iop::pad::kTriangle},
    {SDL_SCANCODE_Q, iop::pad::kL1},         {SDL_SCANCODE_E, iop::pad::kR1},
    {SDL_SCANCODE_1, iop::pad::kL2},         {SDL_SCANCODE_3, iop::pad::kR2},
    {SDL_SCANCODE_Z, iop::pad::kL3},         {SDL_SCANCODE_C, iop::pad::kR3},
    {SDL_SCANCODE_RETURN, iop::pad::kStart}, {SDL_SCANCODE_BACKSPACE, iop::pad::kSelect},
};

struct PadButton {
    SDL_GameControllerButton button;
    uint16_t bit;
};
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, iop::pad::kCross},         {SDL_CONTROLLER_BUTTON_B, iop::pad::kCircle},
    {SDL_CONTROLLER_BUTTON_X, iop::pad::kSquare},        {SDL_CONTROLLER_BUTTON_Y, iop::pad::kTriangle},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, iop::pad::kL1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, iop::pad::kR1},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, iop::pad::kL3},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, iop::pad::kR3},
    {SDL_CONTROLLER_BUTTON_BACK, iop::pad::kSelect},     {SDL_CONTROLLER_BUTTON_START, iop::pad::kStart},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, iop::pad::kUp},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, iop::pad::kDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, iop::pad::kLeft},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, iop::pad::kRight},
};

// -32768..32767 to 0..255 with 128 at rest.
uint8_t axisByte(Sint16 v) { return static_cast<uint8_t>((static_cast<int>(v) + 32768) >> 8); }

// Keys of one axis: both held or neither = centre.
uint8_t keyAxis(SDL_Scancode minus, SDL_Scancode plus, uint8_t otherwise) {
    bool m = g_live->keys[minus], p = g_live->keys[plus];
    // With both or neither held, the caller's value stands, so a controller's stick still works in
    // port 0. For the left stick, A alone gives 0, D alone 255, and A with D leaves in.lx as it
    // was.
    if (m == p) return otherwise;
    return m ? 0 : 255;
}

// Gives each free port, lowest first, to the longest-waiting controller without one. Ports already
// held never move: if the controllers in ports 0 and 1 have a third waiting and the first is
// unplugged, the third gets port 0 and the second stays in port 1.
void assignFreePorts() {
    for (int port = 0; port < iop::pad::kPorts; ++port) {
        bool taken = false;
        for (const Controller& c : g_live->controllers) taken |= c.port == port;
        if (taken) continue;
        for (Controller& c : g_live->controllers)
            if (c.port < 0) {
                c.port = port;
                break;
            }
    }
}

void onEvent(void*, const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.keysym.scancode < SDL_NUM_SCANCODES)
            g_live->keys[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
        break;
    case SDL_CONTROLLERDEVICEADDED: {
        // On arrival, which is a device index; on removal it is an instance id. That is why the id
        // is looked up here and stored for the later match.
        SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
        if (!gc) break;
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
        for (const Controller& c : g_live->controllers)
            if (c.id == id) { // already open: SDL can report a controller present at start twice
                // SDL counts opens of the same controller, so this drops only the extra reference
                // and the stored handle stays valid.
                SDL_GameControllerClose(gc);
                return;
            }
        g_live->controllers.push_back(Controller{gc, id, -1});
        assignFreePorts();
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        for (auto it = g_live->controllers.begin(); it != g_live->controllers.end(); ++it)
            if (it->id == e.cdevice.which) {
                SDL_GameControllerClose(it->gc);
                // Erasing invalidates the iterator, so the loop must be left right after the port
                // is handed on.
                g_live->controllers.erase(it);
                assignFreePorts();
                break;
            }
        break;
    default: break;
    }
}

// Adds buttons to those already in the Input but overwrites the sticks, so liveSource has to call
// it before merging the keyboard.
void readController(SDL_GameController* gc, Input& in) {
    for (const PadButton& b : kPadButtons)
        if (SDL_GameControllerGetButton(gc, b.button)) in.buttons |= b.bit;
    in.lx = axisByte(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX));
    in.ly = axisByte(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
    in.rx = axisByte(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX));
    in.ry = axisByte(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
    // Triggers 0..32767: held past an eighth, pressure in proportion.
    const struct {
        SDL_GameControllerAxis axis;
        uint16_t bit;
    } triggers[] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, iop::pad::kL2},
                    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, iop::pad::kR2}};
    for (const auto& t : triggers) {
        int v = SDL_GameControllerGetAxis(gc, t.axis);
        if (v <= 4096) continue;
        in.buttons |= t.bit;
        // v = 4097, the first value past the threshold, gives 31; 16384 gives 127 and 32767 gives
        // 255.
        in.pressure[iop::pad::pressureIndex(t.bit)] = static_cast<uint8_t>(v * 255 / 32767);
    }
}

void liveSource(void*, uint64_t, Input* ports) {
    for (int port = 0; port < iop::pad::kPorts; ++port) {
        Input in;
        // Port 0 is present even without a controller; the other port needs one.
        in.present = port == 0; // the keyboard's pad
        for (const Controller& c : g_live->controllers)
            if (c.port == port) {
                in.present = true;
                readController(c.gc, in);
            }
        if (port == 0) {
            for (const KeyButton& k : kKeyButtons)
                if (g_live->keys[k.key]) in.buttons |= k.bit;
            // The keyboard goes last: a held direction key overrides the stick, and the stick's
            // value is passed in as the fallback. Up and left are 0, as SDL's negative axis values
            // are after axisByte.
            in.lx = keyAxis(SDL_SCANCODE_A, SDL_SCANCODE_D, in.lx);
            in.ly = keyAxis(SDL_SCANCODE_W, SDL_SCANCODE_S, in.ly);
            in.rx = keyAxis(SDL_SCANCODE_F, SDL_SCANCODE_H, in.rx);
            in.ry = keyAxis(SDL_SCANCODE_T, SDL_SCANCODE_G, in.ry);
        }
        ports[port] = in;
    }
}

// Multiplying by 257 stretches a byte over 16 bits, 255 becoming 65535. The small motor is only on
// or off, so any nonzero value means full strength.
void rumble(void*, int port, int small, int large) {
    // The library sends each change once; SDL stops a rumble after its duration, so ask for the longest.
    for (const Controller& c : g_live->controllers)
        if (c.port == port)
            SDL_GameControllerRumble(c.gc, static_cast<Uint16>(large * 257), small ? 0xFFFF : 0, 0xFFFF);
}

bool loadChecked(const host::string& path) {
    // A failure is remembered too, so asking again for the same path neither reloads the script
    // nor repeats the message.
    if (g_checked && g_checked->path == path) return g_checked->ok;
    if (!g_checked) g_checked = host::make<Checked>();
    g_checked->path = path;
    host::string message;
    g_checked->ok = loadPadScript(path.c_str(), g_checked->script, message);
    if (!g_checked->ok) std::fprintf(stderr, "%s\n", message.c_str());
    return g_checked->ok;
}

} // namespace

bool padScriptCheck() {
    const std::string& path = options().padScript;
    if (path.empty()) return true;
    return loadChecked(host::string(path.c_str()));
}

void padInputStart() {
    const std::string& path = options().padScript;
    // Cleared first because only the live branch at the end wants rumble; a restart with a script
    // or headless must not keep the old sink.
    iop::pad::setMotorSink(nullptr, nullptr);
    if (!path.empty()) {
        // After padScriptCheck has passed for this path, this is answered from the cache. The exit
        // status matches the one main returns for a bad script.
        if (!loadChecked(host::string(path.c_str()))) std::exit(2);
        host::destroy(g_player);
        // A new player for each start, so playback does not carry on from the previous player's
        // state.
        g_player = host::make<PadScriptPlayer>(g_checked->script);
        iop::pad::setInputSource(scriptSource, nullptr);
        return;
    }
    if (options().headless) {
        // No source is installed here: the states set below are constant, with an untouched pad in
        // port 0.
        iop::pad::setInputSource(nullptr, nullptr);
        Input idle;
        idle.present = true;
        iop::pad::setInput(0, idle);
        iop::pad::setInput(1, Input{});
        return;
    }
    // Kept across restarts, so open controllers and their ports survive. It must exist before the
    // listener is added, since onEvent uses it without a check.
    if (!g_live) g_live = host::make<Live>();
    if (!g_live->listening) {
        // Set before the attempt, so a failed controller start is not repeated and onEvent is
        // registered once; it is registered even on failure, because key events come through it as
        // well.
        g_live->listening = true;
        if (!sdlInit(SDL_INIT_GAMECONTROLLER))
            std::fprintf(stderr, "host: no game controllers; the keyboard is the pad in port 0\n");
        addEventListener(onEvent, nullptr);
    }
    iop::pad::setInputSource(liveSource, nullptr);
    iop::pad::setMotorSink(rumble, nullptr);
}

} // namespace host
