/*
 * Each input step turns the held control bits and amounts into one word of bike actions, and
 * queues a packet when that word or the amounts differ from the step before. fillPackets drives
 * the step: it reads the bike's air state, takes either the stunt path or the lean and whip path,
 * then adds steering. getStuntName serves the stunt path and finds fresh presses by comparing the
 * amounts with their old copies, so those copies may be refreshed only after it has run.
 */
#include "BikeController.h"

#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "stunts/StuntMgr.h"

#include <cstring>

namespace {
// Control bits (bit n = virtual control n).
enum : u32 {
    C_UP = 0x1,
    C_DOWN = 0x2,
    C_LEFT = 0x4,
    C_RIGHT = 0x8,
    C_PRELOAD = 0x10,
    C_STUNT_A = 0x20,
    C_SLIDE = 0x40, // power slide on the ground, whip in the air
    C_STUNT_B = 0x80,
    C_ACCEL = 0x100,
    C_CAMERA = 0x200,
    C_BRAKE = 0x400,
    C_NITRO = 0x800,
};
// Position k here is index k in analogControl, which is not the bit order: nitro (0x800) is amount
// 6 and camera (0x200) amount 7.
constexpr u32 kAmountBits[8] = {C_UP, C_DOWN, C_LEFT, C_RIGHT, C_ACCEL, C_BRAKE, C_NITRO, C_CAMERA};
// Amounts from 120 to 180 count neither as a press nor as centred. A stick going 190, 170, 185
// makes a fresh press of the same direction, which lastDir then swallows.
constexpr u32 kPressed = 181; // amount that counts as a direction press
constexpr u32 kCentred = 120; // all four below: the stick is back in the centre

inline u32 bit(bikeActions a) { return 1u << a; }

HavokBike* bikeOf(s32 id) {
    CModel* m = CModel::modelPtr;
    if (!m || id < 0 || static_cast<size_t>(id) >= m->objects.size()) return nullptr;
    return dynamic_cast<HavokBike*>(m->objects[static_cast<size_t>(id)]);
}
} // namespace

CBikeController::CBikeController()
    : bikeID(-1), controlFlags(0), oldControlFlags(0), oldBikePacket(0), lastDir(DIR_NEUTRAL),
      stuntDelay(15) {
    std::memset(analogControl, 0, sizeof analogControl);
    std::memset(oldAnalogControl, 0, sizeof oldAnalogControl);
}

void CBikeController::DtoA(unsigned char* pressed) {
    for (u32 k = 0; k < 8; ++k) {
        if (!(controlFlags & kAmountBits[k]))
            analogControl[k] = 0;
        else
            analogControl[k] = pressed[k] ? pressed[k] : 255;
    }
}

void CBikeController::fillPackets(std::vector<CPacket>& packets) {
    if (bikeID < 0) return;
    HavokBike* bike = bikeOf(bikeID);
    if (!bike) return; // not a bike: nothing sent, nothing kept
    const u32 f = controlFlags;
    // Stunts need an airborne bike that has either flown more than 20 frames or has more than 0.5
    // left before landing. A long jump thus opens the window early, a low hop only from frame 21.
    const bool window =
        ((bike->flags >> BIKE_INAIR) & 1) && (bike->framesInAir > 20 || bike->getTimeToLand() > 0.5f);
    CStuntMgr* stunts = CStuntMgr::theStuntMgr;

    u32 a = 0;
    if (f & C_BRAKE) a |= bit(BIKEACTION_BRAKE);
    if (f & C_ACCEL) a |= bit(BIKEACTION_ACCEL);
    if (f & C_PRELOAD) a |= bit(BIKEACTION_PRELOAD);
    if (f & C_NITRO) a |= bit(BIKEACTION_NITRO);
    // Inside the window the same button means a stunt. With brake and throttle both held the
    // stoppie wins; with neither, the button adds nothing.
    if ((f & C_STUNT_A) && !window) {
        if (f & C_BRAKE)
            a |= bit(BIKEACTION_STOPPIE);
        else if (f & C_ACCEL)
            a |= bit(BIKEACTION_WHEELIE);
    }

    bool steer = true;
    if (window) {
        if (f & (C_STUNT_A | C_STUNT_B)) {
            const stuntName s = getStuntName();
            if (s != STUNT_INVALID) {
                analogControl[8] = static_cast<u8>(s);
                analogControl[9] = static_cast<u8>(stunts ? stunts->isReversed(bikeID) : 0);
                a |= bit(BIKEACTION_STUNT);
                // Forgetting the direction lets the next stunt begin with the same one without
                // centring the stick, though the amount must still cross 181 again.
                lastDir = DIR_NEUTRAL;
            }
            // Directions are stunt input while a stunt button is held, so they do not steer even
            // when no stunt came out.
            steer = false;
        } else if (oldControlFlags & (C_STUNT_A | C_STUNT_B)) {
            // This branch lasts one step after release, because oldControlFlags then loses the
            // stunt bits. The stunt and its reversed flag are read before the walk is reset.
            stuntName s = STUNT_INVALID;
            s32 reversed = 0;
            if (stunts) {
                s = stunts->getStunt(bikeID, 1, 15);
                reversed = stunts->isReversed(bikeID);
                stunts->reset(bikeID);
            }
            if (s != STUNT_INVALID) {
                analogControl[8] = static_cast<u8>(s);
                analogControl[9] = static_cast<u8>(reversed);
                a |= bit(BIKEACTION_STUNT);
            }
            lastDir = DIR_NEUTRAL;
            steer = false;
        } else {
            if (f & C_DOWN)
                a |= bit(BIKEACTION_BACK);
            else if (f & C_UP)
                a |= bit(BIKEACTION_FORWARD);
            if (f & C_SLIDE) a |= bit(BIKEACTION_WHIP);
        }
    } else {
        if (stunts) stunts->reset(bikeID);
        lastDir = DIR_NEUTRAL;
    }

    // Left wins when both directions are held. The three-button slide is tested first, since the
    // two-button tests would match it too.
    if (steer && (f & (C_LEFT | C_RIGHT))) {
        const bool left = f & C_LEFT;
        const bool brake = f & C_BRAKE, accel = f & C_ACCEL, slide = f & C_SLIDE;
        bikeActions act;
        if (brake && accel && slide)
            act = left ? BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE : BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE;
        else if (brake && slide)
            act = left ? BIKEACTION_LEFT_POWERSLIDE_BRAKE : BIKEACTION_RIGHT_POWERSLIDE_BRAKE;
        else if (accel && slide)
            act = left ? BIKEACTION_LEFT_POWERSLIDE_ACCEL : BIKEACTION_RIGHT_POWERSLIDE_ACCEL;
        else
            act = left ? BIKEACTION_LEFT_TURN : BIKEACTION_RIGHT_TURN;
        a |= bit(act);
    }

    // All ten amounts are compared, so a stick moving by one unit sends a packet even when the
    // actions stay the same.
    if (a != oldBikePacket || std::memcmp(analogControl, oldAnalogControl, sizeof analogControl) != 0)
        packets.emplace_back(bikeID, PKT_ACTION, static_cast<int>(a), analogControl);
    oldControlFlags = f;
    oldBikePacket = a;
    std::memcpy(oldAnalogControl, analogControl, sizeof analogControl);
}

stuntName CBikeController::getStuntName() {
    CStuntMgr* stunts = CStuntMgr::theStuntMgr;
    if (!stunts) return STUNT_INVALID;
    const bool a = controlFlags & C_STUNT_A, b = controlFlags & C_STUNT_B;
    if (a && b)
        stunts->setStuntType(bikeID, STUNT_TYPE_BOTH);
    else if (a)
        stunts->setStuntType(bikeID, STUNT_TYPE_A);
    else if (b)
        stunts->setStuntType(bikeID, STUNT_TYPE_B);
    else
        return STUNT_INVALID;

    // Amounts 0-3 are up, down, left, right; tested up, down, right, left.
    static const struct {
        u32 amount;
        stuntDir dir;
    } kOrder[4] = {{0, DIR_UP}, {1, DIR_DOWN}, {3, DIR_RIGHT}, {2, DIR_LEFT}};
    // One step feeds at most one direction. If up and right cross 181 together, up is taken, and
    // by the next step right is no longer a fresh press.
    for (const auto& o : kOrder) {
        if (analogControl[o.amount] >= kPressed && oldAnalogControl[o.amount] < kPressed) {
            // A repeated direction ends the search without feeding the walk.
            if (o.dir == static_cast<stuntDir>(lastDir)) break;
            lastDir = o.dir;
            const stuntName s = stunts->addButtonPress(bikeID, o.dir);
            if (s != STUNT_INVALID) return s;
            return stunts->getStunt(bikeID, 0, stuntDelay);
        }
    }
    bool centred = true;
    for (u32 k = 0; k < 4; ++k) centred = centred && analogControl[k] < kCentred;
    // A new press decides alone; only without one does a centred stick re-arm.
    bool newPress = false;
    for (u32 k = 0; k < 4; ++k)
        newPress = newPress || (analogControl[k] >= kPressed && oldAnalogControl[k] < kPressed);
    if (!newPress && centred) lastDir = DIR_NEUTRAL;
    return stunts->getStunt(bikeID, 0, stuntDelay);
}
