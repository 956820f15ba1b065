// The stunt-input walk of every racer of one race. The bike controller feeds it the stunt type and the
// directions of a rider and asks which stunt is complete; the computer riders ask it for the directions
// that lead to a stunt. The tree is checked once when the manager is made: a damaged tree is refused
// with a console line and the manager then has no nodes, so every question gets STUNT_INVALID (0 for
// isReversed and getInstructions).
#pragma once
#include "base/x_types.h"
#include "stunts/StuntNode.h"

class CStuntMgr {
  public:
    // Deepest node below the root that a tree may have: the computer riders' direction list holds 32
    // entries, the path plus its start and end marks.
    static constexpr u32 kMaxDepth = 30;

    // Destroys the previous manager, makes a new one over the tree of size bytes at data and stores it
    // in theStuntMgr. numRacers slots (at most 8), one per entry of bikeIds.
    static CStuntMgr* initialize(void* data, unsigned int numRacers, int* bikeIds, s32 size);

    CStuntMgr(void* data, unsigned int numRacers, int* bikeIds, s32 size);
    ~CStuntMgr();
    CStuntMgr(const CStuntMgr&) = delete;
    CStuntMgr& operator=(const CStuntMgr&) = delete;

    // A racer is named by its bike id; an id without a slot changes nothing and gets STUNT_INVALID.
    void setStuntType(int bikeId, stuntType type);
    stuntName addButtonPress(int bikeId, stuntDir dir);
    stuntName getStunt(int bikeId, int force, unsigned int delay);
    s32 isReversed(int bikeId);
    void reset(int bikeId);
    // dirs gets DIR_NEUTRAL, the path from the root, DIR_NUM_DIRS (at most kMaxDepth + 2 entries) and
    // type the type that names the stunt; 1 when found, else 0 with DIR_NUM_DIRS first.
    s32 getInstructions(stuntName stunt, stuntDir* dirs, stuntType& type, unsigned int seed);
    s32 recurseFindStunt(stuntName stunt, CStuntNode* node, stuntDir* dirs, stuntType& type,
                         unsigned int seed);

    u32 nodeCount() const { return _numNodes; }

    CStuntNode** _stuntTreeRoot; // the N node pointers, entry 0 the root; null when refused
    u32* _bikeID;
    u32 _numRacers;
    CStuntNode** _curNode;
    u32* _timer; // steps since the last direction
    stuntType* _stuntType;
    stuntName* _stunt; // the committed stunt
    s32* _finished;    // 1 once a stunt is committed

    static CStuntMgr* theStuntMgr;

  private:
    s32 slotOf(int bikeId) const;
    void resetSlot(u32 slot);
    stuntName commit(u32 slot, int force, unsigned int delay);
    u32 _numNodes = 0;
};
