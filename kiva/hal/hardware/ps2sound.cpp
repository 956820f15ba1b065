/*
 * Keeps the tables of samples and voices, shares out sound memory and steps rate and pan ramps;
 * the voice layer does the sound-processor work. A caller makes a sample, makes a voice on it and
 * starts the voice, holding only handles, which are addresses of table entries. Table sizes must
 * be set before kvSoundInit, which allocates by them. Starting a voice loads its data into sound
 * memory if they are not there. kvSoundMaintenance then advances ramps and pauses, releases ended
 * voices and, with the last voice, frees the block of a sample that does not live in sound memory.
 */
#include "hal/hardware/ps2sound.h"

#include "base/x_memory.h"
#include "hal/hardware/ps2soundhw.h"
#include "base/x_memmap.h"

#include <cstdio>
#include <cstring>

namespace {
_SoundMCB* mcbs = nullptr; // numMCBS records, allocated at start-up
} // namespace

_Sample* samples = nullptr;
s32 maxSamples = 50;
_SampleInstance instances[kvSoundVoices];
// All runs in address order, free ones as well as used ones; together they cover the whole area
// without gaps.
_SoundMCB* usedMCB = nullptr;
// Pool of spare records chained through next; it says nothing about how much sound memory is free.
_SoundMCB* freeMCB = nullptr;
s32 numMCBS = 70;
f32 masterVolume = 1.0f;
s32 speakerConfig = 0;
// First voice that creation and maintenance look at: with 2 here, voices 0 and 1 are neither
// handed out nor stepped.
s32 kvSoundStartChannel = 0;
s32 soundSystemInitialized = 0;

namespace {

_SoundMCB* mcb(u32 a) { return host_ptr_as<_SoundMCB>(a); }
u32 addrOf(const void* p) { return ee_addr(p); }

// A sample handle as an entry of the table, or null.
_Sample* sampleOf(u32 h) {
    if (!h || !samples) return nullptr;
    u32 first = ee_addr(&samples[0]);
    // Only the exact address of an entry passes: entries are 56 bytes, so first + 56 is the second
    // sample and first + 60 is refused. A wiped entry still passes and reads as zeros.
    if (h < first || h >= first + sizeof(_Sample) * static_cast<u32>(maxSamples) ||
        (h - first) % sizeof(_Sample))
        return nullptr;
    return host_ptr_as<_Sample>(h);
}

// Checks the address, not the state, so callers test VOICE_ALLOCATED themselves. A slot keeps its
// address for later voices, so a handle held after its sound has ended can reach a newer one.
_SampleInstance* voiceOf(u32 h) {
    u32 first = ee_addr(&instances[0]);
    if (h < first || h >= first + sizeof instances || (h - first) % sizeof(_SampleInstance)) return nullptr;
    return host_ptr_as<_SampleInstance>(h);
}

// The channel number ties the slot to its sound-processor voice, so it has to survive the wipe.
void clearVoice(_SampleInstance& in) {
    s32 channel = in.channel;
    std::memset(&in, 0, sizeof in);
    in.channel = channel;
}

bool playing(const _SampleInstance& in) { return in.status & VOICE_PLAYING; }

void releaseToPool(_SoundMCB* m) {
    m->next = freeMCB ? addrOf(freeMCB) : 0;
    m->prev = 0;
    freeMCB = m;
}

// Unlinks m from the run list and puts its record back in the pool.
void dropRun(_SoundMCB* m) {
    // The neighbours are joined before releaseToPool overwrites m->next. The caller must already
    // have added m's size to a neighbour, or those bytes drop out of the list.
    if (m->prev)
        mcb(m->prev)->next = m->next;
    else
        usedMCB = m->next ? mcb(m->next) : nullptr;
    if (m->next) mcb(m->next)->prev = m->prev;
    releaseToPool(m);
}

} // namespace

// Call before kvSoundInit: the tables are allocated from these numbers, and the handle check and
// table loops rely on them afterwards. 50 samples give 70 run records.
void kvSoundSetMaxSamples(s32 n) {
    if (n < 1) n = 1;
    maxSamples = n;
    numMCBS = n + 20;
}

// Only the low four bits are kept: 18 is stored as 2.
void kvSoundSetSpeakerConfig(s32 config) { speakerConfig = config & 15; }
void kvSoundSetMasterVolume(f32 volume) { masterVolume = volume; }

void kvSoundInit() {
    if (soundSystemInitialized) return;
    kvSoundHardwareInit();
    samples = static_cast<_Sample*>(x_fn_malloc(maxSamples * static_cast<s32>(sizeof(_Sample)), "", 0));
    mcbs = static_cast<_SoundMCB*>(x_fn_malloc(numMCBS * static_cast<s32>(sizeof(_SoundMCB)), "", 0));
    // Both tables or neither. soundSystemInitialized stays 0, so a later call tries again, and
    // until then sample creation returns 0.
    if (!samples || !mcbs) {
        std::printf("No memory for the sound tables\n");
        x_free(samples);
        x_free(mcbs);
        samples = nullptr;
        mcbs = nullptr;
        return;
    }
    std::memset(samples, 0, sizeof(_Sample) * maxSamples);
    kvSoundHardwareStopAllChannels();
    for (s32 i = 0; i < kvSoundVoices; ++i) {
        std::memset(&instances[i], 0, sizeof instances[i]);
        instances[i].channel = i;
    }
    kvSoundInitMemory();
    soundSystemInitialized = 1;
}

// Forgets every allocation. Sample records are not touched, so a soundRam address from before no
// longer has a run behind it.
void kvSoundInitMemory() {
    kvSoundHardwareInitMemory();
    freeMCB = nullptr;
    usedMCB = nullptr;
    if (!mcbs) return;
    std::memset(mcbs, 0, sizeof(_SoundMCB) * numMCBS);
    // Pushing from last to first leaves record 0 at the head of the pool.
    for (s32 i = numMCBS - 1; i >= 0; --i) releaseToPool(&mcbs[i]);
    _SoundMCB* all = freeMCB;
    // Record 0 becomes the single free run, leaving 69 of 70 records in the pool. soundMemTop is
    // itself part of the area, hence the + 1 in the size.
    freeMCB = all->next ? mcb(all->next) : nullptr;
    *all = _SoundMCB{soundMemBottom, 0, soundMemTop - soundMemBottom + 1, 0, 0};
    usedMCB = all;
}

// First fit in address order. The size is not rounded, so the start of the next block follows
// directly from the sizes asked for.
u32 kvSoundAllocMem(u32 size) {
    if (size == 0) return 0;
    for (_SoundMCB* m = usedMCB; m; m = m->next ? mcb(m->next) : nullptr) {
        if (m->status || m->size < size) continue;
        // An exact fit needs no second record, so it succeeds even with an empty pool.
        if (m->size == size) {
            m->status = 1;
            return m->address;
        }
        // A split needs a record for the remainder. Used runs can have free ones between and
        // around them, so 3 used runs may take 7 records; with none left the request fails
        // although the bytes are there.
        if (!freeMCB) return 0;
        // Asking for 300 bytes of a free run of 1000 at A leaves m at A with 300 and rest at A +
        // 300 with 700. rest copies m's old size and link, so it is filled before m changes.
        _SoundMCB* rest = freeMCB;
        freeMCB = rest->next ? mcb(rest->next) : nullptr;
        *rest = _SoundMCB{m->address + size, 0, m->size - size, m->next, addrOf(m)};
        if (m->next) mcb(m->next)->prev = addrOf(rest);
        m->next = addrOf(rest);
        m->size = size;
        m->status = 1;
        return m->address;
    }
    return 0;
}

s32 kvSoundFreeMem(u32 address) {
    _SoundMCB* m = usedMCB;
    while (m && m->address != address) m = m->next ? mcb(m->next) : nullptr;
    if (!m || !m->status) return -1;
    // Merges backwards, then forwards: freeing 50 bytes between free runs of 100 and 200 gives
    // 150, then 350. One step each way is enough, because two free runs never lie side by side.
    if (m->prev && !mcb(m->prev)->status) {
        _SoundMCB* p = mcb(m->prev);
        p->size += m->size;
        dropRun(m);
        // The old record is in the pool now and its links no longer belong to the run list, so the
        // merged run carries on as m.
        m = p;
    }
    if (m->next && !mcb(m->next)->status) {
        _SoundMCB* n = mcb(m->next);
        m->size += n->size;
        dropRun(n);
    }
    m->status = 0;
    return 0;
}

u32 kvSoundCreateSampleFromPointer(_SampleHeaderDisc* header, u32 mainRam, u32 flags, u32 soundRam,
                                   u32 dataBytes) {
    if (!header || !samples) return 0;
    if (header->length < 0 || static_cast<u32>(header->length) > dataBytes) {
        std::printf("kvSoundCreateSampleFromPointer: a sample of %d bytes in %u bytes of data; not loaded\n",
                    header->length, dataBytes);
        return 0;
    }
    // The voices' pitch holds up to four times 48 kHz; rate ramps subtract rates in 32 bits.
    if (header->sampleRate < 1 || header->sampleRate > 192000) {
        std::printf(
            "kvSoundCreateSampleFromPointer: a sample rate of %d Hz is outside 1 to 192000; not loaded\n",
            header->sampleRate);
        return 0;
    }
    _Sample* s = nullptr;
    for (s32 i = 0; i < maxSamples && !s; ++i)
        if (!(samples[i].status & SAMPLE_IN_USE)) s = &samples[i];
    if (!s) {
        std::printf("Failed to allocate sample.  Please increase Max Samples\n");
        return 0;
    }
    std::memset(s, 0, sizeof *s);
    s->status = SAMPLE_IN_USE;
    // Copies the first 36 of the 64 bytes; the two layouts agree up to the reserved part.
    std::memcpy(&s->header, header, sizeof s->header);
    s->iopRam = 0;
    if (s->header.looped) s->status |= SAMPLE_LOOPED;
    switch (flags) {
    case 0:
        s->mainRam = 0;
        s->status |= SAMPLE_IN_SOUNDRAM;
        if (soundRam) {
            // This flag makes kvSoundDestroySample leave the caller's block alone.
            s->status |= SAMPLE_OWN_SOUNDRAM;
            s->soundRam = soundRam;
        } else {
            // A length of 0 yields no address and is refused in the same way as full memory.
            s->soundRam = s->header.length > 0 ? kvSoundAllocMem(static_cast<u32>(s->header.length)) : 0;
            if (!s->soundRam) {
                kvSoundDumpSoundRam();
                std::memset(s, 0, sizeof *s);
                return 0;
            }
        }
        kvSoundHardwareDownloadSample(s, host_ptr(mainRam));
        s->status |= SAMPLE_LOADED;
        break;
    case 1:
        // Only the address is kept. The data are read when a voice starts while the sample is not
        // in sound memory, so they must stay in place as long as the sample may be started.
        s->mainRam = mainRam;
        s->status &= ~(SAMPLE_OWN_SOUNDRAM | SAMPLE_IN_SOUNDRAM | SAMPLE_LOADED);
        s->soundRam = 0;
        break;
    case 3:
        s->mainRam = 0;
        if (soundRam) {
            // For this location the soundRam argument is an IOP address.
            s->status |= SAMPLE_OWN_IOPRAM;
            s->iopRam = soundRam;
        } else {
            s->iopRam = kvSoundAllocIopRam(s->header.length);
            if (!s->iopRam) std::printf("No IOP memory for a sample of %d bytes\n", s->header.length);
        }
        kvSoundHardwareDownloadSampleToIOP(s, host_ptr(mainRam));
        s->status &= ~(SAMPLE_OWN_SOUNDRAM | SAMPLE_IN_SOUNDRAM | SAMPLE_LOADED);
        s->soundRam = 0;
        break;
    default: break;
    }
    return addrOf(s);
}

void kvSoundDestroySample(u32 h, s32 destroyPermanently) {
    _Sample* s = sampleOf(h);
    if (!s) return;
    // Voices go first, since they would otherwise still be playing from the block freed below.
    for (auto& in : instances) {
        if (!(in.status & VOICE_ALLOCATED) || in.sample != h) continue;
        if (playing(in)) kvSoundHardwareStopChannel(in.channel);
        clearVoice(in);
    }
    if (s->soundRam && !(s->status & SAMPLE_OWN_SOUNDRAM)) {
        kvSoundFreeMem(s->soundRam);
        s->soundRam = 0;
        s->status &= ~SAMPLE_LOADED;
    }
    if (s->iopRam && !(s->status & SAMPLE_OWN_IOPRAM)) {
        kvSoundFreeIopRam(static_cast<s32>(s->iopRam));
        s->iopRam = 0;
    }
    // Without the flag the slot stays taken and the handle usable; a main-memory sample is
    // downloaded again at its next start.
    if (destroyPermanently) std::memset(s, 0, sizeof *s);
}

s32 kvSoundGetSampleLength(u32 h) {
    _Sample* s = sampleOf(h);
    return s ? s->header.length : 0;
}

s32 kvSoundGetSampleRate(u32 h) {
    _Sample* s = sampleOf(h);
    return s ? s->header.sampleRate : 0;
}

void kvSoundGetSamplePan(u32 h, _Pan5Dot1* pan) {
    _Sample* s = sampleOf(h);
    if (s && pan) *pan = s->header.pan;
}

u32 kvSoundCreateSampleInstance(u32 h, s32 sampleRate, u32 envelope, _Pan5Dot1* pan) {
    _Sample* s = sampleOf(h);
    if (!s) return 0; // a failed sample creation gives handle 0: no voice for it
    _SampleInstance* in = nullptr;
    for (s32 i = kvSoundStartChannel; i < kvSoundVoices && !in; ++i)
        if (!(instances[i].status & VOICE_ALLOCATED)) in = &instances[i];
    if (!in) return 0;
    if (playing(*in)) kvSoundHardwareStopChannel(in->channel);
    clearVoice(*in);
    in->status = VOICE_ALLOCATED;
    in->sample = h;
    // Lowered when kvSoundMaintenance releases an ended voice; above 0 it keeps a main-memory
    // sample's block from being freed there.
    ++s->useCount;
    // -1 and panValid 0 mean "not set": kvSoundStartSampleInstance fills them from the sample's
    // header. Values passed in go to the channel now and again at the start.
    in->currentSampleRate = -1;
    in->envelope = static_cast<u32>(-1);
    in->panValid = 0;
    if (sampleRate != -1) {
        kvSoundHardwareSetChannelRate(in->channel, sampleRate);
        in->currentSampleRate = sampleRate;
    }
    if (envelope != static_cast<u32>(-1)) {
        kvSoundHardwareSetChannelEnvelope(in->channel, envelope);
        in->envelope = envelope;
    }
    if (pan) {
        kvSoundHardwareSetChannelPan(in->channel, pan);
        in->currentPan = *pan;
        in->panValid = 1;
    }
    return addrOf(in);
}

void kvSoundStartSampleInstance(u32 h) {
    _SampleInstance* in = voiceOf(h);
    if (!in || !(in->status & VOICE_ALLOCATED)) return;
    _Sample* s = sampleOf(in->sample);
    if (!s) return;
    // Main-memory samples get their block here, at the first start or after maintenance has freed
    // it. If none is to be had, the voice is given up and its handle is refused from then on.
    if (!s->soundRam) {
        s->soundRam = s->header.length > 0 ? kvSoundAllocMem(static_cast<u32>(s->header.length)) : 0;
        if (!s->soundRam) {
            std::printf("No sound RAM available to play sample\n");
            if (playing(*in)) kvSoundHardwareStopChannel(in->channel);
            clearVoice(*in);
            return;
        }
        kvSoundHardwareDownloadSample(s, s->mainRam ? host_ptr(s->mainRam) : nullptr);
        s->status |= SAMPLE_LOADED;
    }
    if (in->currentSampleRate == -1) in->currentSampleRate = s->header.sampleRate;
    if (in->envelope == static_cast<u32>(-1)) in->envelope = s->header.envelope;
    if (!in->panValid) {
        in->currentPan = s->header.pan;
        in->panValid = 1;
    }
    kvSoundHardwareSetChannelRate(in->channel, in->currentSampleRate);
    kvSoundHardwareSetChannelEnvelope(in->channel, in->envelope);
    kvSoundHardwareSetChannelPan(in->channel, &in->currentPan);
    // A ramp set before the start is dropped; the voice begins at its current values.
    in->sampleRateTicks = 0;
    in->panTicks = 0;
    kvSoundHardwareSetChannelAddress(in->channel, s->soundRam);
    kvSoundHardwareStartChannel(in->channel);
}

// The slot stays allocated here; kvSoundMaintenance releases it once it finds VOICE_ENDED.
void kvSoundStopSampleInstance(u32 h) {
    _SampleInstance* in = voiceOf(h);
    // A voice started this frame is not marked playing yet; it is stopped all the same.
    if (in && (in->status & VOICE_ALLOCATED)) kvSoundHardwareStopChannel(in->channel);
}

void kvSoundSetSampleInstanceRate(u32 h, s32 sampleRate, s32 ticks) {
    _SampleInstance* in = voiceOf(h);
    if (!in || !(in->status & VOICE_ALLOCATED)) return;
    // Also keeps 0 out of the division below.
    if (ticks < 2) ticks = 1;
    in->desiredSampleRate = sampleRate;
    if (playing(*in)) {
        // The division truncates: 22050 to 44100 Hz in 4 ticks adds 5512 three times, reaching
        // 38586, and the last tick sets 44100 exactly.
        in->deltaSampleRate = (sampleRate - in->currentSampleRate) / ticks;
        in->sampleRateTicks = ticks;
    } else {
        in->currentSampleRate = sampleRate;
        // One tick is left pending for a voice started but not yet marked playing: the first
        // maintenance that finds it playing sends the rate to the channel.
        in->sampleRateTicks = 1;
    }
}

void kvSoundSetSampleInstancePan(u32 h, _Pan5Dot1* pan, s32 ticks) {
    _SampleInstance* in = voiceOf(h);
    if (!in || !pan || !(in->status & VOICE_ALLOCATED)) return;
    if (ticks < 2) ticks = 1;
    in->desiredPan = *pan;
    if (playing(*in)) {
        f32 t = static_cast<f32>(ticks);
        // Same scheme as the rate; the last tick copies desiredPan, so rounding errors do not
        // remain.
        in->deltaPan.panLR = (pan->panLR - in->currentPan.panLR) / t;
        in->deltaPan.panFB = (pan->panFB - in->currentPan.panFB) / t;
        in->deltaPan.panVolume = (pan->panVolume - in->currentPan.panVolume) / t;
        in->deltaPan.centerVolume = (pan->centerVolume - in->currentPan.centerVolume) / t;
        in->deltaPan.lfeVolume = (pan->lfeVolume - in->currentPan.lfeVolume) / t;
        in->panTicks = ticks;
    } else {
        in->currentPan = *pan;
        in->panValid = 1;
        in->panTicks = 1;
    }
}

void kvSoundPauseAllSampleInstances() {
    for (auto& in : instances) {
        if ((in.status & (VOICE_ALLOCATED | VOICE_PLAYING)) != (VOICE_ALLOCATED | VOICE_PLAYING)) continue;
        // A repeated call must not save again: once the pause has taken effect the current rate is
        // 0, and the real one would be lost.
        if (in.status & (VOICE_PAUSED | VOICE_PAUSE_ASKED)) continue;
        in.status |= VOICE_PAUSE_ASKED;
        in.savedSampleRate = in.currentSampleRate;
    }
}

void kvSoundUnpauseAllSampleInstances() {
    for (auto& in : instances) {
        if (!(in.status & VOICE_PAUSED)) continue;
        in.status &= ~VOICE_PAUSED;
        // The current rate is 0 here, so a one-tick ramp restores the saved rate at the next
        // maintenance. A rate ramp cut off by the pause is not continued; a pan ramp goes on where
        // it stood.
        kvSoundSetSampleInstanceRate(addrOf(&in), in.savedSampleRate, 1);
    }
}

void kvSoundStopAllSampleInstances() { kvSoundHardwareStopAllChannels(); }

void kvSoundMaintenance() {
    kvSoundHardwareMaintenance();
    for (s32 i = kvSoundStartChannel; i < kvSoundVoices; ++i) {
        _SampleInstance& in = instances[i];
        if (!(in.status & VOICE_ALLOCATED)) continue;
        // A voice created but not yet marked playing is left alone, with its pending ticks.
        if (!(in.status & (VOICE_PLAYING | VOICE_ENDED | VOICE_PAUSE_ASKED | VOICE_PAUSED))) continue;
        // Tested before the pause bits, so a voice that ends while paused is released too.
        if (in.status & VOICE_ENDED) {
            if (_Sample* s = sampleOf(in.sample)) {
                if (s->useCount) --s->useCount;
                // Samples created in sound memory keep their block, having no main-memory address
                // to reload from.
                if (s->useCount == 0 && !(s->status & SAMPLE_IN_SOUNDRAM)) {
                    if (s->soundRam && !(s->status & SAMPLE_OWN_SOUNDRAM)) kvSoundFreeMem(s->soundRam);
                    s->soundRam = 0;
                    s->status &= ~SAMPLE_LOADED;
                }
            }
            if (playing(in)) kvSoundHardwareStopChannel(in.channel);
            clearVoice(in);
        } else if (in.status & VOICE_PAUSED) {
        } else if (in.status & VOICE_PAUSE_ASKED) {
            // The voice stays allocated and is held at rate 0; from the next call on, the empty
            // branch above freezes its ramps.
            in.status = (in.status & ~VOICE_PAUSE_ASKED) | VOICE_PAUSED;
            in.currentSampleRate = 0;
            kvSoundHardwareSetChannelRate(in.channel, 0);
        } else if (in.status & VOICE_PLAYING) {
            if (in.sampleRateTicks > 0) {
                if (--in.sampleRateTicks == 0)
                    in.currentSampleRate = in.desiredSampleRate;
                else
                    in.currentSampleRate += in.deltaSampleRate;
                kvSoundHardwareSetChannelRate(in.channel, in.currentSampleRate);
            }
            if (in.panTicks > 0) {
                if (--in.panTicks == 0) {
                    in.currentPan = in.desiredPan;
                } else {
                    in.currentPan.panLR += in.deltaPan.panLR;
                    in.currentPan.panFB += in.deltaPan.panFB;
                    in.currentPan.panVolume += in.deltaPan.panVolume;
                    in.currentPan.centerVolume += in.deltaPan.centerVolume;
                    in.currentPan.lfeVolume += in.deltaPan.lfeVolume;
                }
                kvSoundHardwareSetChannelPan(in.channel, &in.currentPan);
            }
        }
    }
    kvSoundHardwareFinishMaintenance();
}

// The totals add up the header lengths of samples in use, not the runs in usedMCB. Without a
// sample table no rows are printed.
void kvSoundDumpSoundRam() {
    const char* dashes = "------------------------------------------------------------";
    std::printf("%s\n---\n--- Dumping Sound Memory...\n---\n%s\n", dashes, dashes);
    std::printf(" Sample # | Sample Size | Sound Ram Addr | Status\n");
    u32 used = 0;
    for (s32 i = 0; samples && i < maxSamples; ++i) {
        const _Sample& s = samples[i];
        if (!(s.status & SAMPLE_IN_USE)) continue;
        std::printf("     %4d |    %8d |         %6x |     %2d\n", i, s.header.length, s.soundRam, s.status);
        used += static_cast<u32>(s.header.length);
    }
    // The area is bottom..top inclusive.
    u32 avail = soundMemTop - used - soundMemBottom + 1;
    std::printf("Total Sound Memory Used:   %10d bytes,  %10f kb\n", used, used / 1024.0);
    std::printf("Sound Memory Available:    %10d bytes,  %10f kb\n", avail, avail / 1024.0);
}
