// Stored sounds: the registry entries whose index is the global sound id. A Kiva storage is one sample of
// a sound bank handed to the sound layer; it owns that sample (and its own copy of the bytes when the
// sample lives outside sound memory).
#pragma once
#include "base/x_types.h"

struct _SampleHeaderDisc;

class CSoundStorage {
  public:
    virtual ~CSoundStorage() {}

    void* pSound = nullptr; // own copy of the bytes (locations 1 and 3), else null
    u32 soundFlags = 0;     // low 4 bits: sound type (7 sample); bits 4-7: where the bytes live (0 here)
    u32 size = 0;
    u32 nSamples = 0; // the sample's length as the sound layer keeps it (header length + 48)
};

class CKivaSoundStorage : public CSoundStorage {
  public:
    // header: a bank's sample header, followed by `length` bytes of data; its length grows by 48 in place.
    // location: 0 sound memory, 1 main memory, 3 IOP memory; any other code keeps no sample.
    CKivaSoundStorage(_SampleHeaderDisc* header, s32 location);
    ~CKivaSoundStorage() override;

    u32 sample = 0;     // the sound layer's sample; 0 when it could not be made (the storage is silent)
    s32 kivaSndLoc = 0; // 0 sound memory, 1 main memory, 3 IOP memory
};
