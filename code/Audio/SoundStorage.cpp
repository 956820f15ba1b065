/*
 * Copies a bank sample behind 48 bytes of silence and hands it to the sound layer, in one of three
 * memories. The constructor leaves sample at 0 on failure, and the destructor undoes whatever was
 * made, using the stored location to pick the matching free call.
 */
#include "Audio/SoundStorage.h"

#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_string.h"
#include "hal/hardware/ps2sound.h"
#include "hal/hardware/ps2soundhw.h"

// Voices start on a block of silence: the sound layer's length includes these leading zero bytes.
static constexpr s32 kLeadIn = 48;

CKivaSoundStorage::CKivaSoundStorage(_SampleHeaderDisc* header, s32 location) : kivaSndLoc(location) {
    soundFlags = 7;
    if (location != 0 && location != 1 && location != 3) return; // no such memory: an empty storage
    const s32 length = header->length;
    const s32 total = length + kLeadIn;
    u8* buffer = static_cast<u8*>(x_fn_malloc(total, "", 0));
    if (!buffer) return;
    // Zeroing makes the lead-in silent. A header length of 1000 gives a total of 1048, with the
    // data starting at byte 48.
    x_memset(buffer, 0, total);
    x_memcpy(buffer + kLeadIn, reinterpret_cast<u8*>(header) + sizeof(_SampleHeaderDisc), length);
    header->length = total;
    if (location == 0) {
        sample = kvSoundCreateSampleFromPointer(header, ee_addr(buffer), 0, 0, static_cast<u32>(total));
        x_free(buffer);
    } else if (location == 1) {
        pSound = buffer;
        sample = kvSoundCreateSampleFromPointer(header, ee_addr(buffer), 1, 0, static_cast<u32>(total));
    } else {
        const u32 iop = kvSoundAllocIopRam(total);
        if (iop) {
            // An IOP address kept in a pointer field: it serves for freeing through the sound
            // layer and must not be dereferenced or passed to x_free.
            pSound = reinterpret_cast<void*>(static_cast<uintptr_t>(iop));
            sample = kvSoundCreateSampleFromPointer(header, ee_addr(buffer), 3, iop, static_cast<u32>(total));
        }
        x_free(buffer);
    }
    if (sample) nSamples = static_cast<u32>(kvSoundGetSampleLength(sample));
}

CKivaSoundStorage::~CKivaSoundStorage() {
    // The sample goes before the bytes it was made from.
    if (sample) kvSoundDestroySample(sample, 1);
    if (pSound) {
        if (kivaSndLoc == 1)
            x_free(pSound);
        else if (kivaSndLoc == 3)
            kvSoundFreeIopRam(static_cast<s32>(reinterpret_cast<uintptr_t>(pSound)));
    }
    pSound = nullptr;
}
