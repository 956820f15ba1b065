/*
 * Queues copies of stored sound data and then carries them out together: main-memory sources are
 * copied by the CPU, while sound-memory and IOP sources become records of one RPC. fetchIntoBuffer
 * only records a request, processRequests does the work and leaves the queue filled, and
 * cleanupRequests must empty it before the next frame. New sounds take another path:
 * allocateSoundMemory stages them in an IOP block and places them in sound memory at a cursor
 * shared by all managers.
 */
#include "Audio/ps2/PS2AudioMemoryManager.h"

#include "Audio/SoundFactory.h"
#include "Audio/SoundStorage.h"
#include "base/x_memmap.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "platform/ee/kernel.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/sdremote.h"
#include "platform/iop/sifboot.h"

#include <cstdint>

u32 CPS2AudioMemoryManager::nextFreeSpuAddr = CPS2AudioMemoryManager::kSpuStart;
bool CPS2AudioMemoryManager::initialized = false;
sceSifClientData CPS2AudioMemoryManager::rpcBinding = {};

// Functions of the audio-memory module.
enum { AMM_TO_SPU = 1, AMM_ALLOCATED = 3, AMM_FETCH = 4 };

CPS2AudioMemoryManager::CPS2AudioMemoryManager() { Init(); }

void CPS2AudioMemoryManager::Init() {
    // Restarting the cursor hands the same sound memory out again, so sounds placed there earlier
    // must no longer be in use.
    nextFreeSpuAddr = kSpuStart;
    if (!initialized) {
        sceSifInitRpc(0);
        initialized = true;
    }
}

void CPS2AudioMemoryManager::fetchIntoBuffer(int id, CAudioBuffer& dest, unsigned int pos, unsigned int len) {
    CSoundStorage* s = CSoundFactory::getSoundById(id);
    if (!s) {
        x_printf("AudioMemoryManager: fetch of sound %d, which is not loaded\n", id);
        return;
    }
    // The request keeps the raw pSound pointer, so the sound must stay loaded until the queue has
    // been processed.
    requests.push_back({static_cast<s32>(pos), static_cast<s32>(len), s->pSound,
                        CAudioBufferAlias(dest, 0, dest.len), s->soundFlags & 0xF0});
}

// Predicts the layout processRequests produces. With a destination ending in 4, pos + src one byte
// past a word and len 100, front is 12 + 1 = 13; 113 is one over a multiple of 16, so back is 15
// and the whole copy 128 bytes.
void CPS2AudioMemoryManager::getPadLengths(int id, const CAudioBuffer& buffer, unsigned int pos,
                                           unsigned int len, unsigned int& front, unsigned int& back) const {
    CSoundStorage* s = CSoundFactory::getSoundById(id);
    const uintptr_t src = s ? reinterpret_cast<uintptr_t>(s->pSound) : 0;
    const uintptr_t dst = reinterpret_cast<uintptr_t>(buffer.data[0]);
    front = ((dst & 15) ? 16 - (dst & 15) : 0) + ((pos + src) & 3);
    back = ((len + front) & 15) ? 16 - ((len + front) & 15) : 0;
}

void CPS2AudioMemoryManager::processRequests() {
    if (requests.empty()) return;
    batchCount = 0;
    for (request& r : requests) {
        if (!r.source || !r.buffer.data[0] || r.len < 0) continue;
        uintptr_t src = reinterpret_cast<uintptr_t>(r.source) + static_cast<u32>(r.pos);
        u32 len = static_cast<u32>(r.len);
        // The copy starts at the word boundary at or below the wanted byte, so the data itself
        // lands m bytes after the aligned destination.
        const u32 m = src & 3;
        src -= m;
        len += m;
        uintptr_t dst = reinterpret_cast<uintptr_t>(r.buffer.data[0]);
        const u32 d = (dst & 15) ? 16 - (dst & 15) : 0;
        dst += d;
        len += d;
        len = (len + 15) & ~15u;
        // The padded copy may not run past the destination: cut it to what lies inside the buffer.
        const s32 room = r.buffer.len - static_cast<s32>(d);
        if (room <= 0) continue;
        if (len > static_cast<u32>(room)) len = static_cast<u32>(room);
        if (r.location == LOC_IOP || r.location == LOC_SPU) {
            // With a 256-byte buffer and d = 12, room is 244: a 256-byte copy is cut to 244 above
            // and to 240 here.
            len &= ~15u; // the module moves whole 16-byte units
            if (!len) continue;
            if (batchCount >= kBatch) {
                x_printf("AudioMemoryManager: more than %d fetches in a frame; the rest wait\n", kBatch);
                break;
            }
            spu_rpcData[batchCount++] = {static_cast<u32>(src), ee_addr(reinterpret_cast<void*>(dst)), len,
                                         r.location == LOC_IOP ? 1u : 0u};
        } else if (r.location == LOC_MAIN) {
            x_memcpy(reinterpret_cast<void*>(dst), reinterpret_cast<void*>(src), static_cast<s32>(len));
        }
    }
    // Writes the data cache back, so that the DMA finds the finished records in main memory.
    FlushCache(0);
    // NOWAIT returns before the module is done: the records therefore live in a member array, not
    // on the stack, and destinations may still be filling afterwards.
    if (batchCount > 0 && rpcBinding.server)
        sceSifCallRpc(&rpcBinding, AMM_FETCH, SIF_RPCM_NOWAIT, spu_rpcData,
                      batchCount * static_cast<s32>(sizeof(_ammSpuRequest)), nullptr, 0, nullptr, nullptr);
}

void CPS2AudioMemoryManager::cleanupRequests() {
    if (!requests.empty()) requests.clear();
}

// Returns 0 on failure with flags untouched. On success the location is ORed in, so bits 4-7 must
// come in clear: LOC_SPU and LOC_IOP together give 0x70, which processRequests matches to no
// branch.
u32 CPS2AudioMemoryManager::allocateSoundMemory(char* data, int len, unsigned int& flags) {
    if (!data || len <= 0) return 0;
    void* iop = sceSifAllocIopHeap(static_cast<u32>(len));
    if (!iop) {
        x_printf("AudioMemoryManager: no IOP memory for %d bytes\n", len);
        return 0;
    }
    const u32 block = static_cast<u32>(reinterpret_cast<uintptr_t>(iop));
    sceSdTransToIOP(data, block, static_cast<u32>(len), 1);
    const u32 candidate = nextFreeSpuAddr;
    // An odd length takes one more byte to keep the cursor even: 101 bytes at 0x15010 end at
    // 0x15076.
    const u32 end = candidate + static_cast<u32>(len) + (len & 1);
    u32 result;
    if (end < kSpuEnd) {
        nextFreeSpuAddr = end;
        if (rpcBinding.server) {
            _ammSpuRequest req = {candidate, block, static_cast<u32>(len), 0};
            FlushCache(0);
            // Mode 0 waits for the call to complete, so req may live on the stack and the staging
            // block is freed only afterwards.
            sceSifCallRpc(&rpcBinding, AMM_TO_SPU, 0, &req, sizeof req, nullptr, 0, nullptr, nullptr);
        }
        sceSifFreeIopHeap(iop);
        flags |= LOC_SPU;
        result = candidate;
    } else {
        // Sound memory is full, so the staging block itself becomes the sound's home and must
        // later go through freeSoundMemory.
        flags |= LOC_IOP;
        result = block;
    }
    if (rpcBinding.server)
        sceSifCallRpc(&rpcBinding, AMM_ALLOCATED, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
    return result;
}

// Only IOP blocks are given back one by one; sound memory is reclaimed as a whole when Init resets
// the cursor.
void CPS2AudioMemoryManager::freeSoundMemory(char* address, int, unsigned int flags) {
    if ((flags & 0xF0) == LOC_IOP && address) sceSifFreeIopHeap(address);
}
