/*
 * Turns one pad's readings into packets for the object the controller drives. Each step stores the
 * reading, handles the pause control, then lets the current state's handler compare it with the
 * previous reading, which it replaces at the end. enablePause moves between play and menu by
 * swapping _activeObject and the state, keeping the old ones for the return; who owns the pause is
 * settled by the pause object's _playerNum. With two players, the one who pauses locks the other
 * controller, whose readings are then dropped. The pause and end-game menus share processMenu but
 * keep separate button words.
 */
#include "RQGameController.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/DemoLoopManager.h"
#include "Models/HavokBike.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "hal/control.h"
#include "hal/display.h"
#include "particle/random.h"

#include <cstring>

namespace {
// Bit numbers in the digital word, not masks. Bits 0 to 3 are up, down, left and right.
constexpr u32 kPause = 13, kCamera = 9, kTrickCam = 19, kCapture = 20, kAccel = 8;
constexpr u32 kStuntA = 5, kStuntB = 7;
constexpr s32 kDeadZone = 10;

inline bool on(u32 word, u32 control) { return (word >> control) & 1; }

// Model object id as class T; null for an id outside the list, an empty slot or another class.
template <class T> T* objectAs(s32 id) {
    CModel* m = CModel::modelPtr;
    if (!m || id < 0 || static_cast<size_t>(id) >= m->objects.size()) return nullptr;
    return dynamic_cast<T*>(m->objects[static_cast<size_t>(id)]);
}

// The bit that confirms in menus under a control preset: preset 3 gives 5, and a preset not listed
// gives 8. The constructor asks once and keeps the answer in pauseSelect.
u32 confirmControl(s32 preset) {
    switch (preset) {
    case 1: return 10;
    case 3:
    case 4: return 5;
    case 6: return 4;
    default: return 8;
    }
}

// Needs v above the dead zone: 11 gives 2 and 127 gives 234. From 138 on the result would no
// longer fit the byte and would wrap to 0.
inline u8 amountOf(s32 v) { return static_cast<u8>((v - kDeadZone) * 2); }
} // namespace

CRQGameController::CRQGameController(unsigned int padNumber, unsigned int preset)
    : CController(padNumber, preset), frameCounterForRand(0), prevObjID(-1), cameraId(-1), pauseId(-1),
      hudId(-1), endGameId(-1), controlState(STATE_PREGAME), prevControlState(STATE_PREGAME), motorsActive(0),
      controllerLastDir(4), lockedController(0), bikeState(0), bikeButtons(0), pauseState(0), pauseButtons(0),
      pauseSelect(confirmControl(_preset)), pauseWait(0), canBoost(0), demoLoopState(0), demoLoopButtons(0),
      cameraState(0), cameraButtons(0), preGameState(0), preGameButtons(0), endGameState(0),
      endGameButtons(0), sel4Frames(0), sel2Frames(0) {
    std::memset(pressed, 0, sizeof pressed);
}

CRQGameController::~CRQGameController() {}

void CRQGameController::PadActionToInputActions(unsigned int digital, int* analog,
                                                std::vector<CPacket>& packets) {
    // A locked controller leaves before anything is stored, so its previous reading stays the one
    // from before the lock.
    if (lockedController) return;
    ++frameCounterForRand;
    _currentDigitalData = digital;
    for (int i = 0; i < 4; ++i) _currentAnalogData[i] = analog[i];

    if (controlState != STATE_ENDGAME && controlState != STATE_DEMOLOOP) {
        const bool now = on(_currentDigitalData, kPause), before = on(_previousDigitalData, kPause);
        if (now && !before) {
            pauseWait = 1;
        } else if (now && before) {
            // The press sets the count to 1 and each held step adds one, so the fifth step toggles
            // the pause. The value 5 then blocks a second toggle until release. Returning here
            // keeps this step's reading from also reaching the new state's handler.
            if (pauseWait == 4) {
                pauseWait = 5;
                enablePause(0, 0);
                return;
            }
            if (pauseWait < 4) ++pauseWait;
        } else if (!now && before) {
            pauseWait = 0;
        }
    }

    switch (controlState) {
    case STATE_BIKE: processForBike(packets); break;
    case STATE_FREECAM: processForCamera(packets); break;
    case STATE_DEMOLOOP: processForDemoLoop(packets); break;
    case STATE_PAUSED: processForPause(packets); break;
    case STATE_PREGAME: processForPreGame(packets); break;
    case STATE_ENDGAME: processForEndGame(packets); break;
    case STATE_CAPTURE:
        if (on(_currentDigitalData, kCapture) && !on(_previousDigitalData, kCapture)) kvDisplayScreenDump();
        break;
    }
    // In the bike state this word already carries the directions that processForBike derived from
    // the stick.
    _previousDigitalData = _currentDigitalData;
    for (int i = 0; i < 4; ++i) _previousAnalogData[i] = _currentAnalogData[i];
}

void CRQGameController::setState(controllerState state) {
    // The pause must not be broken by the start of the race, so only the state to return to
    // changes. When enablePause later passes STATE_BIKE, prevControlState is no longer
    // STATE_PREGAME and the change goes through.
    if (prevControlState == STATE_PREGAME && controlState == STATE_PAUSED && state == STATE_BIKE) {
        prevControlState = STATE_BIKE; // the start was given during the pause: ride once it ends
        return;
    }
    prevControlState = controlState;
    controlState = state;
    controllerLastDir = 4;
    switch (state) {
    case STATE_BIKE: bikeState = bikeButtons = 0; break;
    case STATE_FREECAM: cameraState = cameraButtons = 0; break;
    case STATE_DEMOLOOP: demoLoopState = demoLoopButtons = 0; break;
    case STATE_PAUSED: pauseState = pauseButtons = 0; break;
    case STATE_PREGAME: preGameState = preGameButtons = 0; break;
    case STATE_ENDGAME: endGameState = endGameButtons = 0; break;
    case STATE_CAPTURE:
        bikeState = bikeButtons = cameraState = cameraButtons = demoLoopState = demoLoopButtons = 0;
        pauseState = pauseButtons = preGameState = preGameButtons = endGameState = endGameButtons = 0;
        break;
    }
    sel2Frames = sel4Frames = 0;
    // Buttons still held across the change are not taken as new presses. The sticks are treated
    // the other way: with zeros as the previous reading, a stick already pushed past the menu
    // threshold counts as a fresh push.
    _previousDigitalData = _currentDigitalData;
    for (int i = 0; i < 4; ++i) _previousAnalogData[i] = 0;
}

void CRQGameController::enablePause(int unplugged, int keepSwitch) {
    CPauseObj* p = objectAs<CPauseObj>(pauseId);
    if (!p) return; // no pause object: nothing to pause
    CRQGameController* other = CRqGame::controller[_padNumber == 0 ? 1 : 0];
    // The other controller is locked and unlocked only in a race with two human players.
    const bool twoPlayers = CRqGame::numOfHumanRacers >= 2 && other && other != this;
    // Starting requires that nobody owns the pause; ending requires this pad to be the owner and
    // plugged in. In any other case, such as the owner's pad being pulled during the menu, only
    // the plug state is recorded below.
    if (_activeObject != pauseId) {
        if (p->_playerNum == -1) {
            setState(STATE_PAUSED);
            // The object being driven must be saved before the next line replaces it; the end of
            // the pause restores it from here.
            prevObjID = _activeObject;
            _activeObject = pauseId;
            p->_playerNum = _padNumber;
            if (!keepSwitch) p->setPauseSwitch(0);
            if (twoPlayers) other->lockedController = 1;
        }
    } else if (p->_playerNum == _padNumber && unplugged == 0) {
        setState(prevControlState);
        _activeObject = prevObjID;
        prevObjID = -1;
        p->_playerNum = -1;
        if (!keepSwitch) p->setPauseSwitch(0);
        if (twoPlayers) other->lockedController = 0;
    }
    // Comes last because it may call enablePause again to hand the pause over, and that relies on
    // the owner and active object set above.
    p->setUnplugged(static_cast<unsigned>(_padNumber), unplugged);
}

void CRQGameController::isPluggedIn() {
    CPauseObj* p = objectAs<CPauseObj>(pauseId);
    // Reporting the pad as present can move the pause to the other player, when this pad owns it
    // and the other one is still out.
    if (p) p->setUnplugged(static_cast<unsigned>(_padNumber), 0);
}

void CRQGameController::setActuators(unsigned int motor0, unsigned int motor1) {
    kvControlSetVirtualPadRumble(static_cast<u32>(_padNumber), 0, motor0);
    // Only the low byte of motor1 counts, both for the rumble and for motorsActive: 0x100 leaves
    // this motor off.
    kvControlSetVirtualPadRumble(static_cast<u32>(_padNumber), 1, motor1 & 0xFF);
    motorsActive = (motor0 != 0 || (motor1 & 0xFF) != 0) ? 1 : 0;
}

void CRQGameController::stopActuators() {
    kvControlSetVirtualPadRumble(static_cast<u32>(_padNumber), 0, 0);
    kvControlSetVirtualPadRumble(static_cast<u32>(_padNumber), 1, 0);
    motorsActive = 0;
}

void CRQGameController::processForBike(std::vector<CPacket>& packets) {
    std::memset(pressed, 0, sizeof pressed);
    CCamera* cam = objectAs<CCamera>(cameraId);
    const u32 cur = _currentDigitalData, prev = _previousDigitalData;

    // Holding the camera control for seven steps: the next follow view, once a hold, never with a stunt
    // button.
    if (on(cur, kCamera) && !on(prev, kCamera)) sel2Frames = 1;
    // A stunt button restarts the count. While both are held, this sets 0 and the hold branch
    // below makes it 1, so after the stunt button is let go six more steps are needed.
    if (on(cur, kCamera) && (on(cur, kStuntA) || on(cur, kStuntB)) && sel2Frames < 7) sel2Frames = 0;
    if (on(cur, kCamera) && on(prev, kCamera)) {
        if (sel2Frames == 6) {
            if (cam) cam->NextCameraSubMode();
            sel2Frames = 7;
        } else if (sel2Frames < 6) {
            ++sel2Frames;
        }
    } else if (!on(cur, kCamera) && on(prev, kCamera)) {
        sel2Frames = 0;
    }

    // Left stick to directions and amounts 2..234; inside the dead zone the pad's buttons stand.
    const s32 x = _currentAnalogData[0], y = _currentAnalogData[1];
    // Each stick direction also clears the opposite bit, so a stick pushed right overrides a left
    // button and the bike never gets both. The amounts in pressed use the same order as the bits:
    // 0 up, 1 down, 2 left, 3 right.
    if (x > kDeadZone) {
        _currentDigitalData = (_currentDigitalData | 0x8) & ~0x4u;
        pressed[3] = amountOf(x);
    } else if (x < -kDeadZone) {
        _currentDigitalData = (_currentDigitalData | 0x4) & ~0x8u;
        pressed[2] = amountOf(-x);
    }
    if (y > kDeadZone) {
        _currentDigitalData = (_currentDigitalData | 0x1) & ~0x2u;
        pressed[0] = amountOf(y);
    } else if (y < -kDeadZone) {
        _currentDigitalData = (_currentDigitalData | 0x2) & ~0x1u;
        pressed[1] = amountOf(-y);
    }

    // Right stick pans the camera, X first.
    const s32 rx = _currentAnalogData[2], ry = _currentAnalogData[3];
    if (cam) {
        if (rx > kDeadZone)
            cam->panCam(3, amountOf(rx));
        else if (rx < -kDeadZone)
            cam->panCam(2, amountOf(-rx));
        if (ry > kDeadZone)
            cam->panCam(0, amountOf(ry));
        else if (ry < -kDeadZone)
            cam->panCam(1, amountOf(-ry));
    }

    // Trick camera: freezes the race through the pause object while this controller keeps riding.
    if (on(cur, kTrickCam) && !on(prev, kTrickCam) && CRqGame::numOfHumanRacers < 2) {
        CPauseObj* p = objectAs<CPauseObj>(pauseId);
        if (p && cam) {
            // Ownership is taken without enablePause, so _activeObject and the state stay on the
            // bike. While it lasts, the normal pause control finds an owner and cannot open the
            // menu.
            if (p->_playerNum == -1) {
                p->_playerNum = _padNumber;
                p->setPauseSwitch(1);
                p->setUnplugged(static_cast<unsigned>(_padNumber), 0);
                // Must follow setPauseSwitch, which sets pauseDraw to 1 when it starts a pause.
                CPauseObj::pauseDraw = 0;
                cam->panCam(1, 0);
                cam->panFreeze = 1;
                cam->matrixCam = 1;
            } else if (p->_playerNum == _padNumber) {
                p->_playerNum = -1;
                // Ends the pause despite looking like the start call above, because wantToPause is
                // already set.
                p->setPauseSwitch(0);
                cam->panFreeze = 0;
            }
        }
    }

    // Copied only now, so that the flags include the stick directions merged in above.
    bikeController.controlFlags = _currentDigitalData;
    bikeController.DtoA(pressed);
    bikeController.fillPackets(packets);
}

// buttons collects what is held and state remembers the last action word sent; both belong to the
// calling menu. The bits match the pauseActions numbers, from 0x2 for up to 0x20 for confirm.
void CRQGameController::processMenu(u32& buttons, u32& state, bool confirmCounts,
                                    std::vector<CPacket>& packets) {
    const u32 start = buttons;
    const u32 cur = _currentDigitalData, prev = _previousDigitalData;
    bool press = false;
    const struct {
        u32 control, bit, amount;
    } edges[5] = {{0, 0x2, 0}, {1, 0x4, 1}, {2, 0x8, 2}, {3, 0x10, 3}, {pauseSelect, 0x20, 4}};
    for (const auto& e : edges) {
        if (on(cur, e.control) && !on(prev, e.control)) {
            buttons |= e.bit;
            pressed[e.amount] = 255;
            // A press in this step protects the direction bits from being cleared by a centred
            // stick further down. confirmCounts decides whether confirm protects them too.
            if (e.amount < 4 || confirmCounts) press = true;
            if (e.control == 3) {
                // Passes on the number of steps counted so far, so the value depends on when the
                // player presses right.
                UpdateRandom(static_cast<long>(frameCounterForRand));
                frameCounterForRand = 128;
            }
        } else if (!on(cur, e.control) && on(prev, e.control)) {
            buttons &= ~e.bit;
            pressed[e.amount] = 0;
        }
    }

    const s32 x = _currentAnalogData[0], x0 = _previousAnalogData[0];
    const s32 y = _currentAnalogData[1], y0 = _previousAnalogData[1];
    auto take = [&](u32 set, u32 clear, u32 amount, s32 v, u32 dir) {
        // One push gives one move: a new direction is taken only after the stick has returned to
        // the centre, which 4 stands for.
        if (controllerLastDir != 4) return;
        buttons = (buttons | set) & ~clear;
        pressed[amount] = amountOf(v);
        controllerLastDir = dir;
    };
    // A push counts on the step where it crosses 100, with left and right tested before up and
    // down. Between 60 and 100 nothing changes, so a stick trembling near the threshold does not
    // repeat the move.
    if (x < -100 && x0 >= -100) {
        take(0x8, 0x10, 2, -x, 2);
    } else if (x > 100 && x0 <= 100) {
        take(0x10, 0x8, 3, x, 3);
    } else if (y > 100 && y0 <= 100) {
        take(0x2, 0x4, 0, y, 0);
    } else if (y < -100 && y0 >= -100) {
        take(0x4, 0x2, 1, -y, 1);
    } else if (x >= -59 && x <= 59 && y >= -59 && y <= 59) {
        controllerLastDir = 4;
        if (!press) {
            // Clears the four directions but not confirm. A direction button held with the stick
            // centred therefore lasts one step: pressing down sends 0x4, and the next step sends
            // 0.
            buttons &= ~0x1Eu;
            for (int i = 0; i < 4; ++i) pressed[i] = 0;
        }
    }

    if (buttons == start) return;
    // Opposite directions are reduced to one, up over down and right over left, the same
    // preference doAction has. Comparing the result with state avoids sending an unchanged word.
    u32 set = 0;
    if (buttons & 0x2)
        set |= 0x2;
    else if (buttons & 0x4)
        set |= 0x4;
    if (buttons & 0x10)
        set |= 0x10;
    else if (buttons & 0x8)
        set |= 0x8;
    set |= buttons & 0x20;
    if (set != state) {
        packets.emplace_back(_activeObject, PKT_ACTION, static_cast<int>(set), pressed);
        state = set;
    }
}

void CRQGameController::processForPause(std::vector<CPacket>& packets) {
    processMenu(pauseButtons, pauseState, true, packets);
}

void CRQGameController::processForEndGame(std::vector<CPacket>& packets) {
    processMenu(endGameButtons, endGameState, false, packets);
}

void CRQGameController::processForPreGame(std::vector<CPacket>& packets) {
    if (!objectAs<HavokBike>(_activeObject)) return; // the start line's packets are the bike's alone
    const u32 start = preGameButtons;
    if (on(_currentDigitalData, kAccel) && !on(_previousDigitalData, kAccel)) {
        CCamera* cam0 = nullptr;
        if (CRqGame::view && CRqGame::view[0]) cam0 = objectAs<CCamera>(CRqGame::view[0]->_cameraID);
        // The first accelerator press during camera mode 5 only skips the camera's introduction
        // and sends no packet, as preGameButtons is unchanged. canBoost then makes later presses
        // go to the bike. View 0's camera decides for both views of a split screen.
        if (canBoost == 0 && cam0 && cam0->Mode == 5) {
            cam0->skipPregame();
            if (CRqGame::splitScreen == 1 && CRqGame::view[1]) {
                CCamera* cam1 = objectAs<CCamera>(CRqGame::view[1]->_cameraID);
                if (cam1) cam1->skipPregame();
            }
            canBoost = 1;
        } else {
            preGameButtons |= 0x2;
            pressed[4] = 255;
        }
    } else if (!on(_currentDigitalData, kAccel) && on(_previousDigitalData, kAccel)) {
        preGameButtons &= ~0x2u;
        pressed[4] = 0;
    }
    if (preGameButtons == start) return;
    const u32 set = (preGameButtons & 0x2) ? 0x2 : 0;
    if (set != preGameState) {
        packets.emplace_back(_activeObject, PKT_ACTION, static_cast<int>(set), pressed);
        preGameState = set;
    }
}

// Sends no packets. A break needs a new press of a listed control, so a button already held when
// the state began does not end the demo.
void CRQGameController::processForDemoLoop(std::vector<CPacket>&) {
    static const u32 kBreaks[9] = {13, 12, 8, 11, 9, 6, 4, 5, 7};
    for (u32 c : kBreaks)
        if (on(_currentDigitalData, c) && !on(_previousDigitalData, c)) {
            if (CDemoLoopManager::DLManPtr) CDemoLoopManager::DLManPtr->forceDemoLoopBreak();
            return; // once per call
        }
}
