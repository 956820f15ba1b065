// The voice layer: turns the sound layer's requests into 8-byte command records for the sound driver on
// the IOP. Voice i uses voice i of both cores: core 0 the front pair, core 1 the matrix-encoded rear.
// Commands are sent at once (immediate mode) or collected per frame (batch mode) with writes to one
// register merged.
#pragma once
#include "base/x_types.h"
#include "hal/hardware/ps2sound.h"

// One command record (the wire format of a batch).
struct _BatchCommand {
    u16 func;
    u16 entry;
    u32 value;
};
static_assert(sizeof(_BatchCommand) == 8, "batch record is 8 bytes");

constexpr s32 kvBatchMaxCommands = 512;

struct _BatchList {
    _BatchCommand commands[kvBatchMaxCommands];
    u32 count;
};

struct _kvBatchFinished {
    u32 finished;
};

extern _BatchList Batch;
extern u32 BatchOnIOP;
extern s32 noBatch;
extern _kvBatchFinished kvbf;
extern s32 surroundDelay;
extern s32 soundHardwareInitialized;
extern u32 soundMemBottom;
extern u32 soundMemTop;

s32 kvSoundHardwareInit();
void kvSoundHardwareSetImmediateMode(s32 turnOnImmediate);
void kvSoundHardwareSetSurroundDelay(s32 delayBytes);
s32 kvSoundHardwareAddToBatch(s32 whichBatch, s32 cmd, u16 entry, u32 value);
s32 kvSoundHardwareSendBatch();
void kvSoundHardwareFinishMaintenance();
void kvSoundHardwareMaintenance();
s32 kvSoundHardwareInitMemory();
s32 kvSoundHardwareDownloadSample(_Sample* sample, void* source);
s32 kvSoundHardwareDownloadSampleToIOP(_Sample* sample, void* source);
s32 kvSoundHardwareSetChannelPan(u32 channel, _Pan5Dot1* pan);
s32 kvSoundHardwareSetChannelRate(u32 channel, s32 sampleRate);
s32 kvSoundHardwareSetChannelEnvelope(u32 channel, u32 envelope);
s32 kvSoundHardwareSetChannelAddress(s32 channel, u32 soundRam);
s32 kvSoundHardwareStartChannel(s32 channel);
s32 kvSoundHardwareStopChannel(s32 channel);
s32 kvSoundHardwareStopAllChannels();
void kvSoundHardwareInitChannel(_SampleInstance* instance);
u32 kvSoundAllocIopRam(s32 size);
s32 kvSoundFreeIopRam(s32 buffer);
