// Audio buffers: descriptors of one or two equal streams of bytes in main memory. A buffer owns its
// blocks; an alias points into another buffer's blocks and owns nothing.
#pragma once
#include "base/x_types.h"

class CAudioBuffer {
  public:
    CAudioBuffer() {}
    CAudioBuffer(const CAudioBuffer&) = delete;
    CAudioBuffer& operator=(const CAudioBuffer&) = delete;
    virtual ~CAudioBuffer(); // frees each stream's block below nStreams

    s32 len = 0;      // bytes per stream
    s32 nStreams = 0; // 1 or 2
    void* data[2] = {nullptr, nullptr};
};

class CAudioBufferAlias : public CAudioBuffer {
  public:
    CAudioBufferAlias() {}
    // length < 0: the rest of the buffer from offset.
    CAudioBufferAlias(const CAudioBuffer& buffer, s32 offset, s32 length);
    CAudioBufferAlias(const CAudioBufferAlias& other);
    CAudioBufferAlias& operator=(const CAudioBufferAlias& other);
    ~CAudioBufferAlias() override; // clears its pointers: nothing is freed
};
