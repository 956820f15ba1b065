/*
 * Runs one decision pass: fills a snapshot, lets the modules write proposals in load order, keeps
 * the one with the highest priority, then bends its speed by the gap to the chase target. Two
 * results feed the next pass: the way-point line request and the difficulty to use. The maker owns
 * its modules and deletes them on reset.
 */
#include "AI/AIDecisionMaker.h"

#include "AI/AIControlPacket.h"
#include "AI/AIDecisionModule.h"
#include "AI/AIPreCalc.h"
#include "Common/DemoLoopManager.h"
#include "base/x_printf.h"
#include "particle/random.h"

CAIDecisionMaker::CAIDecisionMaker()
    : decisionModules{}, numModules(0), bikeID(-1), chaseID(-1), difficulty(2), useDifficulty(2),
      aiSpeedVariable(GetRandomNumber(-0.08f, 0.08f)), bAltLine(0) {}

CAIDecisionMaker::~CAIDecisionMaker() { reset(); }

void CAIDecisionMaker::reset() {
    bikeID = -1;
    for (int i = 0; i < numModules; ++i) {
        delete decisionModules[i];
        decisionModules[i] = nullptr;
    }
    numModules = 0;
}

void CAIDecisionMaker::loadModule(CAIDecisionModule* decisionModule) {
    if (numModules < 8) {
        decisionModules[numModules++] = decisionModule;
        return;
    }
    // Nobody else would ever free it.
    x_printf("AI: ERROR: more than 8 decision modules; one is dropped\n");
    delete decisionModule;
}

void CAIDecisionMaker::createOrders(CAIControlPacket& packet, int numFrames) {
    CAIPreCalc preCalc;
    if (!CAIPreCalc::bikeWithId(bikeID)) {
        // Shared by all makers, so two riders with different bad ids are reported again in turn.
        static int reported = -1000000;
        if (reported != bikeID) x_printf("AI: ERROR: rider's bike %d is no bike; no orders\n", bikeID);
        reported = bikeID;
        return;
    }
    // The modules share working and it is not cleared between them, so a field one module leaves
    // alone keeps the value an earlier one wrote.
    CAIControlPacket working, best;
    if (bAltLine == 1)
        preCalc.preFlags |= PREFLAG_ALT_LINE;
    else
        preCalc.preFlags &= ~static_cast<u32>(PREFLAG_ALT_LINE);
    preCalc.difficulty = useDifficulty;
    preCalc.numFrames = numFrames;
    preCalc.setBike(bikeID);

    float bestPriority = -1.0f;
    // Cleared only after the previous pass's request went into the snapshot flags above.
    bAltLine = 0;
    for (int i = 0; i < numModules; ++i) {
        const float priority = decisionModules[i]->createOrders(working, preCalc);
        // Counts even if the proposal asking for it loses.
        if (working.aiFlags & AIFLAG_ALT_LINE) bAltLine = 1;
        if (priority > bestPriority) {
            bestPriority = priority;
            best = working;
        }
    }
    // If no priority beats -1, this is a default order with speed 0.
    packet = best;
    if (preCalc.inAir()) packet.aiFlags |= AIFLAG_IN_AIR;

    // Rubber banding: progress against the chase target, in laps (positive: the target is ahead).
    float rel = chaseID > 0 ? preCalc.relBikePos(chaseID, difficulty, 1.0f + aiSpeedVariable) : 0.0f;
    useDifficulty = difficulty;
    preCalc.setBikeStability(rel);
    bandSpeed(packet, rel, preCalc.preFlags);
}

void CAIDecisionMaker::bandSpeed(CAIControlPacket& packet, float rel, u32 preFlags) {
    useDifficulty = difficulty;
    switch (difficulty) {
    case 1:
        // Difficulty 1 magnifies a lead, so the rider eases off sooner; difficulty 3 magnifies a
        // deficit, so it catches up harder.
        if (rel < 0) rel = 5 * rel;
        rel = rel - 0.16666667f;
        break;
    case 2: rel = 3 * rel; break;
    case 3:
        if (rel > 0) rel = 5 * rel;
        rel = rel + 0.16666667f;
        break;
    default: break;
    }
    // On difficulty 2, trailing by 0.2 laps scales to 0.6: the next pass uses difficulty 3, and
    // rel is cut to 0.5, turning speed 100 into 150 before the bias.
    if (rel > 0.5f) {
        useDifficulty = static_cast<s16>(difficulty + 1 < 3 ? difficulty + 1 : 3);
        rel = 0.5f;
    } else if (rel < -0.5f) {
        useDifficulty = static_cast<s16>(difficulty - 1 > 1 ? difficulty - 1 : 1);
        rel = -0.5f;
    }
    // After the clamp, either flag pins rel to its limit without touching useDifficulty; slowing
    // down wins if both are set.
    if (preFlags & PREFLAG_SLOW_DOWN) {
        if (rel > -0.5f) rel = -0.5f;
    } else if (preFlags & PREFLAG_SPEED_UP) {
        if (rel < 0.5f) rel = 0.5f;
    }
    // Added after the clamp, so the total can reach 0.58 either way.
    rel = rel + aiSpeedVariable;
    const CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    if (rel > 0 && packet.speed < 99)
        rel = 0; // only a line speed of at least 99 is pushed beyond
    else if (dl && dl->getDemoLoopState() == DL_IN_GAME)
        rel = 0; // no banding in attract-mode races
    packet.speed = static_cast<int>(static_cast<float>(packet.speed) + 100 * rel);
}
