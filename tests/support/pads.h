// A fresh pad stack for controller tests: the heap, the pump on the virtual clock, the pad library's
// stand-in (which reads host::options().padScript when it starts, if set), the HAL's pads without the
// multitap, and no virtual pads yet.
#pragma once
#include "Bases/CONTROLLER/controller.h"
#include "hal/control.h"
#include "platform/ee/ee_pump.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"

#include "base/x_memory.h"

namespace kvtest {

inline void startPads() {
    x_MemoryInit();
    ee::pumpReset();
    ee::clockInit(ee::ClockMode::Virtual);
    iop::pad::reset();
    kvControlDisableMultitap();
    kvControlInit();
    iop::pad::setInput(0, iop::pad::Input{});
    iop::pad::setInput(1, iop::pad::Input{});
    CController::_initialized = 0;
}

} // namespace kvtest
