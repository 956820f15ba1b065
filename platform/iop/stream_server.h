// The stream server (SIF RPC server 2): plays a playlist of ".STM" files from the disc into the sound
// output, with pause, resume, volume and playlist control.
//
// ".STM" file (little-endian):
//   offset size
//   0      4    magic "KSTM"
//   4      2    version, 1
//   6      2    channels: 1 (mono, played on both sides) or 2 (interleaved left, right)
//   8      4    sample rate in Hz, 8000..48000 (resampled linearly to the 48 kHz output)
//   12     4    frame count (one frame = one 16-bit sample per channel)
//   16     4    data offset from the start of the file, at least 32
//   20     12   reserved, 0
//   data   frame count x channels signed 16-bit PCM samples
// A file shorter than its header, with a wrong magic, version, channel count or rate is refused with a
// console message (that song is silent; the playlist stays on it until told otherwise). A file whose
// data stop early plays what is there.
//
// Functions (argument block as the caller sends it):
//   0 init      {inSize, inSizePadded, outSize, eeNotifyAddr}: playlist cleared, volumes 1, unpaused
//   2 pause music, 3 resume music
//   4 volumes   {f32 musicVol, f32 sfxVol, -, -}: 0..1 each; music scales the stream
//   5 stop streamed effects: this server plays no streamed effects, so nothing stops
//   7 playlist  {nEntries, IOP address of nEntries 64-byte names, nextEntry, eeNotifyAddr}: starts
//               entry nextEntry; at the end of each song the next one starts, after the last the first
//   8 control   {cmd, val, ...}: 0 skip val songs forward, 1 play song val, 2 speaker mode val (1
//               surround; kept, the output is the same stereo either way)
//   9 shut down: playback stops, playlist cleared
// Names are disc paths such as "cdrom0:\AUDIO\NAME.STM" (the device prefix and a ";1" version are
// dropped; components are matched case-insensitively below iop::discFolder() and may not be "."
// or "..").
//
// The playlist information record (16 bytes at eeNotifyAddr of the playlist, written by the server):
//   word 0 entry count, word 1 state (0 stopped, 1 playing, 2 paused), word 2 index of the song now
//   playing, word 3 number of songs started since the playlist was set.
#pragma once
#include <cstdint>

namespace iop {

constexpr uint32_t kStmHeaderSize = 32;

// Registers the server and its input to the sound output (sifrpc starts it on the first bind).
void streamServerStart();

} // namespace iop
