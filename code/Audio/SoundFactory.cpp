/*
 * Loads bank sub-files into the resource registries and serves them back by index. loadSound
 * yields the id that getReader, getFlagsForSoundId and the one-shot triggers later look up, and
 * the low four bits of the stored flags decide whether a reader can be made. One-shots bypass
 * readers and the mixer and start a voice directly. initDefaultEnvelopes registers an envelope map
 * in a similar way and keeps its index in defEnvId.
 */
#include "Audio/SoundFactory.h"

#include "Audio/Envelope.h"
#include "Audio/SoundReader.h"
#include "Audio/SoundStorage.h"
#include "Common/FileManager.h"
#include "Common/ResourceStorage.h"
#include "Common/rqnew.h"
#include "base/x_printf.h"
#include "hal/hardware/ps2sound.h"

s32 CSoundFactory::defEnvId = 0;
const _Pan5Dot1 CSoundFactory::PanLeft = {-1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
const _Pan5Dot1 CSoundFactory::PanRight = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// The envelope map's sub-file in the master bank.
static constexpr u32 kEnvelopeSubFile = 92;

// Created on first use and kept in the manager's own static pointer, so loading a bank does not
// depend on earlier set-up.
static CFileManager* fileManager() {
    if (!CFileManager::fileManagerPtr) {
        CFileManager::fileManagerPtr = new CFileManager;
        setFileAndLine(CFileManager::fileManagerPtr, __FILE__, __LINE__);
    }
    return CFileManager::fileManagerPtr;
}

CSoundStorage* CSoundFactory::getSoundById(s32 id) {
    return CResourceStorage<CSoundStorage>::instance.get(id);
}

u32 CSoundFactory::getFlagsForSoundId(s32 id) {
    CSoundStorage* s = getSoundById(id);
    return s ? s->soundFlags : 0;
}

CSoundReader* CSoundFactory::getReader(int id) {
    const u32 flags = getFlagsForSoundId(id);
    // Bits above the low four are ignored: flags of 0x17 still give type 7 and a reader.
    if (flags == 0 || (flags & 0xF) != 7) return nullptr;
    auto* r = new CKivaSoundReader(id);
    setFileAndLine(r, __FILE__, __LINE__);
    return r;
}

s32 CSoundFactory::loadSound(void* bank, u32 subFile, u32 kivaSampleLocMask) {
    if (!bank) {
        x_printf("SoundFactory: no bank for sample %d\n", static_cast<s32>(subFile));
        return -1;
    }
    CFileManager* fm = fileManager();
    void* sub = fm->loadSubFile(bank, subFile);
    const s32 len = fm->getSubFileLength(bank, subFile);
    if (!sub || len < 0) return -1;
    // The header and the data it announces must lie inside the sub-file: a damaged bank would have the
    // sample read past its end.
    auto* header = static_cast<_SampleHeaderDisc*>(sub);
    // The size test comes first so that this check reads length only from a sub-file large enough
    // to hold a header. Subtracting the header size from len, instead of adding it to length,
    // keeps a huge announced length from overflowing.
    if (len < static_cast<s32>(sizeof(_SampleHeaderDisc)) || header->length < 0 ||
        header->length > len - static_cast<s32>(sizeof(_SampleHeaderDisc))) {
        x_printf("SoundFactory: sample %d: length %d does not fit its %d bytes\n", static_cast<s32>(subFile),
                 len >= 4 ? header->length : -1, len);
        return -1;
    }
    auto* storage = new CKivaSoundStorage(header, static_cast<s32>(kivaSampleLocMask));
    setFileAndLine(storage, __FILE__, __LINE__);
    // The storage is registered even if it could make no sample, so a valid id may still be
    // silent.
    return CResourceStorage<CSoundStorage>::instance.add(storage);
}

void CSoundFactory::initDefaultEnvelopes(void* bank) {
    if (!bank) {
        x_printf("SoundFactory: no bank for the default envelopes\n");
        return;
    }
    CFileManager* fm = fileManager();
    u8* p = static_cast<u8*>(fm->loadSubFile(bank, kEnvelopeSubFile));
    const s32 len = fm->getSubFileLength(bank, kEnvelopeSubFile);
    auto* map = new CEnvelopeMap;
    setFileAndLine(map, __FILE__, __LINE__);
    // A damaged stream leaves the map empty: every lookup then gives the parameter's default.
    if (p && len >= 0) map->load(p, static_cast<u32>(len));
    defEnvId = CResourceStorage<CEnvelopeMap>::instance.add(map);
}

CEnvelopeMap* CSoundFactory::getDefaultEnvelopes() {
    return defEnvId < 0 ? nullptr : CResourceStorage<CEnvelopeMap>::instance.get(defEnvId);
}

static void playOneShot(s32 soundId, const _Pan5Dot1* pan) {
    // The cast relies on the registry holding Kiva storages, the kind loadSound adds.
    auto* s = static_cast<CKivaSoundStorage*>(CSoundFactory::getSoundById(soundId));
    if (!s || !s->sample) return;
    const s32 rate = kvSoundGetSampleRate(s->sample);
    _Pan5Dot1 p;
    if (pan)
        p = *pan;
    else
        kvSoundGetSamplePan(s->sample, &p);
    const u32 voice = kvSoundCreateSampleInstance(s->sample, rate, static_cast<u32>(-1), &p);
    // The voice handle is not kept, so a one-shot cannot be stopped or moved through this class.
    if (voice) kvSoundStartSampleInstance(voice);
}

void CSoundFactory::triggerKivaSound(s32 soundId) { playOneShot(soundId, nullptr); }

void CSoundFactory::triggerStereoKivaSound(s32 idl, s32 idr) {
    playOneShot(idl, &PanLeft);
    playOneShot(idr, &PanRight);
}
