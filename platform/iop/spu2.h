// The sound processor: two cores of 24 voices over 2 MiB of sound memory, mixed at 48 kHz stereo.
//
// Each voice plays the console's ADPCM (16-byte blocks of 28 samples; byte 0 shift and filter, byte 1
// loop flags) from its start address, at PITCH / 4096 input samples per output sample (0x1000 = 48 kHz,
// at most 0x3FFF), linearly interpolated, through an ADSR envelope (0..0x7FFF) and its left and right
// volumes (15-bit signed, 0x3FFF = unity, values with bit 14 set invert the phase). Voices of a core
// are summed and scaled by that core's master volume; both cores and the external input (the stream
// server's PCM) make the output, clamped to 16 bits.
//
// Time: the model is advanced in step with the main processor's clock, one output sample every 6144
// cycles. Every register change first mixes the samples due up to now (catchUp), and every vertical
// blank mixes the rest of the field (960 samples) and hands it to the host's audio output.
//
// Bad data stops only the voice concerned, with a console message: a start address outside sound
// memory, a voice that runs off the end of sound memory, an ADPCM block with a filter above 4.
#pragma once
#include <cstddef>
#include <cstdint>

namespace iop {

constexpr uint32_t kSpuMemBytes = 2u << 20;
constexpr int kSpuVoices = 24;
constexpr int kSpuRate = 48000;
constexpr uint64_t kCyclesPerSpuSample = 6144; // 294,912,000 / 48,000

enum VoiceReg { VP_VOLL = 0, VP_VOLR = 1, VP_PITCH = 2, VP_ADSR1 = 3, VP_ADSR2 = 4 };
enum EnvPhase : uint8_t { ENV_OFF, ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE };

struct SpuVoice {
    uint16_t vol[2]; // VOLL, VOLR
    uint16_t pitch;
    uint16_t adsr1, adsr2;
    uint32_t ssa;  // start address (bytes)
    uint32_t lsax; // loop address (bytes)
    uint32_t nax;  // address of the block being played (bytes)
    // Playback state.
    EnvPhase phase;
    int32_t env; // ENVX, 0..0x7FFF
    uint32_t envCounter;
    uint32_t pos;   // play position in 1/4096 samples from d[0]; 28 << 12 or more: the next block
    int32_t p1, p2; // ADPCM history
    uint8_t flags;  // loop flags of the block in d[1..28]; 0xFF before the first block
    int16_t d[29];  // the last sample of the previous block, then the current block
    // The block after the current one is decoded a sample at a time while the current one is mixed, so
    // that the decoder's recurrence overlaps the mixing. nxState 1: nxDone samples of the block at
    // nxAddr are in nx, with history nxH1, nxH2, and the rest of nx holds its residuals (the nibbles
    // scaled by its shift). Any write to sound memory drops it.
    uint8_t nxState;
    uint8_t nxDone;
    uint32_t nxAddr;
    int32_t nxH1, nxH2;
    int16_t nx[28];
};

struct SpuCore {
    SpuVoice voice[kSpuVoices];
    uint16_t mvol[2]; // MVOLL, MVOLR
    uint32_t endx;    // bit v: voice v passed a block with LOOP_END since its key-on
    uint16_t attr;    // core attribute word (command 4 of the driver); no effect on the mix
};

// External stereo input added to the output: fn adds `frames` interleaved L/R samples into `mix`.
using SpuInputFn = void (*)(void* ctx, int32_t* mix, int frames);

class Spu2 {
  public:
    Spu2();
    ~Spu2(); // frees the sound memory
    Spu2(const Spu2&) = delete;
    Spu2& operator=(const Spu2&) = delete;
    void reset(); // voices off, registers cleared; sound memory is kept

    uint8_t* memory() { return mem_; }
    // Copies into sound memory; false (with a message) when [addr, addr + size) leaves the 2 MiB.
    bool write(uint32_t addr, const void* src, uint32_t size);

    void setVoiceParam(int core, int voice, VoiceReg reg, uint16_t value);
    void setStartAddress(int core, int voice, uint32_t byteAddr);
    void setMasterVolume(int core, int side, uint16_t value);
    void setAttr(int core, uint16_t value) { core_[core & 1].attr = value; }
    void keyOn(int core, uint32_t mask);
    void keyOff(int core, uint32_t mask);
    uint32_t endFlags(int core) const { return core_[core & 1].endx; }
    const SpuCore& core(int c) const { return core_[c & 1]; }

    void setInput(SpuInputFn fn, void* ctx) {
        inputFn_ = fn;
        inputCtx_ = ctx;
    }

    // Mixes `frames` output samples (interleaved stereo) into out.
    void mix(int16_t* out, int frames);

  private:
    void mixVoice(int c, int v, int32_t* __restrict acc, int frames);
    bool loadBlock(int c, int v);
    void stopVoice(SpuVoice& vc) {
        vc.phase = ENV_OFF;
        vc.env = 0;
    }

    uint8_t* mem_;
    SpuCore core_[2];
    SpuInputFn inputFn_ = nullptr;
    void* inputCtx_ = nullptr;
    int32_t acc_[2][2 * 1024];
    int32_t ext_[2 * 1024];
};

// The console's one sound processor, clocked by the pump once spu2Start has run.
Spu2& spu2();
// Where the mix goes (the host's audio outputs). start runs when the clocking starts; write takes every
// mixed chunk, 48 kHz interleaved stereo. Installed once by the host; without one the mix is dropped.
struct AudioSink {
    void (*start)() = nullptr;
    void (*write)(const int16_t* stereo, size_t frames) = nullptr;
};
void setAudioSink(const AudioSink& sink);
// Starts the clocking (vertical-blank observer) and the audio sink; idempotent.
void spu2Start();
// Mixes every sample due up to the current cycle and hands it to the audio sink.
void spu2CatchUp();
// Output samples mixed since start (each one 6144 cycles).
uint64_t spu2SamplesMixed();

// The output stage of mix: value i is both cores' sums (each within +-2^20, as 24 voices make them)
// times their master gains m[core][i & 1] (15-bit signed, in 1/16384, shifted down 14), plus the
// external input, clamped to 16 bits. wide: sixteen values at a time where the processor has AVX2,
// the same values.
void mixOutput(int16_t* out, const int32_t* core0, const int32_t* core1, const int32_t* ext,
               const int32_t (&m)[2][2], int count, bool wide);
// Whether mix takes the wide output stage (where the processor has it; on by default).
void setWideMix(bool on);

// One ADPCM block: decodes 28 samples with history p1, p2 (updated). Returns false for a filter
// above 4 (the samples are then silence and the history is kept).
bool adpcmDecodeBlock(const uint8_t* block, int16_t* out, int32_t& p1, int32_t& p2);

} // namespace iop
