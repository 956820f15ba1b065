/*
 * Drives the console's sound frame and sends music commands to the stream server. In update the
 * mixers prepare and the memory manager then sends the queued fetches; in render the mixers mix
 * and the queue is emptied, so the two must alternate. The music methods each pack a small record
 * and pass it to call, which uses one RPC binding shared by all views. initCount, also shared,
 * ties the server's start and shutdown to the first and last view.
 */
#include "Audio/ps2/PS2SoundView.h"

#include "Audio/Mixer.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "hal/hardware/ps2sound.h"
#include "hal/hardware/ps2soundhw.h"
#include "platform/ee/kernel.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/sdremote.h"
#include "platform/iop/sifboot.h"

#include <cstdint>

s32 CPS2SoundView::initCount = 0;
sceSifClientData CPS2SoundView::rpcBinding = {};
// Init gives this address to the server. Size and alignment fill exactly one 64-byte data-cache
// line, so no other variable shares it.
alignas(64) u8 CPS2SoundView::nextTransferDest[64];
alignas(16) u32 CPS2SoundView::playlistInfo[4];
u32 CPS2SoundView::playlistBlock = 0;

namespace {
constexpr unsigned int kStreamServer = 2;
enum {
    TM_INIT = 0,
    TM_PAUSE = 2,
    TM_RESUME = 3,
    TM_VOLUME = 4,
    TM_STOP_SFX = 5,
    TM_PLAYLIST = 7,
    TM_CONTROL = 8,
    TM_SHUTDOWN = 9
};
constexpr s32 kSurroundDelay = 0x30;
constexpr u32 kOutSize = 0x2000;
constexpr s32 kBindRetryIdle = 10000;
} // namespace

CPS2SoundView::CPS2SoundView(CPS2AudioMemoryManager& memoryManager)
    : CSoundView(memoryManager), ps2amm(memoryManager) {
    // The length must be set before Init runs, because Init derives the server's input size from
    // it: 4 gives 8.
    outputBuffer.len = 4;
    outputBuffer.nStreams = 1;
    outputBuffer.data[0] = x_fn_malloc(outputBuffer.len, "", 0);
    Init();
}

void CPS2SoundView::call(int function, const void* data, int size, bool writeBack) {
    if (writeBack) FlushCache(0);
    // Mode 0 waits for completion, so callers can pass a record from their own stack. No reply
    // buffer is given; results come back through the notify addresses.
    sceSifCallRpc(&rpcBinding, function, 0, data, size, nullptr, 0, nullptr, nullptr);
}

void CPS2SoundView::Init() {
    // Later views are only counted; the server keeps the sizes given by the first.
    if (initCount > 0) {
        ++initCount;
        return;
    }
    kvSoundHardwareSetSurroundDelay(kSurroundDelay);
    sceSifInitRpc(0);
    // The binding is static and outlives the last view, so a view made after a shutdown skips the
    // bind but still sends TM_INIT.
    if (!rpcBinding.server) {
        // Until the server has registered on the IOP, the bind returns with server still null. The
        // loop has no other exit, so the stream module must be loaded before the first view is
        // made.
        for (;;) {
            sceSifBindRpc(&rpcBinding, kStreamServer, 0);
            if (rpcBinding.server) break;
            for (s32 i = 0; i < kBindRetryIdle; ++i)
                __asm__ volatile("" ::: "memory"); // idle, not optimised away
        }
    }
    _kvtmInitData init = {};
    init.inSize = 2 * static_cast<u32>(outputBuffer.len);
    init.inSizePadded = init.inSize; // already a whole number of words
    init.outSize = kOutSize;
    init.eeNotifyAddr = ee_addr(nextTransferDest);
    call(TM_INIT, &init, sizeof init, true);
    kvSoundHardwareSetImmediateMode(0);
    ++initCount;
}

void CPS2SoundView::freePlaylistBlock() {
    if (playlistBlock) sceSifFreeIopHeap(reinterpret_cast<void*>(static_cast<uintptr_t>(playlistBlock)));
    playlistBlock = 0;
}

CPS2SoundView::~CPS2SoundView() {
    if (--initCount == 0) {
        call(TM_SHUTDOWN, nullptr, 0, false);
        // The server has dropped its playlist: its names may go.
        freePlaylistBlock();
        kvSoundHardwareSetSurroundDelay(0);
        kvSoundHardwareSetImmediateMode(1);
    }
    // outputBuffer frees its block.
}

void CPS2SoundView::update(f32 t) {
    CSoundView::update(t);
    for (CMixer* m : mixers)
        if (m) m->prepare();
    // Comes last, so that fetches queued by the objects and mixers above go out in this same
    // frame.
    ps2amm.processRequests();
}

void CPS2SoundView::render() {
    CSoundView::render();
    kvSoundMaintenance();
    for (CMixer* m : mixers)
        if (m) m->mix();
    // The queue is emptied here and not in update: a second update without a render between them
    // would send the same fetches again.
    ps2amm.cleanupRequests();
}

// Builds fixed 64-byte name records in main memory, copies them to an IOP block and then sends the
// server a descriptor pointing at that block. Each early return leaves the current playlist and
// its block as they were.
void CPS2SoundView::setPlaylist(int count, char** paths) {
    if (count <= 0 || !paths) return;
    const s32 bytes = count * static_cast<s32>(sizeof(_kvtmFileStreamRequest));
    auto* names = static_cast<_kvtmFileStreamRequest*>(x_fn_malloc(bytes, "", 0));
    if (!names) return;
    // The copy below leaves out the terminator, so this zero fill is what ends each name. A null
    // path becomes an empty name.
    x_memset(names, 0, bytes);
    for (int i = 0; i < count; ++i) {
        const char* p = paths[i] ? paths[i] : "";
        const s32 n = x_strlen(p);
        if (n >= static_cast<s32>(sizeof names[i].fname))
            x_printf("PS2SoundView: stream path %s is longer than %d characters; cut\n", p,
                     static_cast<s32>(sizeof names[i].fname) - 1);
        // Keep the terminator: the server reads a zero-terminated name.
        x_memcpy(names[i].fname, p, n < 63 ? n : 63);
    }
    void* iop = sceSifAllocIopHeap(static_cast<u32>(bytes));
    if (!iop) {
        x_printf("PS2SoundView: no IOP memory for a playlist of %d songs\n", count);
        x_free(names);
        return;
    }
    const u32 block = static_cast<u32>(reinterpret_cast<uintptr_t>(iop));
    // The names were written through the cache and must reach main memory before the transfer
    // reads them.
    FlushCache(0);
    sceSdTransToIOP(names, block, static_cast<u32>(bytes), 1);
    _kvtmPlaylist pl = {};
    pl.nEntries = static_cast<u32>(count);
    pl.entries = block;
    pl.nextEntry = 0;
    pl.eeNotifyAddr = ee_addr(playlistInfo);
    call(TM_PLAYLIST, &pl, sizeof pl, true);
    // The server now plays from the new names: the old ones may go.
    freePlaylistBlock();
    playlistBlock = block;
    x_free(names);
}

void CPS2SoundView::playlistSkip(int n) {
    _kvtmPlaylistCtl c = {};
    // Commands share one record and differ in cmd. A negative n travels as its two's complement,
    // -1 as 0xFFFFFFFF.
    c.cmd = 0;
    c.val = static_cast<u32>(n);
    call(TM_CONTROL, &c, sizeof c, true);
}

void CPS2SoundView::playlistSetSong(int n) {
    _kvtmPlaylistCtl c = {};
    c.cmd = 1;
    c.val = static_cast<u32>(n);
    call(TM_CONTROL, &c, sizeof c, false);
}

int CPS2SoundView::playlistGetSong() {
    // The server writes this array without the compiler knowing, so volatile forces a fresh load
    // at each call. The server learns the address in setPlaylist; until then the result is 0.
    return static_cast<int>(reinterpret_cast<volatile u32*>(playlistInfo)[2]);
}

void CPS2SoundView::setVolume(f32 music, f32 sfx) {
    musicVol = music;
    sfxVol = sfx;
    _kvtmVolumeRequest v = {};
    v.musicVol = music;
    v.sfxVol = sfx;
    call(TM_VOLUME, &v, sizeof v, true);
    // The effects volume is needed twice: the server scales its streams, while the samples played
    // by the sound layer take it from here.
    kvSoundSetMasterVolume(sfx);
}

void CPS2SoundView::pauseMusic(bool pause) { call(pause ? TM_PAUSE : TM_RESUME, nullptr, 0, false); }

void CPS2SoundView::stopSFX(bool stop) {
    kvSoundMaintenance();
    // Sent for both values of stop; only the sample instances are treated differently below.
    call(TM_STOP_SFX, nullptr, 0, false);
    if (stop)
        kvSoundPauseAllSampleInstances();
    else
        kvSoundUnpauseAllSampleInstances();
}

void CPS2SoundView::setSpeakerConfig(int config) {
    kvSoundSetSpeakerConfig(config);
    _kvtmPlaylistCtl c = {};
    c.cmd = 2;
    // Only the lowest bit reaches the server: config 3 sends 1, config 2 sends 0. The sound layer
    // gets the whole value.
    c.val = (config & 1) ? 1u : 0u;
    call(TM_CONTROL, &c, sizeof c, false);
}
