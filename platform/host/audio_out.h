// The host end of the sound mix: 48 kHz interleaved stereo 16-bit samples from the sound processor go
// to the SDL2 audio device when there is a window (not headless), to the WAV file of --audio-out, to
// both, or nowhere. The device is fed by queueing, from the same mix that the WAV receives, so a
// headless WAV is the deterministic record of what a window run would play.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// Opens the outputs that host::options() asks for; idempotent until audioOutClose.
void audioOutStart();
void audioOutWrite(const int16_t* stereo, size_t frames);
// Completes and closes the WAV file and the device (also run as an exit hook). A later
// audioOutStart opens them again (the WAV is rewritten from the start).
void audioOutClose();
// Frames written since the outputs were opened.
uint64_t audioOutFrames();

} // namespace host
