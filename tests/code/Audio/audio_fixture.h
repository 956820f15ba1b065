// Shared set-up of the audio tests: the heap and the sound layer started once, registries, caches and
// voices emptied before every test, and small sound banks built in memory as mkdisc builds them.
#pragma once
#include "Audio/Envelope.h"
#include "Audio/SoundObject.h"
#include "Audio/SoundStorage.h"
#include "Common/FileManager.h"
#include "Common/ResourceStorage.h"
#include "adpcm_encoder.h"
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_string.h"
#include "hal/hardware/ps2sound.h"
#include "hal/hardware/ps2soundhw.h"
#include "packed_writer.h"
#include "platform/ee/ee_pump.h"
#include "support/registries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace audiotest {

using Bytes = std::vector<u8>;

// A sample sub-file: the 64-byte header, then `data` (the header's length is the data's unless given).
inline Bytes sampleSubFile(const Bytes& data, s32 rate = 22050, s32 looped = 0, s32 length = INT32_MIN) {
    _SampleHeaderDisc h = {};
    h.length = length != INT32_MIN ? length : static_cast<s32>(data.size());
    h.looped = looped;
    h.sampleRate = rate;
    h.pan = _Pan5Dot1{0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    Bytes b(sizeof h + data.size());
    std::memcpy(b.data(), &h, sizeof h);
    if (!data.empty()) std::memcpy(b.data() + sizeof h, data.data(), data.size());
    return b;
}

// A short tone in the sound processor's format (a few blocks; one-shot unless looped).
inline Bytes tone(double hz = 440.0, size_t count = 28 * 40, bool loop = false) {
    std::vector<int16_t> pcm = mkdisc::sineTone(hz, 22050, count, 6000.0);
    return mkdisc::encodeAdpcm(pcm.data(), pcm.size(), loop);
}

// A little-endian word stream (envelope maps).
struct Words {
    Bytes b;
    Words& u(u32 v) {
        b.insert(b.end(), reinterpret_cast<u8*>(&v), reinterpret_cast<u8*>(&v) + 4);
        return *this;
    }
    Words& f(f32 v) {
        b.insert(b.end(), reinterpret_cast<u8*>(&v), reinterpret_cast<u8*>(&v) + 4);
        return *this;
    }
};

// A packed file in a system heap block (the loaders read banks in place); freed with the fixture.
class Bank {
  public:
    explicit Bank(const mkdisc::PackedFile& p) : Bank(p.bytes()) {}
    explicit Bank(const Bytes& b) {
        size_ = static_cast<u32>(b.size());
        data_ = static_cast<u8*>(x_fn_malloc(static_cast<s32>(size_), "", 0));
        std::memcpy(data_, b.data(), b.size());
    }
    ~Bank() { x_free(data_); }
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;
    u8* data() const { return data_; }
    u32 size() const { return size_; }

  private:
    u8* data_ = nullptr;
    u32 size_ = 0;
};

class AudioTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!soundSystemInitialized) {
            if (!x_MemoryReady()) x_MemoryInit();
            kvSoundSetMaxSamples(120);
            kvSoundInit();
        }
    }
    void SetUp() override {
        kvSoundHardwareSetImmediateMode(1);
        kvSoundStopAllSampleInstances();
        clear();
        for (auto& in : instances) {
            const s32 ch = in.channel;
            std::memset(&in, 0, sizeof in);
            in.channel = ch;
        }
        kvSoundInitMemory();
        kvSoundSetMasterVolume(1.0f);
    }
    void TearDown() override { clear(); }
    static void clear() {
        emptyRegistry<CSoundStorage>();
        emptyRegistry<CEnvelopeMap>();
        CSoundObject::parmCache.clear();
    }
    // One frame of the sound layer: its service, then one field of time.
    static void frame() {
        kvSoundMaintenance();
        const uint64_t end = ee::fieldCount() + 1;
        while (ee::fieldCount() < end) ee::pump();
    }
    static const _SampleInstance* voice(u32 handle) { return host_ptr_as<_SampleInstance>(handle); }
    static s32 voicesInUse() {
        s32 n = 0;
        for (const auto& in : instances) n += (in.status & VOICE_ALLOCATED) ? 1 : 0;
        return n;
    }
};

} // namespace audiotest
