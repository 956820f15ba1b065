// The sound factory: turns sound-bank sub-files into stored sounds (their registry index is the global
// sound id, -1 for none), hands out readers for ids, keeps the default envelope map and plays one-shots
// that take no mixer channel. Static operations only; main thread.
#pragma once
#include "base/x_types.h"

class CSoundReader;
class CSoundStorage;
class CEnvelopeMap;
struct _Pan5Dot1;

class CSoundFactory {
  public:
    static CSoundStorage* getSoundById(s32 id); // null for an id that names nothing
    static u32 getFlagsForSoundId(s32 id);      // 0 for an id that names nothing
    // A new reader of the id (the caller owns it); null when the id names nothing or is not a sample.
    static CSoundReader* getReader(int id);
    // Sub-file subFile of the loaded bank as a new stored sound: its id, or -1 (with a console line) when
    // the sub-file is missing or its header does not fit it.
    static s32 loadSound(void* bank, u32 subFile, u32 kivaSampleLocMask);
    // Sub-file 92 of the bank as the default envelope map.
    static void initDefaultEnvelopes(void* bank);
    static CEnvelopeMap* getDefaultEnvelopes(); // null before initDefaultEnvelopes
    static void triggerKivaSound(s32 soundId);
    static void triggerStereoKivaSound(s32 idl, s32 idr);

    static s32 defEnvId; // default envelope map's index in the envelope-map registry

    static const _Pan5Dot1 PanLeft;
    static const _Pan5Dot1 PanRight;
};
