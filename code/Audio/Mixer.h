// A mixer: a fixed pool of channels for one sound type. Each frame readers ask for channels (a group
// takes a free channel only while under its limit, else it may displace a less important reader of its
// own group); prepare then drives each channel's reader with its parameters before the sound layer's
// service, mix reads their voices back afterwards and frees every channel for the next frame.
#pragma once
#include "Audio/SoundParams.h"
#include "base/x_types.h"

#include <map>
#include <vector>

class CSoundReader;

class CMixer {
  public:
    CMixer(s32 channelCount, u32 type);
    virtual ~CMixer() {}
    virtual void prepare();
    virtual void mix();

    // The channel reader may use, or -1; may stop the reader it displaces.
    s32 findFreeChannel(CSoundReader* reader);
    s32 allocateChannel(CSoundReader* reader);
    CSoundParams& getChannelParams(s32 channel) { return channelParams[channel]; }
    void releaseAllChannels();

    f32 mainVolume = 1.0f;
    s32 nChannels;
    u32 soundType; // low 4 bits of the type served
    u8 locked = 0;
    std::vector<CSoundReader*> channels; // null = free; not owned
    std::vector<CSoundParams> channelParams;
    std::map<s32, s32> soundGroupLimits; // group -> channels it may hold; a missing group gets 0
};
