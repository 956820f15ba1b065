// The console's audio memory manager. Fetches queue during a frame and go as one batch of at most 40
// records to the audio-memory module on the IOP (processRequests, at the end of the sound view's update);
// render drops the queue. Sound memory is a bump allocator from 0x15010 up to 0x1FFFFF, restarted by each
// new manager. The module's client is bound only if a module answers; unbound, nothing is sent.
#pragma once
#include "Audio/AudioBuffer.h"
#include "Audio/AudioMemoryManager.h"
#include "base/x_types.h"
#include "platform/iop/sifrpc.h"

#include <vector>

struct _ammSpuRequest {
    u32 spu_addr;   // sound-memory address (in a fetch: the source, sound or IOP memory)
    u32 other_addr; // the IOP block (allocation) or the main-memory destination (fetch)
    u32 size;       // bytes
    u32 loc;        // 0 sound memory, 1 IOP memory
};
static_assert(sizeof(_ammSpuRequest) == 16);

struct _sifDmaRecord {
    u32 data, addr, size, mode;
};

class CPS2AudioMemoryManager : public CAudioMemoryManager {
  public:
    static constexpr s32 kBatch = 40;         // records per frame
    static constexpr u32 kSpuStart = 0x15010; // first free sound-memory byte after the driver's own
    static constexpr u32 kSpuEnd = 0x1FFFFF;  // allocations end below this
    enum : u32 { LOC_MAIN = 0x10, LOC_SPU = 0x30, LOC_IOP = 0x40 };

    struct request {
        s32 pos;
        s32 len;
        void* source; // the stored sound's bytes
        CAudioBufferAlias buffer;
        u32 location; // bits 4-7 of the storage's flags
    };

    CPS2AudioMemoryManager();
    void Init();

    void fetchIntoBuffer(int id, CAudioBuffer& dest, unsigned int pos, unsigned int len) override;
    void getPadLengths(int id, const CAudioBuffer& buffer, unsigned int pos, unsigned int len,
                       unsigned int& front, unsigned int& back) const override;
    u32 allocateSoundMemory(char* data, int len, unsigned int& flags) override;
    void freeSoundMemory(char* address, int len, unsigned int flags) override;
    virtual ~CPS2AudioMemoryManager() {}

    void processRequests();
    void cleanupRequests();

    std::vector<request> requests;
    _sifDmaRecord iop_rpcData[kBatch] = {};
    _ammSpuRequest spu_rpcData[kBatch] = {};
    s32 batchCount = 0; // records of the last batch

    static u32 nextFreeSpuAddr;
    static bool initialized;
    static sceSifClientData rpcBinding;
};
