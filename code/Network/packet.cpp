/*
 * Stamps each input message with the next serial number and the current time, then copies its
 * payload.
 */
#include "Network/packet.h"

#include "base/x_clock.h"

u32 CPacket::next_id = 0;

CPacket::CPacket(int object, PacketType t, int action, unsigned char* parmsList) {
    _packetID = next_id++;
    _timestamp = x_GetTime();
    _affectedObject = object;
    _type = t;
    _action = action;
    for (int i = 0; i < 10; ++i) _parms[i] = parmsList[i];
}
