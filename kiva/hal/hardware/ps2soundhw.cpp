/*
 * Queues register writes for the two sound cores and sends them to the driver on the IOP. Channel
 * functions turn a channel number into a voice and one or both cores, then pass records to
 * kvSoundHardwareAddToBatch. That call either sends at once or merges them into Batch until
 * kvSoundHardwareSendBatch copies it to BatchOnIOP and starts the driver on it. Initialisation
 * must come first, because it allocates that IOP buffer. Maintenance works the other way: it reads
 * the end flags back and updates the status bits in instances.
 */
#include "hal/hardware/ps2soundhw.h"

#include "base/x_memmap.h"
#include "platform/ee/kernel.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/sdremote.h"
#include "platform/iop/sifrpc.h"

#include <cstdint>
#include <cstring>

_BatchList Batch;
// An address in IOP memory, not a pointer the EE can follow; 0 until kvSoundHardwareInit has
// allocated the buffer.
u32 BatchOnIOP = 0;
s32 noBatch = 1;
_kvBatchFinished kvbf;
s32 surroundDelay = 0;
s32 soundHardwareInitialized = 0;
u32 soundMemBottom = 0;
u32 soundMemTop = 0;

namespace {

// Per-voice entries are base + voice * 2 + core, so the pitch of voice 5 is 0x020A on core 0 and
// 0x020B on core 1. Key and end-flag entries are base + core and hold one bit per voice.
constexpr u16 kEntryVolL = 0x0000, kEntryVolR = 0x0100, kEntryPitch = 0x0200;
constexpr u16 kEntryAdsr1 = 0x0300, kEntryAdsr2 = 0x0400;
constexpr u16 kEntryKeyOn = 0x1500, kEntryKeyOff = 0x1600, kEntryEndFlags = 0x1700;
constexpr u16 kEntryStartAddr = 0x2040;
constexpr u32 kAllVoices = 0xFFFFFF;

const u16 adsr1[2] = {0x000F, 0x0001};
const u16 adsr2[2] = {0x0008, 0x0040};

// The voice and the cores a channel number drives: 0..23 both cores, 24..47 core 1 only.
bool channelCores(u32 channel, s32& voice, s32& firstCore) {
    if (channel < 24) {
        voice = static_cast<s32>(channel);
        firstCore = 0;
        return true;
    }
    // Channel 30, for example, gives voice 6 with firstCore 1, so loops from firstCore to 1 touch
    // core 1 alone.
    if (channel < 48) {
        voice = static_cast<s32>(channel) - 24;
        firstCore = 1;
        return true;
    }
    return false;
}

// A failure on one core does not stop the write to the other; the result is -1 if either failed.
s32 writeVoice(u32 channel, u16 base, u32 value) {
    s32 v, c0;
    if (!channelCores(channel, v, c0)) return -1;
    s32 rc = 0;
    for (s32 c = c0; c < 2; ++c)
        if (kvSoundHardwareAddToBatch(0, 1, static_cast<u16>(base + v * 2 + c), value) < 0) rc = -1;
    return rc;
}

// In batch mode a non-waiting batch may still be running on the driver: wait for it.
void waitForDriver() {
    if (noBatch) return;
    FlushCache(0);
    while (sceSifCheckStatRpc(&sceSd_gCd) == 1) FlushCache(0);
}

void markEnded(s32 voice) {
    if (voice < 0 || voice >= kvSoundVoices) return;
    instances[voice].status = (instances[voice].status & ~VOICE_PLAYING) | VOICE_ENDED;
}

_BatchCommand* findCommand(s32 cmd, u16 entry) {
    for (u32 i = 0; i < Batch.count; ++i)
        if (Batch.commands[i].func == cmd && Batch.commands[i].entry == entry) return &Batch.commands[i];
    return nullptr;
}

} // namespace

s32 kvSoundHardwareInit() {
    if (soundHardwareInitialized) return -1;
    sceSdRemoteInit();
    if (sceSdRemote(1, 0x8000, 0) == -1) return -1;
    if (sceSifInitIopHeap() < 0) return -1;
    // 0x1000 bytes hold exactly kvBatchMaxCommands records: 512 * 8 = 4096.
    BatchOnIOP = kvSoundAllocIopRam(0x1000);
    if (!BatchOnIOP) return -1;
    std::memset(&Batch, 0, sizeof Batch);
    *reinterpret_cast<volatile u32*>(host_ptr(EE_UNCACHED(ee_addr(&kvbf)))) = 1;
    // Immediate mode is forced so these set-up writes go out one by one now, whatever mode the
    // caller chose; that mode is restored afterwards.
    s32 wasImmediate = noBatch;
    noBatch = 1;
    for (u16 c = 0; c < 2; ++c) {
        kvSoundHardwareAddToBatch(0, 1, static_cast<u16>(0x0980 + c), 0x3FFF);
        kvSoundHardwareAddToBatch(0, 1, static_cast<u16>(0x0A80 + c), 0x3FFF);
    }
    kvSoundHardwareAddToBatch(0, 4, 0x000A, 0x80);
    noBatch = wasImmediate;
    soundHardwareInitialized = 1;
    return 0;
}

// Only the mode changes here. Records already queued stay in Batch and go out with the next send.
void kvSoundHardwareSetImmediateMode(s32 turnOnImmediate) { noBatch = turnOnImmediate; }
void kvSoundHardwareSetSurroundDelay(s32 delayBytes) { surroundDelay = delayBytes; }

s32 kvSoundHardwareAddToBatch(s32 whichBatch, s32 cmd, u16 entry, u32 value) {
    if (whichBatch != 0) return -1;
    if (!noBatch) {
        // Merged key-on and key-off records lose their order; the driver applies key-offs before
        // key-ons, so a later request for a voice takes its bit out of the opposite record.
        if (cmd == 2 && (entry & 0xFF00) == kEntryKeyOn)
            if (_BatchCommand* off = findCommand(2, static_cast<u16>(entry + 0x100))) off->value &= ~value;
        if (cmd == 2 && (entry & 0xFF00) == kEntryKeyOff)
            if (_BatchCommand* on = findCommand(2, static_cast<u16>(entry - 0x100))) on->value &= ~value;
        // Command 2 values are voice masks, so they accumulate: voices 0 and 3 give 1 | 8 = 9 in
        // one record. For other commands the last value wins.
        if (_BatchCommand* same = findCommand(cmd, entry)) {
            if (cmd == 2)
                same->value |= value;
            else
                same->value = value;
            return 0;
        }
    }
    // Checked after merging, so a full batch still accepts changes to registers it already holds
    // and refuses only new ones.
    if (Batch.count >= static_cast<u32>(kvBatchMaxCommands)) return -1;
    Batch.commands[Batch.count++] = _BatchCommand{static_cast<u16>(cmd), entry, value};
    if (noBatch) return kvSoundHardwareSendBatch();
    return 0;
}

s32 kvSoundHardwareSendBatch() {
    if (Batch.count == 0) return 0;
    if (!BatchOnIOP) {
        Batch.count = 0;
        return -1;
    }
    if (!noBatch) {
        // The previous batch may still be read from the same IOP buffer, so it has to finish
        // before the flag is cleared and the buffer overwritten.
        waitForDriver();
        *reinterpret_cast<volatile u32*>(host_ptr(EE_UNCACHED(ee_addr(&kvbf)))) = 0;
        // Appended before count is taken below, so the completion record travels with this batch.
        kvSoundHardwareAddToBatch(0, 6, 0xFFFF, EE_UNCACHED(ee_addr(&kvbf)));
    }
    // The transfer reads main memory, so records still in the data cache must be written back
    // first.
    FlushCache(0);
    u32 count = Batch.count;
    // Emptied before the transfer: if sending fails, the records are dropped, not retried.
    Batch.count = 0;
    if (sceSdTransToIOP(Batch.commands, BatchOnIOP, count * 8, 1) < 0) return -1;
    FlushCache(0);
    if (sceSdRemote(noBatch ? 1 : 0, 0x80B0, BatchOnIOP, 0, count) == -1) return -1;
    return 0;
}

void kvSoundHardwareFinishMaintenance() { kvSoundHardwareSendBatch(); }

void kvSoundHardwareMaintenance() {
    waitForDriver();
    // Only core 0's flags are read, bit v standing for voice v. If the read fails, all statuses
    // stay as they were.
    s32 flags = sceSdRemote(1, 0x8040, kEntryEndFlags + 0);
    if (flags == -1) return;
    for (s32 v = 0; v < kvSoundVoices; ++v) {
        _SampleInstance& in = instances[v];
        // Ended is final here; this loop never brings such a voice back to playing.
        if (in.status & VOICE_ENDED) continue;
        if ((in.status & VOICE_ALLOCATED) && in.sample && samples) {
            // in.sample is a raw address, so it is checked to lie inside the samples array before
            // being followed. A looped sample then stays playing whatever its end flag says, since
            // the hardware raises that flag at each loop end.
            u32 first = ee_addr(&samples[0]), end = ee_addr(&samples[maxSamples]);
            if (in.sample >= first && in.sample < end &&
                (host_ptr_as<_Sample>(in.sample)->status & SAMPLE_LOOPED)) {
                in.status |= VOICE_PLAYING;
                continue;
            }
        }
        // A set flag ends only a voice already marked playing. A voice is first marked playing
        // when its flag is seen clear, so a flag left over from an earlier sound does not end a
        // new one.
        if (flags & (1 << v)) {
            if (in.status & VOICE_PLAYING) in.status = (in.status & ~VOICE_PLAYING) | VOICE_ENDED;
        } else {
            in.status |= VOICE_PLAYING;
        }
    }
}

s32 kvSoundHardwareInitMemory() {
    // Only bounds still at zero get defaults, so limits set beforehand are kept.
    if (!soundMemBottom) soundMemBottom = 0xA020;
    if (!soundMemTop) soundMemTop = 0x1FFFFF;
    return 0;
}

s32 kvSoundHardwareDownloadSample(_Sample* sample, void* source) {
    if (!sample || sample->header.length <= 0) return -1;
    u32 length = static_cast<u32>(sample->header.length);
    u32 block = sample->iopRam;
    bool temporary = false;
    // With its own IOP block, the sample is taken from there and source is not read;
    // kvSoundHardwareDownloadSampleToIOP fills that block. Otherwise a temporary block carries the
    // data across.
    if (!block) {
        block = kvSoundAllocIopRam(sample->header.length);
        if (!block) return -1;
        temporary = true;
        if (sceSdTransToIOP(source, block, length, 1) < 0) {
            kvSoundFreeIopRam(static_cast<s32>(block));
            return -1;
        }
    }
    waitForDriver();
    s32 r = sceSdRemote(1, 0x80D0, 0, 0, block, sample->soundRam, length);
    s32 w = sceSdRemote(1, 0x80F0, 0, 1);
    // Freed only after both driver calls, because the first was given this block as its source.
    if (temporary) kvSoundFreeIopRam(static_cast<s32>(block));
    return (r == -1 || w == -1) ? -1 : 0;
}

s32 kvSoundHardwareDownloadSampleToIOP(_Sample* sample, void* source) {
    if (!sample || !sample->iopRam || sample->header.length <= 0) return -1;
    return sceSdTransToIOP(source, sample->iopRam, static_cast<u32>(sample->header.length), 1) < 0 ? -1 : 0;
}

s32 kvSoundHardwareSetChannelPan(u32 channel, _Pan5Dot1* pan) {
    s32 voice, c0;
    if (!pan || !channelCores(channel, voice, c0)) return -1;
    const f32 K = 16383.0f, M = masterVolume;
    // Pans come from sample files: a value that is not a number counts as the low end.
    auto clamp = [](f32 x, f32 lo, f32 hi) { return !(x >= lo) ? lo : x > hi ? hi : x; };
    f32 panLR = clamp(pan->panLR, -1.0f, 1.0f);
    f32 panFB = clamp(pan->panFB, -1.0f, 1.0f);
    f32 lr = (1.0f + panLR) / 2.0f, fb = (1.0f + panFB) / 2.0f;
    f32 v = 0.0f;
    bool ordinary = false, any = true;
    // The first non-zero volume wins, in the order pan, centre, lfe. Only panVolume makes the
    // sample ordinary, that is, placed by panLR and panFB.
    if (pan->panVolume != 0.0f)
        v = pan->panVolume, ordinary = true;
    else if (pan->centerVolume != 0.0f)
        v = pan->centerVolume;
    else if (pan->lfeVolume != 0.0f)
        v = pan->lfeVolume;
    else
        any = false;
    v = clamp(v, 0.0f, 1.0f);
    s32 left = 0, right = 0, rear = 0; // the rear carries only ordinary samples in configuration 3
    if (any) {
        if (ordinary && speakerConfig == 3) {
            left = static_cast<s32>(K * M * (1.0f - fb) * (1.0f - lr) * v);
            right = static_cast<s32>(K * M * (1.0f - fb) * lr * v);
            rear = static_cast<s32>(K * M * v * fb);
            if (rear > 0x3FFF) rear = 0x3FFF;
        } else {
            // Only ordinary samples in configuration 1 keep their left-right position on this
            // path; everything else is centred.
            if (!(ordinary && speakerConfig == 1)) lr = 0.5f;
            left = static_cast<s32>(K * M * (1.0f - lr) * v);
            right = static_cast<s32>(K * M * lr * v);
        }
    }
    // Bends the linear level upwards with 2x - x²/16383. A centred sample at full volume has x =
    // 8191 and gives 16382 - 4095 = 12287, while 0 and 16383 map to themselves. The rear level
    // does not pass through this.
    auto shape = [](s32 x) {
        s32 y = 2 * x - x * x / 16383;
        return y > 0x3FFF ? 0x3FFF : y;
    };
    left = shape(left);
    right = shape(right);
    s32 rc = 0;
    auto put = [&](s32 c, u16 base, s32 value) {
        // Channels 24 to 47 start at core 1, so their front volumes are skipped and only the rear
        // pair is written.
        if (c < c0) return;
        if (kvSoundHardwareAddToBatch(0, 1, static_cast<u16>(base + voice * 2 + c), static_cast<u32>(value)) <
            0)
            rc = -1;
    };
    put(0, kEntryVolL, left);
    put(0, kEntryVolR, right);
    bool rearOn = speakerConfig & 2;
    put(1, kEntryVolL, rearOn ? rear : 0);
    // The register takes a 15-bit signed volume, so 0x7FFF - rear is -rear - 1: the same level in
    // opposite phase. A rear of 0x1000 gives 0x6FFF, which is -0x1001.
    put(1, kEntryVolR, rearOn ? 0x7FFF - rear : 0);
    return rc;
}

s32 kvSoundHardwareSetChannelRate(u32 channel, s32 sampleRate) {
    // A pitch of 4096 plays at 48000 Hz, so 24000 Hz gives 2048 and 22050 Hz gives 1881, rounded
    // down. The 64-bit product keeps high rates from overflowing.
    s32 pitch = static_cast<s32>(static_cast<s64>(sampleRate) * 4096 / 48000);
    return writeVoice(channel, kEntryPitch, static_cast<u32>(pitch));
}

// envelope picks a matching pair from adsr1 and adsr2. Both writes are tried even if the first
// fails.
s32 kvSoundHardwareSetChannelEnvelope(u32 channel, u32 envelope) {
    if (envelope > 1) return -1;
    s32 a = writeVoice(channel, kEntryAdsr1, adsr1[envelope]);
    s32 b = writeVoice(channel, kEntryAdsr2, adsr2[envelope]);
    return (a < 0 || b < 0) ? -1 : 0;
}

s32 kvSoundHardwareSetChannelAddress(s32 channel, u32 soundRam) {
    s32 voice, c0;
    if (channel < 0 || !channelCores(static_cast<u32>(channel), voice, c0)) return -1;
    s32 rc = 0;
    for (s32 c = c0; c < 2; ++c) {
        // Core 0 starts surroundDelay bytes further into the sample, so the rear on core 1 trails
        // the front by that much.
        u32 addr = c == 0 ? soundRam + static_cast<u32>(surroundDelay) : soundRam;
        if (kvSoundHardwareAddToBatch(0, 3, static_cast<u16>(kEntryStartAddr + voice * 2 + c), addr) < 0)
            rc = -1;
    }
    return rc;
}

// Stopping channel 26, for instance, writes mask 4 (voice 2) to entry 0x1601 alone.
static s32 keyChannel(s32 channel, u16 entry) {
    s32 voice, c0;
    if (channel < 0 || !channelCores(static_cast<u32>(channel), voice, c0)) return -1;
    s32 rc = 0;
    for (s32 c = c0; c < 2; ++c)
        if (kvSoundHardwareAddToBatch(0, 2, static_cast<u16>(entry + c), 1u << voice) < 0) rc = -1;
    return rc;
}

s32 kvSoundHardwareStartChannel(s32 channel) { return keyChannel(channel, kEntryKeyOn); }

s32 kvSoundHardwareStopChannel(s32 channel) {
    s32 rc = keyChannel(channel, kEntryKeyOff);
    // Marked at once, without waiting for the end flag, and even if queuing the key-off failed.
    if (channel >= 0 && channel < kvSoundVoices) markEnded(channel);
    return rc;
}

s32 kvSoundHardwareStopAllChannels() {
    for (s32 v = 0; v < kvSoundVoices; ++v) markEnded(v);
    // Key-ons still waiting in this frame's batch would restart voices after the stop.
    for (u16 c = 0; c < 2; ++c)
        if (_BatchCommand* on = findCommand(2, static_cast<u16>(kEntryKeyOn + c))) on->value = 0;
    // A batch already sent may still hold key-ons, so it must finish before the key-offs below,
    // which bypass the batch and go straight to the driver.
    waitForDriver();
    s32 rc = 0;
    for (u32 c = 0; c < 2; ++c)
        if (sceSdRemote(1, 0x8030, kEntryKeyOff + c, kAllVoices) == -1) rc = -1;
    return rc;
}

void kvSoundHardwareInitChannel(_SampleInstance*) {}

u32 kvSoundAllocIopRam(s32 size) {
    // 0 is also the failure result, so callers test for it alone.
    if (size <= 0) return 0;
    return static_cast<u32>(reinterpret_cast<uintptr_t>(sceSifAllocIopHeap(static_cast<unsigned>(size))));
}

s32 kvSoundFreeIopRam(s32 buffer) {
    // The cast through u32 keeps an address with its top bit set from being sign-extended into a
    // wider pointer.
    return sceSifFreeIopHeap(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(buffer)))) < 0
               ? -1
               : 0;
}
