// A computer rider's hands: turns a decision pass's order into held buttons and analog amounts for its
// own bike controller, which makes the same bike-action packets a player's pad would.
#pragma once
#include "Network/packet.h"
#include "base/x_types.h"

#include <vector>

class CAIControlPacket;
class CBikeController;

class CAIBikeControl {
  public:
    CAIBikeControl();
    ~CAIBikeControl();
    CAIBikeControl(const CAIBikeControl&) = delete;
    CAIBikeControl& operator=(const CAIBikeControl&) = delete;

    // Makes the bike controller on first use (stunt delay 2 steps) and points it at the bike.
    void initWithBikeID(int bikeID);
    // One pass: the order into buttons, then into the controller, which appends a packet on a change.
    void TranslateAndAppend(CAIControlPacket& control, std::vector<CPacket>& packets, bool jitterOverride,
                            int numFrames);
    void UseTheControls(CAIControlPacket& control, int bikeID, bool jitterOverride, int numFrames);
    // Releases every button (not the stunt-started bit).
    void ReleaseButtons();

    // buttonFlags bits.
    enum {
        BTN_LEFT = 0x0001,
        BTN_RIGHT = 0x0002,
        BTN_ACCEL = 0x0004,
        BTN_STUNT_A = 0x0008,
        BTN_STUNT_B = 0x0010,
        BTN_DOWN = 0x0020,
        BTN_UP = 0x0040,
        BTN_NITRO = 0x0080,
        BTN_CAMERA = 0x0100,
        BTN_BRAKE = 0x0200,
        BTN_POWERSLIDE = 0x0400,
        BTN_PRELOAD = 0x0800,
        BTN_STUNT_STARTED = 0x1000
    };

    int buttonTime; // frames until the ground steering may press a new direction
    u32 buttonFlags;
    u32 controlFlags; // the buttons as the bike controller's control bits
    int brakeSpeed;   // not used
    u8 analogControl[10];
    CBikeController* pBikeController;

    static int JITTER_CONTROL; // steering lock, frames

  private:
    // Returns true when the button was not held before.
    bool press(u32 button);
    void release(u32 button);
};
