// The race's sound set-up.
#include "Audio/Mixer.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundReader.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/ps2/PS2SoundView.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Audio/rq/TriggeredSound.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"
#include "base/x_string.h"
#include "platform/iop/iopheap.h"
#include "world/WorldModel.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr s32 kChannels = 20;
constexpr u32 kSampleSound = 7;
// Group limits when "AUDIO\sound.txt" gives none: they fit the 20 channels (a limit of 0 would silence
// the group for the whole race).
constexpr s32 kDefaultLimits[3] = {8, 6, 6};

// The twelve music streams, in the order of the options' playlist switches and the front end's names.
const char* const kMusic[12] = {
    "cdrom0:\\AUDIO\\MUSIC01.STM", "cdrom0:\\AUDIO\\MUSIC02.STM", "cdrom0:\\AUDIO\\MUSIC03.STM",
    "cdrom0:\\AUDIO\\MUSIC04.STM", "cdrom0:\\AUDIO\\MUSIC05.STM", "cdrom0:\\AUDIO\\MUSIC06.STM",
    "cdrom0:\\AUDIO\\MUSIC07.STM", "cdrom0:\\AUDIO\\MUSIC08.STM", "cdrom0:\\AUDIO\\MUSIC09.STM",
    "cdrom0:\\AUDIO\\MUSIC10.STM", "cdrom0:\\AUDIO\\MUSIC11.STM", "cdrom0:\\AUDIO\\MUSIC12.STM",
};

// The race's file manager, taken from the shared one or created on first use. Both statics then
// name the same object, so later calls return it directly.
CFileManager& files() {
    if (!CRqGame::fileManager) {
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        CRqGame::fileManager = CFileManager::fileManagerPtr;
    }
    return *CRqGame::fileManager;
}

// True as soon as one part occurs anywhere in the name; the match is case-sensitive, so "f01.bin"
// has "f01" but "F01.bin" does not.
bool nameHas(const char* name, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (std::strstr(name, p)) return true;
    return false;
}

// Reads the mixing settings into the race statics and limits; false when the file does not open.
bool readMixingSettings(s32 limits[3]) {
    X_FILE* f = x_fopen("AUDIO\\sound.txt", "rb");
    if (!f) return false;
    char text[257] = {};
    // At most 256 bytes are read, which leaves the last of the 257 for the terminator; settings
    // beyond that are ignored.
    const s32 n = x_fread(text, 1, 256, f);
    text[n > 0 ? n : 0] = 0;
    x_fclose(f);
    // Parsing stops at the first value that does not match, and the targets after it keep what
    // they held. A text with only the ten floats therefore leaves the caller's limits at 8, 6 and
    // 6. An empty text gives a negative result, hence the clamp in the message.
    const int got =
        std::sscanf(text, "%f %f %f %f %f %f %f %f %f %f %d %d %d", &CRqGame::musicVol, &CRqGame::sfxVol,
                    &CRqGame::engineVol, &CRqGame::checkpointVol, &CRqGame::collisionVol,
                    &CRqGame::landingVol, &CRqGame::announcerVol, &CRqGame::crowdVol, &CRqGame::announcerFreq,
                    &CRqGame::crowdFreq, &limits[0], &limits[1], &limits[2]);
    if (got < 13) x_printf("AUDIO\\sound.txt: %d of 13 settings read\n", got < 0 ? 0 : got);
    // A short file still counts as read, so the caller goes on with whatever values the race
    // statics hold.
    return true;
}

} // namespace

// A restart gets a new view and mixer but keeps pAmm and loads no bank again. The order matters:
// the memory manager comes before the view and the banks, and the settings are read before the
// announcer and crowd copy their volumes and frequencies.
bool CRqGame::initSound(u32 restart) {
    sceSifInitIopHeap();
    if (!restart) {
        pAmm = new CPS2AudioMemoryManager;
    } else {
        x_printf("RESTART: pAmm not newed! \n");
    }
    auto* snd = new CPS2SoundView(*static_cast<CPS2AudioMemoryManager*>(pAmm));
    sndView = snd;
    if (!restart) {
        x_printf("Init Sound\n");
        masterFileAudio = files().loadFile("AUDIO\\rq02Audi.bin");
    } else {
        x_printf("RESTART: masterFileAudio File loaded from previous game! \n");
    }
    pcmMixer = new CMixer(kChannels, kSampleSound);
    if (!restart) {
        if (masterFileAudio) {
            CSoundFactory::initDefaultEnvelopes(masterFileAudio);
            CRQSoundIDs::loadSounds(masterFileAudio, *pAmm);
        } else {
            x_printf("Init Sound: no master sound bank, the race is silent\n");
        }
    } else {
        x_printf("RESTART: Cant init CSoundFactory or CRqSoundIDs, because masterFileAudio is not loaded \n");
    }
    snd->mixers.push_back(pcmMixer);
    snd->_cameraID = cameraId[0];

    if (!restart) {
        // The buffer is released once its sounds are loaded, and the pointer is cleared so that
        // nothing reads the freed block later.
        if (masterFileAudio) x_free(masterFileAudio);
        masterFileAudio = nullptr;
        char name[64];
        // For "f01.bin" this gives WORLD\SNDS\snd_f01.bin. The prefix takes 15 of the 64 bytes, so
        // the world's file name may have at most 48 characters.
        x_sprintf(name, "WORLD\\SNDS\\snd_%s", gameOptions->WorldFile);
        void* bank = files().loadFile(name);
        // A world without a bank of its own falls back to the default object bank; world sounds
        // are cleared only when both fail to load.
        if (!bank) bank = files().loadFile("AUDIO\\defobsnd.bin");
        if (bank) {
            CRQSoundIDs::loadWorldSounds(bank, *pAmm);
            x_free(bank);
        } else {
            CRQSoundIDs::clearWorldSounds();
            x_printf("Init Sound: no world sound bank, world objects are silent\n");
        }
        if (gameOptions->trackType == TRACKTYPE_INDOOR) {
            if (void* indoor = files().loadFile("AUDIO\\indoor.bin")) {
                CRQSoundIDs::loadIndoorSounds(indoor, *pAmm);
                x_free(indoor);
            }
        }
    }
    x_printf("DInit Sound\n");

    // Filled before reading, because a short settings file overwrites only the limits it reaches.
    s32 limits[3] = {kDefaultLimits[0], kDefaultLimits[1], kDefaultLimits[2]};
    if (readMixingSettings(limits)) {
        // The file's music level is scaled by the player's option, so a musicVol of 0.5 with the
        // option at 0.5 gives 0.25. Without the file the fixed pair below applies, whatever the
        // options say.
        snd->setVolume(musicVol * gameOptions->musicVolume, gameOptions->soundVolume);
    } else {
        snd->setVolume(0.2f, 1.0f);
    }
    // The option cannot be passed straight through: 2 selects configuration 3. Other values leave
    // the view's configuration as it was.
    switch (gameOptions->audioType) {
    case 0: snd->setSpeakerConfig(0); break;
    case 1: snd->setSpeakerConfig(1); break;
    case 2: snd->setSpeakerConfig(3); break;
    default: break;
    }
    // The file's limits count from 0 but go to mixer groups 1 to 3; entry 0 is not touched here.
    for (s32 g = 0; g < 3; ++g) pcmMixer->soundGroupLimits[g + 1] = limits[g];

    // Indoor races add two random sounds, one for the announcer and one for the crowd. Their sound
    // ids must be loaded by now.
    if (gameOptions->trackType == TRACKTYPE_INDOOR) {
        auto* calls = new CComplexSoundReader;
        calls->addSound(CSoundFactory::getReader(CRQSoundIDs::announcer_3Id));
        calls->addSound(CSoundFactory::getReader(CRQSoundIDs::announcer_7Id));
        calls->addSound(CSoundFactory::getReader(CRQSoundIDs::announcer_8Id));
        calls->setRandomize(true);
        auto* announcer = new CRandomSound(-2, 3, calls, announcerFreq);
        announcer->volume = announcerVol;
        announcer->volumeVariation = 0.3f;
        announcer->panVariation = 0.9f;
        snd->insertObject(announcer);

        auto* cheers = new CComplexSoundReader;
        const s32 pairs[4][2] = {{CRQSoundIDs::cheer_3LId, CRQSoundIDs::cheer_3RId},
                                 {CRQSoundIDs::cheer_4LId, CRQSoundIDs::cheer_4RId},
                                 {CRQSoundIDs::cheer_5LId, CRQSoundIDs::cheer_5RId},
                                 {CRQSoundIDs::cheer_6LId, CRQSoundIDs::cheer_6RId}};
        // Left and right halves are joined first, so the random choice is among four whole cheers
        // and not eight separate halves.
        for (const auto& p : pairs) cheers->addSound(new CStereoSoundReader(p[0], p[1]));
        cheers->setRandomize(true);
        auto* crowd = new CRandomSound(-2, 3, cheers, crowdFreq);
        crowd->volume = crowdVol;
        crowd->volumeVariation = 0.3f;
        crowd->panVariation = 0.3f;
        snd->insertObject(crowd);
    }

    // This has to follow the setVolume calls above. With the music option at 0 they leave the
    // stream level at 0 when the settings were read, and initAmbience raises it again to musicVol.
    if (gameOptions->musicVolume <= 0.0f) {
        initAmbience();
    } else {
        initMusic();
    }
    return true;
}

bool CRqGame::initMusic() {
    char* paths[12];
    int count = 0;
    // Enabled streams are packed to the front: with only switches 2 and 5 on, paths[0] and
    // paths[1] are filled and count is 2. A switch counts only when it is exactly 1.
    for (int i = 0; i < 12; ++i)
        if (gameOptions->mplaylist[i] == 1) paths[count++] = const_cast<char*>(kMusic[i]);
    // With every switch off the view's playlist is left alone, and the call still reports success.
    if (count == 0) {
        musicOn = false;
        return true;
    }
    sndView->setPlaylist(count, paths);
    musicOn = true;
    return true;
}

// Picks one background stream, and the first match wins: an indoor track, then the world's file
// name, then the world type. A world named "o04.bin" of the desert type thus gets the night
// stream. A new name must go above the world type tests to have any effect.
bool CRqGame::initAmbience() {
    const char* name = gameOptions->WorldFile;
    const char* stream;
    if (gameOptions->trackType == TRACKTYPE_INDOOR || nameHas(name, {"f01", "f02"}))
        stream = "cdrom0:\\AUDIO\\STADIUM.STM";
    else if (nameHas(name, {"b01", "f04"}))
        stream = "cdrom0:\\AUDIO\\DAYTIME1.STM";
    else if (nameHas(name, {"b04"}))
        stream = "cdrom0:\\AUDIO\\DAYTIME2.STM";
    else if (nameHas(name, {"o03", "b05", "o06"}))
        stream = "cdrom0:\\AUDIO\\FORREST1.STM";
    else if (nameHas(name, {"o09", "b02", "o07"}))
        stream = "cdrom0:\\AUDIO\\FORREST2.STM";
    else if (nameHas(name, {"f03", "o05", "o01", "b03", "o08"}))
        stream = "cdrom0:\\AUDIO\\DESERT.STM";
    else if (nameHas(name, {"o04"}))
        stream = "cdrom0:\\AUDIO\\NIGHT.STM";
    else if (CWorldModel::worldType == WORLD_TYPE_SUNSET || CWorldModel::worldType == WORLD_TYPE_NIGHT)
        stream = "cdrom0:\\AUDIO\\NIGHT.STM";
    else if (CWorldModel::worldType == WORLD_TYPE_DESERT)
        stream = "cdrom0:\\AUDIO\\DESERT.STM";
    else
        stream = "cdrom0:\\AUDIO\\DAYTIME1.STM";
    char* paths[1] = {const_cast<char*>(stream)};
    sndView->setPlaylist(1, paths);
    // With the effects off the ambience is muted too. Otherwise it plays at musicVol without the
    // music option, which is 0 or less when initSound comes here.
    if (gameOptions->soundVolume == 0.0f) {
        sndView->setVolume(0.0f, 0.0f);
    } else {
        sndView->setVolume(musicVol, gameOptions->soundVolume);
    }
    musicOn = false;
    return true;
}
