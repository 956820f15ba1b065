// Turns one rider's controls into bike action packets: throttle, brake, steering, power slides, wheelie,
// stoppie, preload, nitro, leaning and whip in the air, and stunts through the stunt-input walk. A
// packet goes to the bike only when the wanted actions or amounts change. Every human player's pad
// controller embeds one, and so does every computer rider's bike control, so both reach the bike alike.
#pragma once
#include "Network/packet.h"
#include "base/x_types.h"
#include "stunts/StuntNode.h"

#include <vector>

class CBikeController {
  public:
    CBikeController();
    ~CBikeController() {}

    // Digital to analog: amounts 0-7 (up, down, left, right, accelerate, brake, nitro, camera) from their
    // control bits: 0 when up, else pressed[k] when non-zero, else 255. Entries 8 and 9 are kept.
    void DtoA(unsigned char* pressed);
    // One input step from controlFlags and analogControl. Nothing while bikeID names no bike.
    void fillPackets(std::vector<CPacket>& packets);
    // Feeds the stunt walk; the stunt to perform now, or STUNT_INVALID.
    stuntName getStuntName();

    s32 bikeID; // model id of the bike, -1 none
    u8 analogControl[10];
    u8 oldAnalogControl[10];
    u32 controlFlags; // bit n = virtual control n
    u32 oldControlFlags;
    u32 oldBikePacket;
    u32 lastDir;    // stuntDir last entered; DIR_NEUTRAL once the stick was back in the centre
    u32 stuntDelay; // steps at rest on a node before its stunt commits: 15, computer riders 2
};
