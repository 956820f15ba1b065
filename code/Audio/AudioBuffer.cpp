/*
 * Frees the blocks of owning buffers and lets aliases share them without freeing, so an alias must
 * not be used after its source is gone.
 */
#include "Audio/AudioBuffer.h"

#include "base/x_memory.h"

CAudioBuffer::~CAudioBuffer() {
    for (s32 i = 0; i < nStreams && i < 2; ++i)
        if (data[i]) x_free(data[i]);
}

// The same offset applies to both streams, and a missing stream stays null.
CAudioBufferAlias::CAudioBufferAlias(const CAudioBuffer& buffer, s32 offset, s32 length) {
    len = length >= 0 ? length : buffer.len - offset;
    nStreams = buffer.nStreams;
    for (s32 i = 0; i < nStreams && i < 2; ++i)
        data[i] = buffer.data[i] ? static_cast<u8*>(buffer.data[i]) + offset : nullptr;
}

CAudioBufferAlias::CAudioBufferAlias(const CAudioBufferAlias& other) : CAudioBuffer() { *this = other; }

CAudioBufferAlias& CAudioBufferAlias::operator=(const CAudioBufferAlias& other) {
    len = other.len;
    nStreams = other.nStreams;
    data[0] = other.data[0];
    data[1] = other.data[1];
    return *this;
}

// Runs before the base destructor, which would otherwise free the borrowed blocks.
CAudioBufferAlias::~CAudioBufferAlias() { data[0] = data[1] = nullptr; }
