// Where the pad library's input comes from, chosen when the game starts the pads (scePadInit):
//   --pad-script FILE          the script, field by field (pad_script.h); nothing live
//   a window (not headless)    live input: the keyboard is the pad in port 0; SDL game controllers
//                              take port 0 and then port 1 in the order they are plugged in, by device
//                              instance (two identical controllers are two players); plugging and
//                              unplugging one is inserting and removing its pad; vibration goes to its
//                              rumble
//   headless, no script        an idle pad in port 0, nothing in port 1
//
// Keyboard (key positions of a US layout), all buttons at full pressure, stick keys at full deflection:
//   arrow keys  up down left right        W A S D  left stick
//   K cross     L circle                  T F G H  right stick (T up, G down)
//   J square    I triangle                Z L3     C R3
//   Q L1        E R1                      Return start
//   1 L2        3 R2                      Backspace select
// Controller: A cross, B circle, X square, Y triangle, shoulders L1/R1, triggers L2/R2 (pressure from
// the trigger), sticks and their clicks, back select, start start, d-pad. The small motor drives the
// controller's high-frequency rumble, the large motor its low-frequency rumble.
#pragma once

namespace host {

// Start-up check of --pad-script: reads and parses the file once. False, with a message naming the
// file and line on the console, when it cannot be used; the program then stops before it starts.
bool padScriptCheck();

// Run by scePadInit (the pad library's start hook, connect.h). A script that fails here (not checked at
// start-up) stops the program with 2.
void padInputStart();

} // namespace host
