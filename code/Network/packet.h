// One input message for one model object: the whole current input state of its target (the asserted
// actions as bits, ten analogue amounts). Plain value, copied into per-sub-step packet lists.
#pragma once
#include "base/x_types.h"

enum PacketType {
    PKT_INVALID = 0,
    PKT_ACTION = 1, // the only kind built and consumed; the model ignores the others
    PKT_ACK = 2,
    PKT_NACK = 3,
    PKT_UPDATE = 4,
    PKT_LAST = 5 // count of kinds
};

class CPacket {
  public:
    // Always copies exactly ten bytes from parmsList.
    CPacket(int object, PacketType t, int action, unsigned char* parmsList);

    u32 _packetID;       // serial number from next_id
    f32 _timestamp;      // x_GetTime() at construction, seconds
    s32 _affectedObject; // model id of the target
    PacketType _type;
    s32 _action;   // bit n = action n of the target's action enumeration
    u8 _parms[10]; // analogue amounts; the bike controller sends pressures 0 (released) to 255

    static u32 next_id; // 0 at program start, never reset, wraps modulo 2^32
};
