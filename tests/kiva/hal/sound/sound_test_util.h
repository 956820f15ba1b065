// Helpers of the sound tests: capturing the mix as a WAV, reading it back, measuring tones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// Starts writing the mix to a fresh WAV file (closing any open output first).
void beginWav(const std::string& name);
// Closes the WAV and returns its interleaved stereo samples (empty on a bad file).
std::vector<int16_t> endWav();

// Runs the pump for `fields` vertical blanks.
void runFields(int fields);

// Frequency of channel ch (0 left, 1 right) over frames [from, to), from rising zero crossings; 0 when
// fewer than two.
double frequency(const std::vector<int16_t>& wav, int ch, size_t from, size_t to);
// Largest absolute sample of channel ch over frames [from, to).
int peak(const std::vector<int16_t>& wav, int ch, size_t from, size_t to);

} // namespace soundtest
