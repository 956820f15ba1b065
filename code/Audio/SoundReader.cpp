/*
 * Plays samples, stereo pairs and sequences through one interface. The mixer's frame calls go down
 * from a sequence or pair to the Kiva readers, which create, adjust and let go of voices; the
 * finished state comes back up and makes a sequence advance. A stopped Kiva reader stays finished
 * until reset, so reset must come before it can play again.
 */
#include "Audio/SoundReader.h"

#include "Audio/SoundFactory.h"
#include "Audio/SoundParams.h"
#include "Audio/SoundStorage.h"
#include "Common/rqnew.h"
#include "base/x_memmap.h"
#include "base/x_printf.h"
#include "hal/hardware/ps2sound.h"

#include <cstdlib>

// Scratch shared by all shuffled readers; its contents matter only within one shuffle call.
s32 CComplexSoundReader::shuffleTemp[CComplexSoundReader::kMaxShuffled];

void CSoundReader::_clone(CSoundReader* target) const {
    target->priority = priority;
    target->group = group;
    target->loop = loop;
}

// ---- one sample

namespace {
u32 sampleOfId(s32 id) {
    auto* s = static_cast<CKivaSoundStorage*>(CSoundFactory::getSoundById(id));
    return s ? s->sample : 0;
}
// The voice's status bits; 0 for a handle that names no voice.
s32 voiceStatus(u32 voice) {
    if (!voice) return 0;
    const u32 first = ee_addr(&instances[0]);
    // A handle counts only if it is the exact address of an element of instances, so both the
    // range and the remainder are tested before it is turned into a pointer.
    if (voice < first || voice >= first + sizeof instances || (voice - first) % sizeof(_SampleInstance))
        return 0;
    return host_ptr_as<_SampleInstance>(voice)->status;
}
} // namespace

CKivaSoundReader::CKivaSoundReader(s32 id) {
    soundId = id;
    flags = CSoundFactory::getFlagsForSoundId(id);
}

CKivaSoundReader::~CKivaSoundReader() { stop(); }

void CKivaSoundReader::preMaintenance(CSoundParams& params) {
    if (!instance) {
        const u32 sample = sampleOfId(soundId);
        if (!sample) {
            // A storage without a sample plays nothing: report it played out, so a sequence moves on.
            _finished = 1;
            return;
        }
        instance = kvSoundCreateSampleInstance(sample, -1, static_cast<u32>(-1), nullptr);
        if (!instance) return; // no free voice: try again next frame
        setParams(params);
        kvSoundStartSampleInstance(instance);
        firstFrame = 1;
    } else {
        setParams(params);
    }
}

void CKivaSoundReader::setParams(CSoundParams& params) {
    const u32 sample = sampleOfId(soundId);
    if (!sample) return;
    _Pan5Dot1 own;
    kvSoundGetSamplePan(sample, &own);
    const f32 level = params.volume * params.volumeScale;
    _Pan5Dot1 pan;
    // Channel pan runs from 0 to 1 while sample pan is centred on 0. Pan 0.75 becomes 0.5, and a
    // sample's own 0.25 makes it 0.75; the sum is not clamped here.
    pan.panLR = (2.0f * params.pan - 1.0f) + own.panLR;
    pan.panFB = (2.0f * params.fbPan - 1.0f) + own.panFB;
    pan.panVolume = level * own.panVolume;
    // The channel parameters carry no centre or LFE level: those follow the listener loudness too.
    pan.centerVolume = level * own.centerVolume;
    pan.lfeVolume = level * own.lfeVolume;
    if (loop) host_ptr_as<_Sample>(sample)->status |= SAMPLE_LOOPED;
    kvSoundSetSampleInstancePan(instance, &pan, 1);
    const s32 rate =
        static_cast<s32>(static_cast<f32>(kvSoundGetSampleRate(sample)) * params.pitchMultiplier);
    kvSoundSetSampleInstanceRate(instance, rate, 1);
}

void CKivaSoundReader::postMaintenance() {
    if (!instance) return;
    const s32 st = voiceStatus(instance);
    bool done;
    if (!(st & VOICE_ALLOCATED))
        done = true;
    else if (firstFrame) {
        // In its first frame a voice may be allocated without yet showing as playing, so only the
        // ended bit counts. From the next check on, a missing playing bit also means the end.
        done = st & VOICE_ENDED;
        if (!done) firstFrame = 0;
    } else
        done = !(st & VOICE_PLAYING) || (st & VOICE_ENDED);
    if (done) {
        instance = 0;
        _finished = 1;
    }
}

void CKivaSoundReader::stop() {
    _finished = 1;
    const s32 st = voiceStatus(instance);
    if ((st & VOICE_ALLOCATED) && (st & VOICE_PLAYING)) kvSoundStopSampleInstance(instance);
    instance = 0;
}

void CKivaSoundReader::reset() {
    _finished = 0;
    // Unlike stop, this also stops a voice that is allocated but not playing, since the handle is
    // about to be forgotten.
    if (voiceStatus(instance) & VOICE_ALLOCATED) kvSoundStopSampleInstance(instance);
    instance = 0;
}

CSoundReader* CKivaSoundReader::clone() {
    auto* r = new CKivaSoundReader(soundId);
    setFileAndLine(r, __FILE__, __LINE__);
    if (r) _clone(r);
    return r;
}

// ---- stereo pair

CStereoSoundReader::CStereoSoundReader(s32 idl, s32 idr) {
    left = CSoundFactory::getReader(idl);
    right = CSoundFactory::getReader(idr);
    flags = left ? left->flags : 0;
}

CStereoSoundReader::~CStereoSoundReader() {
    delete left;
    delete right;
}

void CStereoSoundReader::stop() {
    if (left) left->stop();
    if (right) right->stop();
}
void CStereoSoundReader::reset() {
    if (left) left->reset();
    if (right) right->reset();
}
bool CStereoSoundReader::finished() { return left ? left->finished() : true; }
void CStereoSoundReader::preMaintenance(CSoundParams& params) {
    if (left) left->preMaintenance(params);
    if (right) right->preMaintenance(params);
}
void CStereoSoundReader::postMaintenance() {
    if (left) left->postMaintenance();
    if (right) right->postMaintenance();
}

CSoundReader* CStereoSoundReader::clone() {
    if (!left || !right) return nullptr;
    auto* r = new CStereoSoundReader;
    setFileAndLine(r, __FILE__, __LINE__);
    if (!r) return nullptr;
    r->left = left->clone();
    r->right = right->clone();
    r->flags = r->left ? r->left->flags : 0;
    _clone(r);
    return r;
}

// ---- sequence

CComplexSoundReader::CComplexSoundReader() {}

CComplexSoundReader::~CComplexSoundReader() {
    for (CSoundReader* r : sounds) delete r;
}

void CComplexSoundReader::addSound(CSoundReader* reader) {
    if (!reader) return;
    if (randomize && static_cast<s32>(sounds.size()) >= kMaxShuffled) {
        x_printf("ComplexSoundReader: a shuffled set holds at most %d sounds\n", kMaxShuffled);
        delete reader;
        return;
    }
    sounds.push_back(reader);
    if (flags == 0) flags = reader->flags & 0xF;
}

void CComplexSoundReader::setRandomize(bool on) {
    randomize = on;
    if (on) shuffle();
}

// Pairs are ordered and matched by address: an entry (x, y) forbids y straight after x, but not x
// after y.
bool CComplexSoundReader::isComboDisabled(CSoundReader* a, CSoundReader* b) const {
    for (const auto& [x, y] : disabledCombos)
        if (x == a && y == b) return true;
    return false;
}

// Each call moves to the next entry of a stored order and builds a new order once that is used up.
// The current sound is left out of a new order, so it does not repeat at the seam. With four
// sounds and curSnd 2 the scratch is 0, 1, 3; draws of 1, 1, 0 take 1, then step past the used
// slot to 3, then take 0.
void CComplexSoundReader::shuffle() {
    // The scratch holds kMaxShuffled entries: sub-readers past it never enter an order.
    const s32 n =
        static_cast<s32>(sounds.size()) < kMaxShuffled ? static_cast<s32>(sounds.size()) : kMaxShuffled;
    if (n < 2) return;
    if (shufflePos < 0 || shufflePos >= static_cast<s32>(shuffled.size())) {
        shuffled.clear();
        shufflePos = 0;
        s32 c = 0;
        for (s32 i = 0; i < n; ++i)
            if (i != curSnd) shuffleTemp[c++] = i;
        for (s32 k = 0; k < c; ++k) {
            s32 at = std::rand() % (c - k);
            while (shuffleTemp[at] == -1) at = (at + 1) % c;
            shuffled.push_back(shuffleTemp[at]);
            shuffleTemp[at] = -1;
        }
    }
    curSnd = shuffled[shufflePos++];
}

void CComplexSoundReader::advance() {
    const s32 n = static_cast<s32>(sounds.size());
    // Without looping, a shuffled reader ends after one sound, and a reset draws the next.
    // Disabled pairs are consulted in the ordered branch only.
    if (randomize) {
        if (loop)
            shuffle();
        else
            _finished = 1;
    } else {
        // With sounds 0, 1, 2 and the pair (0, 1) disabled, sound 0 is followed by 2. Running off
        // the end without loop leaves curSnd at the count, which is why the reset below and
        // postMaintenance check the range.
        s32 prev = curSnd;
        for (;;) {
            ++curSnd;
            if (curSnd >= n) {
                if (!loop || n == 0) {
                    _finished = 1;
                    break;
                }
                curSnd = 0;
            }
            // A sequence whose every succession is disabled would step for ever: one full round at most.
            if (prev < 0 || prev >= n || !isComboDisabled(sounds[prev], sounds[curSnd])) break;
            if (curSnd == prev) break;
        }
    }
    if (!_finished && curSnd >= 0 && curSnd < n) sounds[curSnd]->reset();
}

void CComplexSoundReader::preMaintenance(CSoundParams& params) {
    if (_finished) return;
    if (sounds.empty()) return; // nothing to play
    if (curSnd < 0) curSnd = 0;
    if (sounds[curSnd]->finished()) {
        // Clearing the finished state lets the sub-reader play again when its turn returns; the
        // successor is driven by this same call.
        sounds[curSnd]->reset();
        advance();
    }
    if (!_finished) sounds[curSnd]->preMaintenance(params);
}

void CComplexSoundReader::postMaintenance() {
    if (!_finished && curSnd >= 0 && curSnd < static_cast<s32>(sounds.size()))
        sounds[curSnd]->postMaintenance();
}

void CComplexSoundReader::reset() {
    for (CSoundReader* r : sounds) r->reset();
    curSnd = -1;
    if (randomize) shuffle();
    _finished = 0;
}

void CComplexSoundReader::stop() {
    // This reader's own _finished stays as it was. The sub-readers are marked finished, so the
    // next preMaintenance advances instead of resuming.
    for (CSoundReader* r : sounds) r->stop();
}

CSoundReader* CComplexSoundReader::clone() {
    auto* r = new CComplexSoundReader;
    setFileAndLine(r, __FILE__, __LINE__);
    if (!r) return nullptr;
    // Disabled pairs hold addresses, so these parallel lists translate each original into its
    // clone; a pair with a side that could not be cloned is dropped.
    std::vector<CSoundReader*> mine, theirs;
    for (CSoundReader* s : sounds) {
        CSoundReader* c = s->clone();
        mine.push_back(s);
        theirs.push_back(c);
        r->addSound(c);
    }
    auto cloneOf = [&](CSoundReader* s) -> CSoundReader* {
        for (size_t i = 0; i < mine.size(); ++i)
            if (mine[i] == s) return theirs[i];
        return nullptr;
    };
    for (const auto& [a, b] : disabledCombos) {
        CSoundReader* ca = cloneOf(a);
        CSoundReader* cb = cloneOf(b);
        if (ca && cb) r->disabledCombos.push_back({ca, cb});
    }
    _clone(r);
    // Set after the sounds are added: with randomize on, addSound could delete a clone that theirs
    // still points to.
    r->randomize = randomize;
    if (randomize) r->shuffle();
    return r;
}
