/*
 * Runs in three stages within one call: ground handling, the choice of a stunt on leaving the
 * ground, and the playing of its steps. airTime links them: the ground sets it to -1, which
 * permits a choice, and a positive value is the budget that playing uses up. When no try fits the
 * jump it stays 0, so nothing more is drawn before the next ground pass.
 */
#include "AI/AIStuntDM.h"

#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"
#include "Physics/TerrainType.h"
#include "particle/random.h"
#include "stunts/StuntMgr.h"

namespace {

// What a stunt needs of the jump (in sixtieths, twice the land time) beyond the margin, and what it keeps
// back of its budget; a keep of 0 marks a short stunt (budget 10), -1 a hold stunt with the budget 300.
struct StuntNeed {
    int need, keep;
};
// Indexed by stuntName, so the rows must keep the order of that enum. The draw below takes a
// number modulo 26, the number of rows.
constexpr StuntNeed kNeeds[STUNT_NUM_STUNTS] = {
    {38, -1}, {72, 36},  {72, 0},  {54, 27}, {68, 34}, {72, 36}, {72, 36}, {76, 0},  {72, 36},
    {76, 0},  {106, 53}, {72, 0},  {72, 36}, {98, 49}, {76, 38}, {39, -1}, {92, 0},  {106, 53},
    {76, 38}, {62, 31},  {80, 40}, {110, 0}, {110, 0}, {110, 0}, {80, 0},  {72, 36},
};

} // namespace

// Both cell counters start beyond the limit of 30, so no stunt is chosen before the first matching
// cell.
CAIStuntDM::CAIStuntDM()
    : wheelieTime(0), wheelieCheck(0), airTime(-1), palTime(0), topAirTime(0), caughtALoad(31),
      caughtADouble(31), airType(STUNT_BARHOP), stuntIndex(0), stuntInstructions{}, stuntI2(STUNT_TYPE_A),
      stuntFlags(0) {
    stuntInstructions[0] = DIR_NUM_DIRS;
}

float CAIStuntDM::createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) {
    --wheelieCheck;
    const rqVector3d& vel = preCalc.bikeInfo.bikeVel;
    const float len = CAIPreCalc::lengthOf(vel);
    controlPacket.moveVec = len > 0.1f ? vel / len : vel;
    controlPacket.speed = 100;
    // Reset and then raised, the counter reads 1 on the cell itself and stays under 30 for 29
    // passes.
    if (preCalc.terrTypeStorage == CTerrainType::aiPreLoad) caughtALoad = 0;
    ++caughtALoad;
    if (preCalc.terrTypeStorage == CTerrainType::jumpLand) caughtADouble = 0;
    ++caughtADouble;

    if (!preCalc.inAir()) {
        airTime = -1;
        if (wheelieCheck <= 0) {
            // One draw in five gives a wheelie of 60 to 179 passes.
            wheelieCheck = 3600;
            if (GetRandom32Bits() % 5 == 0) wheelieTime = static_cast<int>(GetRandom32Bits() % 120) + 60;
        }
        if (wheelieTime != 0) {
            --wheelieTime;
            controlPacket.aiFlags |= AIFLAG_STUNT_BUTTON;
        }
        return 0.0f;
    }

    if (airTime < 0 &&
        ((caughtALoad < 30 && (preCalc.preFlags & PREFLAG_PRELOAD_REPORTED)) || caughtADouble < 30)) {
        const int d = preCalc.difficulty;
        // A higher difficulty gets more tries and, from 1 to 3, a smaller margin, so it finds a
        // fitting stunt more often.
        int tries = d == 3 ? 5 : d == 2 ? 3 : d == 1 ? 2 : 1;
        const int margin = d == 2 ? 18 : d == 1 ? 24 : 8;
        airTime = 0;
        const float jump = 2.0f * static_cast<float>(preCalc.getLandTime());
        while (airTime == 0 && tries > 0) {
            --tries;
            airType = static_cast<stuntName>(GetRandom32Bits() % 26);
            stuntFlags = 0;
            const StuntNeed& n = kNeeds[airType];
            if (jump > static_cast<float>(margin + n.need)) {
                if (n.keep < 0) {
                    airTime = 300;
                    stuntFlags |= 0x4;
                } else if (n.keep == 0) {
                    airTime = 10;
                } else {
                    // On difficulty 2 a landing in 60 ticks makes jump 120. A {72, 36} stunt fits,
                    // as 120 is above 18 + 72 = 90, and its budget is 120 - 54 = 66.
                    airTime = static_cast<int>(jump - static_cast<float>(margin + n.keep));
                    stuntFlags |= 0x4;
                }
                topAirTime = airTime;
            }
            palTime = airTime;
            if (airTime > 0) {
                // The end mark goes in first, so without a stunt manager the sequence is empty and
                // the stunt ends at once.
                stuntInstructions[0] = DIR_NUM_DIRS;
                if (CStuntMgr::theStuntMgr)
                    CStuntMgr::theStuntMgr->getInstructions(airType, stuntInstructions, stuntI2,
                                                            GetRandom32Bits());
                stuntIndex = 0;
            }
        }
    }
    if (palTime <= 0) return 0.0f;
    airTime -= 2 * preCalc.numFrames;
    palTime = (5 * airTime) / 6;

    const stuntDir ins = stuntInstructions[stuntIndex < 32 ? stuntIndex : 31];
    if (ins == DIR_NUM_DIRS || stuntIndex >= 31) {
        // A hold stunt without any direction before the end (no path in the tree) ends as a short one.
        if ((stuntFlags & 0x4) && stuntIndex > 0) {
            controlPacket.stuntInfo = stuntInstructions[stuntIndex - 1];
        } else {
            controlPacket.stuntInfo = DIR_NUM_DIRS;
            airTime = palTime = 0;
        }
    } else if (stuntIndex > 0 && !(stuntFlags & 0x1) && ins == stuntInstructions[stuntIndex - 1]) {
        // A neutral step separates two equal directions, which would otherwise read as one long
        // press. stuntIndex stays put, and the flag lets the repeated direction through on the
        // next pass.
        controlPacket.stuntInfo = DIR_NEUTRAL;
        stuntFlags |= 0x1;
    } else {
        controlPacket.stuntInfo = ins;
        ++stuntIndex;
        stuntFlags &= ~0x1u;
    }
    controlPacket.aiFlags |= AIFLAG_STUNT_STEP;
    controlPacket.stuntI2 = stuntI2;
    return 0.1f;
}
