// Presentation of the displayed image: an SDL2 window (only when not headless) that shows the display at
// every vertical blank, and PNG capture in any mode (--screenshot at exit, --dump-frames per flip).
//
// The window opens the first time a vertical blank finds a display circuit enabled. The 640 x 512 PAL
// frame is scaled with linear filtering into the largest 4:3 rectangle of the window (black bars).
// A flip, for --dump-frames, is a vertical blank at which gs::displayGeneration() has moved since the
// last dump: the displayed buffer changed (DISPFB base, width or format, or a circuit enable), or
// something was drawn or uploaded into the displayed pages. Field-parity changes of DBY alone are no
// flip. Files are DIR/frame_NNNNNN.png, numbered from 0 in order.
#pragma once

namespace host {

// Run when the GS stand-in starts (its start hook, connect.h); registers the vertical-blank observer and the
// exit hook the options ask for. Safe to call more than once.
void presentationStart();

} // namespace host
