// The console's sound view: runs the sound objects, drives its mixers around the sound layer's frame
// service, calls the audio memory manager's frame pair, and talks to the stream server (SIF RPC server 2)
// that plays music and ambience streams: playlist, skip and select, volumes, pause, streamed-effect stop
// and speaker mode. Views are counted: the first initialises the server, the last shuts it down.
#pragma once
#include "Audio/AudioBuffer.h"
#include "Audio/SoundView.h"
#include "base/x_types.h"
#include "platform/iop/sifrpc.h"

class CPS2AudioMemoryManager;

struct _kvtmInitData {
    u32 inSize, inSizePadded, outSize, eeNotifyAddr;
};
struct _kvtmVolumeRequest {
    f32 musicVol, sfxVol;
    u32 pad1, pad2;
};
struct _kvtmPlaylist {
    u32 nEntries;
    u32 entries; // IOP address of nEntries _kvtmFileStreamRequest records
    u32 nextEntry;
    u32 eeNotifyAddr;
};
struct _kvtmFileStreamRequest {
    char fname[64]; // zero-terminated disc path
};
struct _kvtmPlaylistCtl {
    u32 cmd; // 0 skip songs, 1 play song, 2 speaker mode
    u32 val;
    u8 pad[16];
};
static_assert(sizeof(_kvtmInitData) == 16 && sizeof(_kvtmVolumeRequest) == 16 && sizeof(_kvtmPlaylist) == 16);
static_assert(sizeof(_kvtmFileStreamRequest) == 64 && sizeof(_kvtmPlaylistCtl) == 24);

class CPS2SoundView : public CSoundView {
  public:
    explicit CPS2SoundView(CPS2AudioMemoryManager& memoryManager);
    void Init();

    void render() override;
    void update(f32 t) override;
    ~CPS2SoundView() override;
    // Paths longer than 63 characters are cut (the record keeps its terminator). The previous
    // playlist's IOP block is freed.
    void setPlaylist(int count, char** paths) override;
    void playlistSkip(int n) override;
    void playlistSetSong(int n) override;
    int playlistGetSong() override; // the song now playing, as the server reports it
    void setVolume(f32 music, f32 sfx) override;
    void pauseMusic(bool pause) override;
    void stopSFX(bool stop) override;
    void setSpeakerConfig(int config) override;

    CPS2AudioMemoryManager& ps2amm;
    u32 samplesSent = 0;
    f32 lastUpdate = 0.0f;
    CAudioBuffer outputBuffer;
    void* lastTransferDest = nullptr;

    static s32 initCount;
    static sceSifClientData rpcBinding;
    alignas(64) static u8 nextTransferDest[64];
    alignas(16) static u32 playlistInfo[4];
    static u32 playlistBlock; // IOP block of the playlist in use, 0 for none

  private:
    static void call(int function, const void* data, int size, bool writeBack);
    static void freePlaylistBlock();
};
