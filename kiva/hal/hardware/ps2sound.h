// Sound samples and voices: a table of samples (sound data in sound memory, main memory or IOP memory),
// 24 voices that play them with per-voice rate, envelope and 5.1 pan, ramps over frames, pause and
// resume, and a first-fit allocator of sound memory. Register writes go through the voice layer
// (ps2soundhw.h). Main thread only.
#pragma once
#include "base/x_types.h"

struct _Pan5Dot1 {
    f32 panLR;        // -1 left .. +1 right
    f32 panFB;        // -1 front .. +1 back
    f32 panVolume;    // ordinary sample, 0..1
    f32 centerVolume; // centre-channel sample
    f32 lfeVolume;    // low-frequency sample
};

// Header of a sample as stored in sound banks (64 bytes, little-endian).
struct _SampleHeaderDisc {
    s32 length;     // bytes of sound data
    s32 looped;     // non-zero: looping sample
    s32 sampleRate; // Hz
    u32 envelope;   // 0 or 1
    _Pan5Dot1 pan;
    u8 reserved[28];
};
static_assert(sizeof(_SampleHeaderDisc) == 64, "bank sample header is 64 bytes");

struct _SampleHeaderRam {
    s32 length;
    s32 looped;
    s32 sampleRate;
    u32 envelope;
    _Pan5Dot1 pan;
};
static_assert(sizeof(_SampleHeaderRam) == 36, "the first 36 bytes of the disc header");

// _Sample.status bits.
enum {
    SAMPLE_IN_USE = 0x1,
    SAMPLE_OWN_SOUNDRAM = 0x2, // the sound-memory block belongs to the caller
    SAMPLE_IN_SOUNDRAM = 0x4,  // location 0: lives in sound memory
    SAMPLE_LOADED = 0x20,      // its data are in sound memory now
    SAMPLE_LOOPED = 0x40,
    SAMPLE_OWN_IOPRAM = 0x80, // the IOP block belongs to the caller
};

struct _Sample {
    s32 status;
    u32 useCount; // voices created on it and not yet released
    u32 mainRam;  // main-memory address of the data (location 1), else 0
    u32 soundRam; // sound-memory address of the data, 0 when not there
    u32 iopRam;   // IOP address of the data, 0 when none
    _SampleHeaderRam header;
};

// _SampleInstance.status bits.
enum {
    VOICE_ALLOCATED = 0x1,
    VOICE_PLAYING = 0x2,
    VOICE_ENDED = 0x4,
    VOICE_PAUSE_ASKED = 0x8,
    VOICE_PAUSED = 0x10,
};

struct _SampleInstance {
    s32 status;
    s32 channel;                   // sound-processor voice 0..23
    s32 sampleRateTicks, panTicks; // frames left in the ramps
    s32 panValid;
    u32 envelope;                                                               // -1: the sample's
    s32 currentSampleRate, desiredSampleRate, deltaSampleRate, savedSampleRate; // current -1: the sample's
    _Pan5Dot1 currentPan, desiredPan, deltaPan;
    u32 sample; // address of the _Sample
};

// A run of sound memory; links are addresses of records.
struct _SoundMCB {
    u32 address;
    s32 status; // 1 used, 0 free
    u32 size;   // bytes
    u32 next, prev;
};

constexpr s32 kvSoundVoices = 24;

extern _Sample* samples; // maxSamples entries from the base heap, allocated by kvSoundInit
extern s32 maxSamples;
extern _SampleInstance instances[kvSoundVoices];
extern _SoundMCB* usedMCB;
extern _SoundMCB* freeMCB;
extern s32 numMCBS;
extern f32 masterVolume;
extern s32 speakerConfig;
extern s32 kvSoundStartChannel;
extern s32 soundSystemInitialized;

void kvSoundSetMaxSamples(s32 n);
void kvSoundSetSpeakerConfig(s32 config);
void kvSoundSetMasterVolume(f32 volume);
void kvSoundInit();

// flags: 0 sound memory, 1 main memory, 3 IOP memory. soundRam: a block of the target memory that the
// caller owns, or 0 to allocate one. dataBytes: the bytes at mainRam that belong to the loaded file; a
// header whose length is negative or more than that, or whose rate is outside 1 to 192000 Hz, is refused
// with a message (nothing read). Returns the sample handle, or 0.
u32 kvSoundCreateSampleFromPointer(_SampleHeaderDisc* header, u32 mainRam, u32 flags, u32 soundRam,
                                   u32 dataBytes);
void kvSoundDestroySample(u32 h, s32 destroyPermanently);
s32 kvSoundGetSampleLength(u32 h);
s32 kvSoundGetSampleRate(u32 h);
void kvSoundGetSamplePan(u32 h, _Pan5Dot1* pan);

// sampleRate -1, envelope -1, pan null: the sample's own. Returns the voice handle or 0.
u32 kvSoundCreateSampleInstance(u32 h, s32 sampleRate, u32 envelope, _Pan5Dot1* pan);
void kvSoundStartSampleInstance(u32 h);
void kvSoundStopSampleInstance(u32 h);
void kvSoundSetSampleInstanceRate(u32 h, s32 sampleRate, s32 ticks);
void kvSoundSetSampleInstancePan(u32 h, _Pan5Dot1* pan, s32 ticks);
void kvSoundPauseAllSampleInstances();
void kvSoundUnpauseAllSampleInstances();
void kvSoundStopAllSampleInstances();

// Once per frame.
void kvSoundMaintenance();
void kvSoundDumpSoundRam();

void kvSoundInitMemory();
u32 kvSoundAllocMem(u32 size);   // address, or 0
s32 kvSoundFreeMem(u32 address); // 0, or -1 when no used run starts there
