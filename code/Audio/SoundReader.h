// Sound readers: what a mixer channel drives. A Kiva reader plays one sample on one voice of the sound
// layer; a stereo reader drives a left and a right reader as one; a complex reader plays a list of
// sub-readers one after the other, in order or shuffled, once or looping. The mixer calls preMaintenance
// (parameters, voice start) before the sound layer's frame service and postMaintenance (voice state)
// after it. A reader owns its sub-readers; its owner deletes it.
#pragma once
#include "base/x_types.h"

#include <utility>
#include <vector>

class CSoundParams;

class CSoundReader {
  public:
    CSoundReader() {}
    CSoundReader(const CSoundReader&) = delete;
    CSoundReader& operator=(const CSoundReader&) = delete;
    virtual ~CSoundReader() {}
    virtual void stop() = 0;
    virtual void reset() = 0;
    virtual bool finished() = 0;
    virtual void preMaintenance(CSoundParams& params) = 0;
    virtual void postMaintenance() = 0;
    virtual CSoundReader* clone() = 0; // a new reader, owned by the caller

    s32 soundId = -1; // global sound id; -1 for stereo and complex readers
    u32 flags = 0;    // low 4 bits: sound type (7 sample)
    u8 loop = 0;
    s32 priority = 0; // lower = more important; set by the owner every frame
    s32 group = 0;    // mixer group; set by the owner every frame

  protected:
    void _clone(CSoundReader* target) const;
};

class CKivaSoundReader : public CSoundReader {
  public:
    explicit CKivaSoundReader(s32 id);
    ~CKivaSoundReader() override;
    void stop() override;
    void reset() override;
    bool finished() override { return _finished; }
    void preMaintenance(CSoundParams& params) override;
    void postMaintenance() override;
    CSoundReader* clone() override;
    // The voice's placement and rate from the channel parameters and the sample's own placement.
    void setParams(CSoundParams& params);

    u32 instance = 0; // the sound layer's voice, 0 for none
    u8 _finished = 0;
    u8 firstFrame = 0;
};

class CStereoSoundReader : public CSoundReader {
  public:
    CStereoSoundReader(s32 idl, s32 idr);
    ~CStereoSoundReader() override;
    void stop() override;
    void reset() override;
    bool finished() override; // the left side's; true without one
    void preMaintenance(CSoundParams& params) override;
    void postMaintenance() override;
    CSoundReader* clone() override; // null unless both sides exist

    CSoundReader* left = nullptr;
    CSoundReader* right = nullptr;

  private:
    CStereoSoundReader() {}
};

class CComplexSoundReader : public CSoundReader {
  public:
    // The most sub-readers a shuffled reader holds (the shared shuffle scratch).
    static constexpr s32 kMaxShuffled = 20;

    CComplexSoundReader();
    ~CComplexSoundReader() override;
    void stop() override;
    void reset() override;
    bool finished() override { return _finished; }
    void preMaintenance(CSoundParams& params) override;
    void postMaintenance() override;
    CSoundReader* clone() override;

    // Takes ownership; null is ignored. A shuffled reader refuses a sub-reader beyond kMaxShuffled (console
    // line; the reader is deleted).
    void addSound(CSoundReader* reader);
    void setRandomize(bool on);
    bool isComboDisabled(CSoundReader* a, CSoundReader* b) const;
    void advance();
    void shuffle();

    u8 _finished = 0;
    std::vector<CSoundReader*> sounds;
    std::vector<s32> shuffled;
    s32 shufflePos = -1;
    std::vector<std::pair<CSoundReader*, CSoundReader*>> disabledCombos;
    s32 curSnd = -1;
    u8 randomize = 0;

    static s32 shuffleTemp[kMaxShuffled];
};
