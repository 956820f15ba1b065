/*
 * Runs the pause from both ends: setPauseSwitch holds or releases the race's sound and raises or
 * drops the pause flags, and in between doAction turns controller packets into moves over the
 * menu. The working values live in the HUD models: starting a pause copies volumes and track from
 * the sound view into HUD 0, the rows change them there, and setVolumes writes them back.
 * Controllers set _playerNum before they call setPauseSwitch, and are called back through
 * enablePause to resume or hand over. Row texts are global buffers that change only when their
 * setter runs.
 */
#include "PauseObj.h"

#include "Audio/SoundFactory.h"
#include "Audio/SoundView.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "Network/packet.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "hal/hardware/ps2sound.h"

#include <cmath>
#include <cstdio>

u32 CPauseObj::pauseSwitch = 0;
u32 CPauseObj::wantToPause = 0;
CModelObject* CPauseObj::selfPauseObject = nullptr;
u32 CPauseObj::pauseDraw = 1;

char alString[7][50];
char confString[2][50];

namespace {

// The options' language 0..4, or -1 (no options, or a value outside the five).
int language() {
    const CGameOptions* o = CRqGame::gameOptions;
    if (!o || o->_language < 0 || o->_language > 4) return -1;
    return o->_language;
}

// Row row of table gets the language's text; another language leaves it.
void setText(char (&row)[50], const char* const (&texts)[5]) {
    const int l = language();
    // The size passed here cuts a text at 49 characters plus the NUL, so a long translation is
    // shortened instead of running into the next row.
    if (l >= 0) std::snprintf(row, sizeof row, "%s", texts[l]);
}

// Row row gets the language's format with value; another language leaves it.
void setNumber(char (&row)[50], const char* const (&formats)[5], s32 value) {
    const int l = language();
    if (l < 0) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is chosen at run time, so the compiler cannot check it against the argument: each
    // of the five strings must take exactly one int.
    std::snprintf(row, sizeof row, formats[l], value);
#pragma GCC diagnostic pop
}

// A volume row: its own text at 0, else the tenths printed into the format.
void setVolumeText(char (&row)[50], s32 volume, const char* const (&off)[5],
                   const char* const (&formats)[5]) {
    // The formats end in "%2d0", which turns tenths into a percentage: 7 prints " 70" and 10
    // prints "100". Zero would come out as " 00", hence its own text.
    if (volume == 0)
        setText(row, off);
    else
        setNumber(row, formats, volume);
}

void selectSound() { CSoundFactory::triggerStereoKivaSound(CRQSoundIDs::selectLId, CRQSoundIDs::selectRId); }

// The display sets' switches: speed meter, map, statistics panel.
const u8 displaySets[8][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                              {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 1}};

} // namespace

s32 volumeTenths(f32 volume, const char* what) {
    // This test has to come first: a NaN compares false with everything, so it would pass the
    // range check below and reach the integer conversion, which is undefined for it.
    if (!std::isfinite(volume)) {
        x_printf("ERROR: %s volume is not a number, taken as 0\n", what);
        return 0;
    }
    if (volume < 0.0f || volume > 1.0f) {
        x_printf("ERROR: %s volume %f is outside 0..1, clamped\n", what, static_cast<double>(volume));
        volume = volume < 0.0f ? 0.0f : 1.0f;
    }
    // Adding a half before the cut rounds to the nearest tenth: 0.68 becomes 7.3 and gives 7,
    // where a plain cast would give 6.
    return static_cast<s32>(10.0f * volume + 0.5f);
}

void setConfYes() { setText(confString[1], {"Yes", "Si", "Si", "Ja", "Oui"}); }
void setConfNo() { setText(confString[0], {"No", "No", "No", "Nein", "Non"}); }
void setPauseMenuResume() {
    setText(alString[0],
            {"Resume Race", "Reanudar Carrera", "Riprendi gara", "Rennen fortsetzen", "Reprendre course"});
}
void setPauseMenuRestart() {
    setText(alString[1], {"Restart Race", "Reiniciar Carrera", "Riavvia gara", "Rennen neu starten",
                          "Recommencer course"});
}
void setPauseMenuExit() {
    setText(alString[2],
            {"Exit Race", "Salir Carrera", "Abbandona gara", "Rennen beenden", "Abandonner course"});
}

void setDisplayHudText(CHudModel* hud) {
    CGameOptions* o = CRqGame::gameOptions;
    if (!hud || !o || hud->_playerNum > 1) return;
    s32& stored = o->_displaySettings[hud->_playerNum];
    // stored is a reference into the options, so split screen changes the setting itself: a 5
    // becomes 1 and stays 1 afterwards.
    if (CRqGame::splitScreen == 1 && stored >= 2) stored = 1;
    // Settings 0 and 1 have their own texts and the numbered sets start after them, so setting 2
    // is shown as set 1 and setting 7 as set 6.
    const s32 s = stored;
    if (s < 0 || s > 7) return;
    if (s == 0)
        setText(alString[3],
                {"Display ALL", "Display ALL", "Visualizza TUTTI", "Anzeige ALLES", "Afficher TOUS"});
    else if (s == 1)
        setText(alString[3],
                {"Display OFF", "Display OFF", "Visualizza NO", "Anzeige AUS", "Afficher DESACTIVE"});
    else
        setNumber(alString[3],
                  {"Display Set %d", "Display Set %d", "Vissualizza %d", "Anzeige Konfig. %d",
                   "Afficher se#rie %d"},
                  s - 1);
    // Each switch flipped only where it differs from the set.
    if ((hud->_speedHudON != 0) != (displaySets[s][0] != 0)) hud->setSpeedHUD();
    if ((hud->_radarHudON != 0) != (displaySets[s][1] != 0)) hud->setRadarHUD();
    if ((hud->_statsHudON != 0) != (displaySets[s][2] != 0)) hud->setStatsHUD();
}

void setMusicVolHudText(CHudModel* hud) {
    if (!hud) return;
    setVolumeText(alString[4], hud->_musicHudVolume,
                  {"Music Volume OFF", "Volumen Mu#sica OFF", "Volume musica NO", "Musiklautsta*rke AUS",
                   "Volume musical DESACTIVE"},
                  {"Music Volume %2d0", "Volumen Mu#sica %2d0", "Volume musica %2d0", "Musiklautsta*rke %2d0",
                   "Volume musical %2d0"});
}

void setSoundHudText(CHudModel* hud) {
    if (!hud) return;
    setVolumeText(alString[5], hud->_soundHudVolume,
                  {"Sound Volume OFF", "Volumen Sonido OFF", "Volume effetti NO", "Soundlautsta*rke AUS",
                   "Volume sonore DESACTIVE"},
                  {"Sound Volume %2d0", "Volumen Sonido %2d0", "Volume effetti %2d0", "Soundlautsta*rke %2d0",
                   "Volume sonore %2d0"});
}

void setMusicHudText(CHudModel* hud) {
    if (!hud) return;
    // Tracks count from 0 in the HUD model and from 1 on the screen.
    if (CRqGame::musicOn)
        setNumber(alString[6],
                  {"Music Track %2d", "Pista de Mu#sica %2d", "Traccia musicale %2d", "Musiktitel %2d",
                   "Piste musicale %2d"},
                  hud->_musicHudTrack + 1);
    else
        setText(alString[6], {"Music Track NONE", "Pista de Mu#sica NINGUNA", "Traccia musicale NESSUNA",
                              "Musiktitel KEIN", "Piste musicale AUCUNE"});
}

// The menu starts in its main mode on row 0 with seven rows. Only the fixed texts are filled here;
// rows 3 to 6 depend on the HUD models and wait for updateHudString.
CPauseObj::CPauseObj(int* hudIds, unsigned int)
    : pauseObjData{1, 0, 7, 0, 0}, _hudId(hudIds), _playerNum(-1) {
    _unplugged[0] = _unplugged[1] = 0;
    _matrixCam = 0;
    _pauseObjectSideMusicOn = CRqGame::musicOn ? 1 : 0;
    setConfYes();
    setConfNo();
    setPauseMenuResume();
    setPauseMenuRestart();
    setPauseMenuExit();
    pauseSwitch = 0;
    selfPauseObject = this;
}

CPauseObj::~CPauseObj() {
    pauseSwitch = 0;
    wantToPause = 0;
    // Cleared only while it still points here, so destroying an old pause object after a new one
    // was made leaves the new one registered.
    if (selfPauseObject == this) selfPauseObject = nullptr;
    pauseDraw = 1;
}

// The id array belongs to the race and is read again on each call, so an id stored there later is
// picked up. Callers must expect null.
CHudModel* CPauseObj::hudOf(int player) const {
    CModel* m = CModel::modelPtr;
    if (!_hudId || player < 0 || player > 1 || !m) return nullptr;
    const s32 id = _hudId[player];
    if (id < 0 || static_cast<size_t>(id) >= m->objects.size()) return nullptr;
    return dynamic_cast<CHudModel*>(m->objects[static_cast<size_t>(id)]);
}

// A toggle: wantToPause alone decides between starting and ending. The argument matters only for a
// start, because the end resets _matrixCam to 0 whatever was passed.
void CPauseObj::setPauseSwitch(int matrixCam) {
    CSoundView* snd = CRqGame::sndView;
    CHudModel* hud0 = hudOf(0);
    _matrixCam = matrixCam;
    if (wantToPause == 0) {
        if (snd) {
            if (!matrixCam) snd->pauseMusic(true);
            snd->stopSFX(true); // effects pause for the trick camera too
            // HUD 0 holds the audio values whoever owns the pause. The sound view's music volume
            // already includes the mixing level CRqGame::musicVol, so it is divided out here and
            // multiplied back in setVolumes: a level of 0.5 and a volume of 0.35 give 0.7, shown
            // as 7 tenths.
            if (hud0) {
                hud0->_musicHudTrack = snd->playlistGetSong();
                hud0->_soundHudVolume = volumeTenths(snd->sfxVol, "effects");
                // Without a mixing level (no "AUDIO\sound.txt") the music reads as off.
                hud0->_musicHudVolume = CRqGame::musicOn && CRqGame::musicVol != 0.0f
                                            ? volumeTenths(snd->musicVol / CRqGame::musicVol, "music")
                                            : 0;
            }
        }
        if (!matrixCam) CSoundFactory::triggerStereoKivaSound(CRQSoundIDs::pauseLId, CRQSoundIDs::pauseRId);
        wantToPause = 1;
        pauseDraw = 1;
        pauseObjData.pauseMenuMode = 1;
        pauseObjData.maxSelections = 7;
        pauseObjData.currentSelected = 0;
        return;
    }
    if (hud0) {
        // The music row's volume decides how the race goes on: above 0 without music starts the
        // music, 0 with music on changes to the ambience. This must precede setVolumes, which
        // chooses its formula by musicOn.
        if (hud0->_musicHudVolume != 0 && !CRqGame::musicOn)
            CRqGame::initMusic();
        else if (hud0->_musicHudVolume == 0 && CRqGame::musicOn)
            CRqGame::initAmbience();
    }
    if (snd) {
        setVolumes();
        // The song is set only when it differs from the current one, so an untouched track row
        // does not select the same song again.
        if (CRqGame::musicOn && hud0 && hud0->_musicHudTrack != snd->playlistGetSong())
            snd->playlistSetSong(hud0->_musicHudTrack);
        snd->stopSFX(false);
        snd->pauseMusic(false);
    }
    _matrixCam = 0;
    wantToPause = 0;
    pauseDraw = 0;
}

void CPauseObj::setVolumes() {
    CSoundView* snd = CRqGame::sndView;
    const CHudModel* hud0 = hudOf(0);
    if (!snd || !hud0) return;
    const f32 m = static_cast<f32>(hud0->_musicHudVolume) / 10.0f;
    const f32 e = static_cast<f32>(hud0->_soundHudVolume) / 10.0f;
    // A music volume above 0 while the music is off starts it at once, with the menu still up, and
    // on the track the HUD model holds.
    if (m > 0.0f && !CRqGame::musicOn) {
        CRqGame::initMusic();
        snd->playlistSetSong(hud0->_musicHudTrack);
    }
    // Without music the stream carries the ambience, which follows the effects volume.
    if (CRqGame::musicOn)
        snd->setVolume(m * CRqGame::musicVol, e);
    else
        snd->setVolume(e * CRqGame::musicVol, e);
}

void CPauseObj::update(float) {
    // The trick camera sets pauseDraw to 0 after starting its pause, so this returns early and the
    // music is left as it was.
    if (!(wantToPause || pauseSwitch) || !pauseDraw) return;
    if (CSoundView* snd = CRqGame::sndView) {
        const s8 row = pauseObjData.currentSelected;
        // Applied on every update, so moving the highlight is enough to start or hold the music.
        // In a confirmation the row is 0 or 1, which always holds it.
        snd->pauseMusic(!((row == 4 || row == 6) && CRqGame::musicOn));
    }
    kvSoundMaintenance();
}

void CPauseObj::doAction(const CPacket& pkt, float) {
    const s32 a = pkt._action;
    _CPauseObjData& d = pauseObjData;
    // Also keeps the modulo below from dividing by zero.
    if (d.maxSelections == 0) return;
    // Both directions wrap: with seven rows, UP from row 0 goes to 6 and DOWN from row 6 gives 7 %
    // 7 = 0. UP wins if both bits are set.
    if (a & (1 << PAUSEACTION_UP)) {
        CSoundFactory::triggerStereoKivaSound(CRQSoundIDs::moveLId, CRQSoundIDs::moveRId);
        d.currentSelected =
            static_cast<s8>(d.currentSelected - 1 < 0 ? d.maxSelections - 1 : d.currentSelected - 1);
    } else if (a & (1 << PAUSEACTION_DOWN)) {
        CSoundFactory::triggerStereoKivaSound(CRQSoundIDs::moveLId, CRQSoundIDs::moveRId);
        d.currentSelected = static_cast<s8>((d.currentSelected + 1) % d.maxSelections);
    }
    if (a & (1 << PAUSEACTION_RIGHT))
        cycleSelected(1);
    else if (a & (1 << PAUSEACTION_LEFT))
        cycleSelected(-1);
    // Being last, CONFIRM acts on the row that this same packet may just have moved to.
    if (a & (1 << PAUSEACTION_CONFIRM)) doSelectedAction();
}

void CPauseObj::cycleSelected(int direction) {
    CHudModel* hud0 = hudOf(0);
    const bool up = direction == 1;
    bool sound = false;
    switch (pauseObjData.currentSelected) {
    case 3: {
        const CGameOptions* o = CRqGame::gameOptions;
        // The display row works on the owner's own HUD, unlike the audio rows, which use HUD 0. It
        // stops at 0 and 7 instead of wrapping.
        CHudModel* mine = hudOf(_playerNum);
        if (mine && o && mine->_playerNum < 2) {
            const s32 s = o->_displaySettings[mine->_playerNum];
            if (up && s + 1 < 8)
                mine->setDisplayHUD(s + 1);
            else if (!up && s > 0)
                mine->setDisplayHUD(s - 1);
        }
        sound = true;
        break;
    }
    case 4:
        if (_pauseObjectSideMusicOn && hud0) {
            const s32 v = hud0->_musicHudVolume;
            if (up && v < 10)
                hud0->setMusicVolHUD(v + 1);
            else if (!up && v > 0)
                hud0->setMusicVolHUD(v - 1);
            else
                sound = true; // at its limit
        }
        break;
    case 5:
        if (hud0) {
            const s32 v = hud0->_soundHudVolume;
            if (up && v < 10)
                hud0->setSoundHUD(v + 1);
            else if (!up && v > 0)
                hud0->setSoundHUD(v - 1);
        }
        sound = true;
        break;
    case 6:
        if (CRqGame::musicOn && hud0 && hud0->_musicCount > 0) {
            const s32 before = hud0->_musicHudTrack;
            // The track wraps at both ends: with five tracks, up from 4 gives 0 and down from 0
            // gives 4. With a single track the result equals the old one and the playlist is not
            // told.
            s32 t = before + (up ? 1 : -1);
            if (t > hud0->_musicCount - 1) t = 0;
            if (t < 0) t = hud0->_musicCount - 1;
            hud0->setMusicHUD(t);
            if (t != before) {
                x_printf("setting song %d\n", t);
                if (CRqGame::sndView) CRqGame::sndView->playlistSetSong(t);
            }
            sound = true;
        }
        break;
    default: break;
    }
    // Runs for every row, so a volume changed above is heard at once; on the other rows it sets
    // the same values again.
    setVolumes();
    if (sound) selectSound();
}

void CPauseObj::doSelectedAction() {
    _CPauseObjData& d = pauseObjData;
    switch (d.pauseMenuMode) {
    case 1:
        switch (d.currentSelected) {
        case 0:
            // Resuming goes through the owner's controller because that has to restore its own
            // state and active object as well; it then calls setPauseSwitch itself.
            if (_playerNum >= 0 && _playerNum < 2)
                if (CRQGameController* c = CRqGame::controller[_playerNum]) c->enablePause(0, 0);
            selectSound();
            break;
        case 1:
        case 2:
            // Row 1 asks about the restart (mode 4) and row 2 about the exit (mode 3). The
            // highlight starts on "No", so a second CONFIRM goes back instead of leaving the race.
            d.pauseMenuMode = d.currentSelected == 1 ? 4 : 3;
            d.currentSelected = 0;
            d.maxSelections = 2;
            selectSound();
            break;
        // CONFIRM on a value row changes no value; it only rewrites the text, and for row 3 brings
        // the HUD switches in line.
        case 3: setDisplayHudText(hudOf(_playerNum)); break;
        case 4: setMusicVolHudText(hudOf(0)); break;
        case 5: setSoundHudText(hudOf(0)); break;
        case 6: setMusicHudText(hudOf(0)); break;
        default: break;
        }
        break;
    case 3:
    case 4:
        if (d.currentSelected == 0) {
            // Has to read pauseMenuMode before the next line overwrites it: mode 3 returns to row
            // 2, mode 4 to row 1.
            d.currentSelected = d.pauseMenuMode == 3 ? 2 : 1; // back on the row that asked
            d.pauseMenuMode = 1;
            d.maxSelections = 7;
        } else if (d.pauseMenuMode == 3) {
            d.exitGame = 1;
        } else {
            d.restartGame = 1;
        }
        selectSound();
        break;
    default: break;
    }
}

void CPauseObj::updateHudString() const {
    setDisplayHudText(hudOf(_playerNum));
    CHudModel* hud0 = hudOf(0);
    setMusicHudText(hud0);
    setSoundHudText(hud0);
    setMusicVolHudText(hud0);
}

void CPauseObj::setUnplugged(unsigned int port, int unplugged) {
    if (port > 1) return;
    _unplugged[port] = unplugged;
    const unsigned other = port ^ 1;
    // enablePause calls back into this method. The nested calls stop here, as the first finds no
    // owner and the second passes a non-zero unplugged.
    if (_playerNum == static_cast<int>(port) && unplugged == 0 && _unplugged[other]) {
        CRQGameController* mine = CRqGame::controller[port];
        CRQGameController* theirs = CRqGame::controller[other];
        if (!mine || !theirs) return;
        // The order matters: the owner must give up first, since enablePause takes the pause only
        // while _playerNum is -1. The second argument keeps both calls from toggling
        // setPauseSwitch, so the race stays frozen.
        mine->enablePause(0, 1);
        theirs->enablePause(1, 1);
    }
}
