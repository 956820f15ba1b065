// The sound view: the view kind whose objects are sound objects; its camera id names the listener. Every
// frame its objects ask it for mixer channels for their readers. Its objects belong to the sound kind's
// recycle bin, made by the first sound view and deleted (with every sound object) by the first one
// destroyed. The console's view (CPS2SoundView) adds the mixers' frame and the music stream commands.
#pragma once
#include "Bases/VIEW/view.h"
#include "base/x_types.h"

#include <vector>

class CAudioMemoryManager;
class CMixer;
class CSoundParams;
class CSoundReader;

class CSoundView : public CView<CSoundView> {
  public:
    explicit CSoundView(CAudioMemoryManager& memoryManager);

    // render and update are the view base's walks over this view's own list.
    CRecycleBin<CSoundView>* getRecycleBin() override;
    virtual ~CSoundView();
    // Music and effects; the console view sends them to the stream server.
    virtual void setPlaylist(int, char**) {}
    virtual void playlistSkip(int) {}
    virtual void playlistSetSong(int) {}
    virtual int playlistGetSong() { return 0; }
    virtual void setVolume(f32 music, f32 sfx) {
        musicVol = music;
        sfxVol = sfx;
    }
    virtual void pauseMusic(bool) {}
    virtual void stopSFX(bool) {}
    virtual void setSpeakerConfig(int) {}

    // The first mixer of the reader's sound type decides: its channel (params copied to it), or -1.
    s32 allocateChannel(CSoundReader* reader, CSoundParams& params);

    f32 musicVol = 0.0f;
    f32 sfxVol = 0.0f;
    CAudioMemoryManager& amm;
    std::vector<CMixer*> mixers; // not owned

    static CRecycleBin<CSoundView>* _recycleBin;
};
