/*
 * Assembles the engine sequences from loaded samples and moves between them as the bike's flags
 * change. Each engine class's constructor calls init, which hands its ids to build; build fills
 * the five sequences and sets current, and getCurrentSound then changes current frame by frame.
 * build must run once, before the first frame. A reader belongs to the sequence it is added to, so
 * material needed in two places is cloned or fetched again.
 */
#include "Audio/rq/BikeSoundObject.h"

#include "Audio/SoundFactory.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "gamestart/GameStart.h"

namespace {
// A random set: one member per play, or (looping) members in shuffled order without end.
CComplexSoundReader* randomSet(bool looping) {
    auto* r = new CComplexSoundReader;
    r->loop = looping;
    return r;
}
// b is a bit number, not a mask.
bool bit(u32 flags, BikeFlags b) { return (flags >> b) & 1u; }
} // namespace

// current stays null until build has run; getCurrentSound returns null for that time.
CBikeSoundObject::CBikeSoundObject(int modelId)
    : CSoundObject(modelId, 1), accelOnLastFrame(false), current(nullptr) {}

// The five sequences delete their sub-readers; cleanup is a record only.
CBikeSoundObject::~CBikeSoundObject() {}

CSoundReader* CBikeSoundObject::getReader(int id) {
    CSoundReader* r = CSoundFactory::getReader(id);
    cleanup.push_back(r);
    return r;
}

void CBikeSoundObject::build(const EngineIds& ids) {
    CComplexSoundReader* sustain = randomSet(true);
    for (s32 id : ids.sustain) sustain->addSound(getReader(id));
    sustain->setRandomize(true);

    // Fetches new readers at each call, so no two sequences share a member.
    auto pair = [this](const s32(&pairIds)[2]) {
        CComplexSoundReader* p = randomSet(false);
        p->addSound(getReader(pairIds[0]));
        p->addSound(getReader(pairIds[1]));
        p->setRandomize(true);
        return p;
    };
    toMax.addSound(pair(ids.accel));
    toMax.addSound(sustain);
    toMaxShort.addSound(pair(ids.accelShort));
    // toMax already owns sustain and will delete it, so the short variant needs a copy of its own.
    toMaxShort.addSound(sustain->clone());

    CSoundReader* idle = getReader(ids.idle);
    // Set before the clones below are taken, so that they are copied from a reader that already
    // loops.
    if (idle) idle->loop = 1;
    auto* decelToIdle = new CComplexSoundReader;
    decelToIdle->addSound(pair(ids.decel));
    decelToIdle->addSound(idle);
    // The clone is taken once both members are in place; the original then goes to toIdle.
    inAir.addSound(decelToIdle->clone());
    toIdle.addSound(decelToIdle);
    toIdle.loop = 0;
    toIdle.setRandomize(true);
    inAir.loop = 0;
    inAir.setRandomize(true);
    current = &toIdle;

    CComplexSoundReader* idleHolder = randomSet(false);
    // The first idle reader belongs to decelToIdle, so revs gets a clone. With no idle sample,
    // null is added instead.
    idleHolder->addSound(idle ? idle->clone() : nullptr);
    idleHolder->setRandomize(true);
    revs.addSound(pair(ids.rev));
    revs.addSound(idleHolder);
    revs.loop = 0;
}

CSoundReader* CBikeSoundObject::getCurrentSound(CModelObject* source) {
    auto* bike = dynamic_cast<HavokBike*>(source);
    if (!bike || !current) return nullptr;
    const u32 vf = bike->viewFlags;
    const bool pressed = bit(vf, BIKE_ACCEL_PRESSED);
    // True only in the frame the press begins: for pressed = no, yes, yes it is no, yes, no. The
    // last state is stored in each frame with a bike, whichever branch follows, so a throttle held
    // through a landing is no new press.
    const bool edge = pressed && !accelOnLastFrame;
    accelOnLastFrame = pressed;

    CComplexSoundReader* next = current;
    auto rev = [&] {
        // Needed because the change of sequence at the end is skipped when current is already
        // revs.
        revs.reset(); // a press restarts revs even while it plays
        next = &revs;
    };
    // A missing gameStart counts as not started, so the bike stays on the grid rules.
    const bool started = CRqGame::gameStart && CRqGame::gameStart->gameStartData.gameStarted;
    if (!started) {
        if (edge) rev();
    } else if (bit(vf, BIKE_INAIR) || (bit(vf, BIKE_BRAKING) && !bit(vf, BIKE_CRASH))) {
        if (edge) {
            rev();
        } else if (current != &toIdle && current != &revs) {
            // Only toMax and toMaxShort give way to inAir. toIdle and revs already run out into
            // the idle loop, so changing them would only add another deceleration sample.
            next = &inAir;
        }
    } else {
        // The choice is made on entry: at magnitude 1.5 the product is 150 and toMax is taken, at
        // 3 it is 300 and toMaxShort. While either plays, a change of speed does not swap them.
        if (bit(vf, BIKE_ACCEL) && current != &toMax && current != &toMaxShort)
            next = 100.0f * bike->linearVelocityMag <= 200.0f ? &toMax : &toMaxShort;
        if ((bit(vf, BIKE_DECEL) || bit(vf, BIKE_CRASH)) && current != &toIdle) next = &toIdle;
    }
    if (next != current) {
        next->reset();
        current->reset();
        current = next;
    }
    return current;
}

// init is called here and not in the base constructor, where a virtual call could not yet reach
// this class's override.
C125ccEngineSoundObject::C125ccEngineSoundObject(int modelId) : CBikeSoundObject(modelId) { init(); }

void C125ccEngineSoundObject::init() {
    using S = CRQSoundIDs;
    // The ids are read by value at this moment, so the master bank must be loaded before the
    // object is made.
    build({{S::sust125_1Id, S::sust125_2Id, S::sust125_3Id, S::sust125_4Id, S::sust125_5Id, S::sust125_6Id,
            S::sust125_7Id},
           {S::accel125_1Id, S::accel125_2Id},
           {S::accel125_1sId, S::accel125_2sId},
           {S::decel125_1Id, S::decel125_4Id},
           S::idle125_1Id,
           {S::rev125_1Id, S::rev125_2Id}});
}

C250ccEngineSoundObject::C250ccEngineSoundObject(int modelId) : CBikeSoundObject(modelId) { init(); }

// decel250_4Id is filled by no bank, so the deceleration pair holds decel250_2Id alone.
void C250ccEngineSoundObject::init() {
    using S = CRQSoundIDs;
    build({{S::sust250_1Id, S::sust250_2Id, S::sust250_3Id, S::sust250_4Id, S::sust250_5Id},
           {S::accel250_1Id, S::accel250_2Id},
           {S::accel250_1sId, S::accel250_2sId},
           {S::decel250_2Id, S::decel250_4Id},
           S::idle250_2Id,
           {S::rev250_1Id, S::rev250_2Id}});
}

C400ccEngineSoundObject::C400ccEngineSoundObject(int modelId) : CBikeSoundObject(modelId) { init(); }

void C400ccEngineSoundObject::init() {
    using S = CRQSoundIDs;
    build({{S::sust400_1Id, S::sust400_2Id, S::sust400_3Id, S::sust400_4Id, S::sust400_5Id, S::sust400_6Id,
            S::sust400_7Id},
           {S::accel400_1Id, S::accel400_2Id},
           {S::accel400_1sId, S::accel400_2sId},
           {S::decel400_1Id, S::decel400_4Id},
           S::idle400_1Id,
           {S::rev400_1Id, S::rev400_2Id}});
}
