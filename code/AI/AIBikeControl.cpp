/*
 * Turns one order into held buttons, their control bits and analog amounts, then hands these to
 * the bike controller to make packets. Button state lasts between passes, so each pass must
 * release what it no longer wants. A stunt step and an airborne order each take their own branch
 * and return early; a ground order goes through steering, extra buttons, then brake and throttle.
 * A frame countdown, restarted by fresh presses, keeps ground steering from flickering between
 * directions.
 */
#include "AI/AIBikeControl.h"

#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"
#include "BikeController.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "RqGame.h"

#include <cmath>

int CAIBikeControl::JITTER_CONTROL = 4;

namespace {

// Per button: its control-flag bit and analog slot (-1 none).
struct ButtonMap {
    u32 button, control;
    int slot;
};
constexpr ButtonMap kButtons[] = {
    {CAIBikeControl::BTN_LEFT, 0x004, 2},        {CAIBikeControl::BTN_RIGHT, 0x008, 3},
    {CAIBikeControl::BTN_ACCEL, 0x100, 4},       {CAIBikeControl::BTN_STUNT_A, 0x020, -1},
    {CAIBikeControl::BTN_STUNT_B, 0x080, -1},    {CAIBikeControl::BTN_DOWN, 0x002, 1},
    {CAIBikeControl::BTN_UP, 0x001, 0},          {CAIBikeControl::BTN_NITRO, 0x800, 6},
    {CAIBikeControl::BTN_CAMERA, 0x200, 7},      {CAIBikeControl::BTN_BRAKE, 0x400, 5},
    {CAIBikeControl::BTN_POWERSLIDE, 0x040, -1}, {CAIBikeControl::BTN_PRELOAD, 0x010, -1},
};

// Null for a bit outside the table, such as BTN_STUNT_STARTED. press and release use the result
// unchecked, so they must be given a button listed in kButtons.
const ButtonMap* mapOf(u32 button) {
    for (const ButtonMap& m : kButtons)
        if (m.button == button) return &m;
    return nullptr;
}

} // namespace

CAIBikeControl::CAIBikeControl()
    : buttonTime(4), buttonFlags(0), controlFlags(0), brakeSpeed(0), analogControl{},
      pBikeController(nullptr) {}

CAIBikeControl::~CAIBikeControl() { delete pBikeController; }

void CAIBikeControl::initWithBikeID(int bikeID) {
    if (!pBikeController) {
        pBikeController = new CBikeController;
        pBikeController->stuntDelay = 2;
    }
    pBikeController->bikeID = bikeID;
}

// Writes the analog slot even when the button is already held, so a reduced throttle jumps back to
// 255. A partial amount must therefore be set after the press. The result lets callers restart the
// steering lock on a fresh press and not on a held one.
bool CAIBikeControl::press(u32 button) {
    const ButtonMap* m = mapOf(button);
    const bool fresh = !(buttonFlags & button);
    if (fresh) {
        buttonFlags |= button;
        controlFlags |= m->control;
    }
    if (m->slot >= 0) analogControl[m->slot] = 255;
    return fresh;
}

void CAIBikeControl::release(u32 button) {
    const ButtonMap* m = mapOf(button);
    if (buttonFlags & button) {
        buttonFlags &= ~button;
        controlFlags &= ~m->control;
    }
    if (m->slot >= 0) analogControl[m->slot] = 0;
}

void CAIBikeControl::ReleaseButtons() {
    for (const ButtonMap& m : kButtons) release(m.button);
}

void CAIBikeControl::TranslateAndAppend(CAIControlPacket& control, std::vector<CPacket>& packets,
                                        bool jitterOverride, int numFrames) {
    if (!pBikeController) return;
    // If the bike is not found this changes nothing, and the previous buttons are copied to the
    // controller again.
    UseTheControls(control, pBikeController->bikeID, jitterOverride, numFrames);
    for (int i = 0; i < 10; ++i) pBikeController->analogControl[i] = analogControl[i];
    pBikeController->controlFlags = controlFlags;
    pBikeController->fillPackets(packets);
}

void CAIBikeControl::UseTheControls(CAIControlPacket& control, int bikeID, bool jitterOverride,
                                    int numFrames) {
    HavokBike* bike = CAIPreCalc::bikeWithId(bikeID);
    if (!bike) return;
    const rqVector3d F = bike->forwardDir;
    const rqVector3d curVel = bike->linearVelocity * 100.0f;
    const float curMag = CAIPreCalc::lengthOf(curVel);
    const rqVector3d m = control.moveVec;
    const float tol = control.tolerance;
    const rqVector3d upCrossF(F.z, 0, -F.x); // (0, 1, 0) x F
    // Positive means the wanted direction lies to the right: facing (0, 0, 1) with moveVec (0.3,
    // 0, 0.95), side is 0.3, beyond a tolerance of 0.2. moveVec is not normalized here, so its
    // length scales side against the tolerance.
    const float side = upCrossF * m;

    buttonTime -= numFrames;
    if (control.aiFlags & AIFLAG_STUNT_STEP) {
        // The first pass of a stunt clears the buttons and presses just the stunt buttons;
        // directions follow from the next pass on. The started bit has no table entry, so
        // ReleaseButtons leaves it set, and the direction cases leave the stunt buttons held.
        if (!(buttonFlags & BTN_STUNT_STARTED)) {
            buttonFlags |= BTN_STUNT_STARTED;
            ReleaseButtons();
            if (control.stuntI2 == STUNT_TYPE_A || control.stuntI2 == STUNT_TYPE_BOTH) press(BTN_STUNT_A);
            if (control.stuntI2 == STUNT_TYPE_B || control.stuntI2 == STUNT_TYPE_BOTH) press(BTN_STUNT_B);
            return;
        }
        switch (control.stuntInfo) {
        case DIR_LEFT: release(BTN_DOWN), release(BTN_UP), release(BTN_RIGHT), press(BTN_LEFT); break;
        case DIR_RIGHT: release(BTN_DOWN), release(BTN_UP), press(BTN_RIGHT), release(BTN_LEFT); break;
        case DIR_UP: release(BTN_DOWN), press(BTN_UP), release(BTN_RIGHT), release(BTN_LEFT); break;
        case DIR_DOWN: press(BTN_DOWN), release(BTN_UP), release(BTN_RIGHT), release(BTN_LEFT); break;
        case DIR_NUM_DIRS:
        case DIR_NEUTRAL: release(BTN_DOWN), release(BTN_UP), release(BTN_RIGHT), release(BTN_LEFT); break;
        default: break;
        }
        return;
    }
    // Brake and nitro are decided anew each pass, so a set BTN_BRAKE further down means this pass
    // pressed it. Clearing the started bit lets the next stunt begin with its opening press.
    release(BTN_CAMERA), release(BTN_BRAKE), release(BTN_NITRO), release(BTN_STUNT_B), release(BTN_STUNT_A);
    buttonFlags &= ~static_cast<u32>(BTN_STUNT_STARTED);

    if (control.aiFlags & AIFLAG_IN_AIR) {
        // Nose too low gives a negative d: F.y 0.1 against a wanted 0.5 is -0.4, which presses up.
        const float d = F.y - m.y;
        if (d < -tol)
            press(BTN_UP), release(BTN_DOWN);
        else if (d > tol)
            press(BTN_DOWN), release(BTN_UP);
        else
            release(BTN_UP), release(BTN_DOWN);
        if (side > tol) {
            if (press(BTN_RIGHT)) buttonTime = JITTER_CONTROL;
        } else if (side < -tol) {
            if (press(BTN_LEFT)) buttonTime = JITTER_CONTROL;
        } else {
            release(BTN_LEFT), release(BTN_RIGHT);
        }
        // Leaves throttle, power slide and preload as they were before this pass.
        return;
    }

    // The lock holds back new presses here, while the releases further down ignore it, so a wrong
    // direction is let go at once.
    if (buttonTime <= 0 || jitterOverride) {
        if (side > tol) {
            if (press(BTN_RIGHT)) buttonTime = JITTER_CONTROL;
        } else if (side < -tol) {
            if (press(BTN_LEFT)) buttonTime = JITTER_CONTROL;
        }
        // Nitro was released above, so this press is always fresh and restarts the lock. Without
        // the override, nitro then stays off until the lock runs out.
        if ((control.aiFlags & AIFLAG_NITRO) && bike->nitrosAvailable != 0)
            if (press(BTN_NITRO)) buttonTime = JITTER_CONTROL;
    }
    if (control.aiFlags & AIFLAG_STUNT_BUTTON) press(BTN_STUNT_A);
    if (control.aiFlags & AIFLAG_POWERSLIDE) press(BTN_POWERSLIDE);
    if (control.aiFlags & AIFLAG_PRELOAD)
        press(BTN_PRELOAD);
    else
        release(BTN_PRELOAD);
    if (!(control.aiFlags & AIFLAG_STUNT_BUTTON)) release(BTN_STUNT_A);
    if (!(control.aiFlags & AIFLAG_POWERSLIDE)) release(BTN_POWERSLIDE);

    if (side > tol) {
        release(BTN_LEFT);
    } else if (side < -tol) {
        // Within the dead band but moving against the wanted direction, the rider has to turn
        // round; right is the fixed choice, and the lock does not apply.
        release(BTN_RIGHT);
    } else if (m * curVel < 0) {
        if (press(BTN_RIGHT)) buttonTime = JITTER_CONTROL;
        release(BTN_LEFT);
    } else {
        release(BTN_LEFT), release(BTN_RIGHT);
    }

    // Speed in percent of top speed; a bike without a top speed counts as standing.
    const float top = bike->attributes.maximumSpeed / 2.16f;
    const float pct = 100 * bike->linearVelocityMag / top;
    // The finite test keeps NaN or infinity out of the integer conversion.
    const int actual = bike->attributes.maximumSpeed > 0 && std::isfinite(pct) ? static_cast<int>(pct) : 0;
    const int target = control.speed;
    // During a power slide the speed comparison is skipped, so the brake depends on being off the
    // line and fast.
    if (buttonFlags & BTN_POWERSLIDE) {
        if ((control.aiFlags & AIFLAG_OFF_LINE) && curMag > 500) press(BTN_BRAKE), release(BTN_ACCEL);
    } else if (target < actual - 10) {
        press(BTN_BRAKE), release(BTN_ACCEL);
    }
    if ((buttonFlags & BTN_BRAKE) || target <= 0) return;
    const CGameOptions* options = CRqGame::gameOptions;
    // Holds the riders to about a quarter of top speed with a light throttle; the amount must
    // follow press, which writes 255.
    if (options && (options->_cheatList & (1u << CHEAT_SLOW_AI))) {
        if (actual < 25) {
            press(BTN_ACCEL);
            analogControl[4] = 25;
        } else {
            release(BTN_ACCEL);
        }
        return;
    }
    press(BTN_ACCEL);
    // Overshoots the target to close the gap sooner: target 80 at 70 percent gives 90, target 100
    // at 40 gives 160, capped to 150. Target 5 at 12 percent is inside the brake slack and gives
    // -2, raised to 0.
    int amount = 2 * target - actual >= 151 ? 150 : 2 * target - actual;
    if (amount < 0) amount = 0; // below the target a negative amount would wrap to a wide-open throttle
    analogControl[4] = static_cast<u8>(amount);
}
