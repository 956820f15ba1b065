// The pump: what every place where the system waits calls (begin-frame and vertical-blank waits, the
// console libraries' sync calls). The clock, events and observers behind it are in ee_pump.h.
#pragma once

namespace ee {

// Runs everything that is due; if nothing is due, advances time to the next event (at the latest the next
// vertical blank) and runs it. Always returns after at least one event has run.
void pump();
// Runs what is due at the current time only; never advances the clock.
void pumpDue();

} // namespace ee
