// The sound layer started once per test program, and put back to a known state before every test.
#pragma once
#include "base/x_memory.h"
#include "hal/hardware/ps2sound.h"
#include "hal/hardware/ps2soundhw.h"
#include "platform/ee/ee_memory.h"
#include "platform/iop/spu2.h"
#include "sound_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace soundtest {

// Sample data and headers live in static storage: the layer keeps their console addresses.
struct SampleSlot {
    alignas(16) _SampleHeaderDisc header;
    alignas(16) uint8_t data[64 * 1024];
};

class SoundLayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!soundSystemInitialized) {
            x_MemoryInit();
            kvSoundSetMaxSamples(120);
            kvSoundInit();
        }
    }
    void SetUp() override {
        kvSoundHardwareSetImmediateMode(1);
        kvSoundStopAllSampleInstances();
        for (s32 i = 0; i < maxSamples; ++i)
            if (samples[i].status & SAMPLE_IN_USE) kvSoundDestroySample(ee_addr(&samples[i]), 1);
        for (auto& in : instances) {
            s32 ch = in.channel;
            std::memset(&in, 0, sizeof in);
            in.channel = ch;
        }
        kvSoundInitMemory();
        kvSoundSetSpeakerConfig(1);
        kvSoundSetMasterVolume(1.0f);
        kvSoundHardwareSetSurroundDelay(0);
        runFields(1);
    }
    void TearDown() override { kvSoundHardwareSetImmediateMode(1); }

    // One frame of the game: the sound layer's service, then the next vertical blank.
    static void frame() {
        kvSoundMaintenance();
        runFields(1);
    }

  public:
    // Puts ADPCM data and a header into slot i; returns the header.
    static _SampleHeaderDisc* makeSample(int i, const std::vector<uint8_t>& adpcm, bool looped, s32 rate,
                                         u32 envelope = 0) {
        static SampleSlot slots[4];
        SampleSlot& s = slots[i];
        std::memset(&s.header, 0, sizeof s.header);
        s.header.length = static_cast<s32>(adpcm.size());
        s.header.looped = looped;
        s.header.sampleRate = rate;
        s.header.envelope = envelope;
        s.header.pan = _Pan5Dot1{0.0f, -1.0f, 1.0f, 0.0f, 0.0f};
        std::memcpy(s.data, adpcm.data(), adpcm.size() < sizeof s.data ? adpcm.size() : sizeof s.data);
        return &s.header;
    }
    static constexpr u32 kSlotBytes = sizeof(SampleSlot::data); // the data a slot's header may name
    static u32 dataOf(const _SampleHeaderDisc* h) {
        return ee_addr(reinterpret_cast<const SampleSlot*>(h)->data);
    }
    static const iop::SpuVoice& hw(int core, int voice) { return iop::spu2().core(core).voice[voice]; }
};

} // namespace soundtest
