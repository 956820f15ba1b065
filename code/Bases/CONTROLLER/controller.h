// Base of every controller that turns one player's pad into input packets. It creates the HAL's
// virtual pads once (21 controls each), binds the first pad of each console port to virtual pads 0
// and 1, and lays out its own virtual pad by one of the button presets (0-7, or 99: cross on control
// 20 only).
#pragma once
#include "Network/packet.h"
#include "base/x_types.h"

#include <vector>

class CController {
  public:
    // padNumber 0 or 1; any other pad is refused (message) and reads as nothing pressed.
    CController(unsigned int padNumber, unsigned int preset);
    ~CController(); // destroys every virtual pad; the next controller creates them again

    void mapControllers();
    // Reads the pad and hands its digital bits and the four stick values (left X, left Y, right X,
    // right Y; -127..127, 0 at rest) to PadActionToInputActions.
    void ProcessInput(std::vector<CPacket>& out_packets);
    virtual void PadActionToInputActions(unsigned int state, int* analog,
                                         std::vector<CPacket>& out_packets) = 0;

    s32 _padNumber;
    s32 _preset;
    s32 _activeObject; // set by the derived controller
    u32 _currentDigitalData;
    u32 _previousDigitalData;
    s32 _currentAnalogData[4];
    s32 _previousAnalogData[4];

    static s32 _initialized; // 1 while the virtual pads exist
};
