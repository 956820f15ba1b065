/*
 * Ties a racer's decision maker and bike control together and keeps its place on the way-point
 * line. startPos sets the bike's way time and lap state, advanceWayPos moves them on and counts
 * laps, and processAI runs a decision pass and turns its order into packets. Before a pass can
 * give orders, setActiveObject must have loaded the modules and set the bike id. The bike list at
 * the end is one shared instance with a single cursor, so walks cannot be nested.
 */
#include "AI/AIInterface.h"

#include "AI/AIAvoidDM.h"
#include "AI/AIBlockDM.h"
#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"
#include "AI/AIPreLoadDM.h"
#include "AI/AISplineDM.h"
#include "AI/AIStuntDM.h"

#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "world/SplineManager.h"

CAIBikeIter* CAIBikeIter::theBikeIter = nullptr;

void CAIInterface::startPos(float wayTime, float orthogDist) {
    CModel* model = CModel::modelPtr;
    const s32 id = decisionMaker.bikeID;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return;
    // The cast is unchecked: bikeID must index a HavokBike in the model's object list.
    auto* bike = static_cast<HavokBike*>(model->objects[id]);
    bike->curWayTime = wayTime;
    CSplineManager* sm = CSplineManager::getSplineManager();
    rqVector3d p, d;
    if (!sm->getPoint(wayTime, WayPoint, p, d)) {
        p = rqVector3d(4000, -15000, 4000);
        d = rqVector3d(0, 0, 1);
    }
    bLapped = sm->bStartLapped;
    rqMathVectorNormalize(&d);
    // For d (0, 0, 1) this is (-1, 0, 0), so a positive orthogDist lies to the rider's left.
    const rqVector3d side(-d.z, d.y, d.x);
    bike->setStartPos(p + side * orthogDist, d);
}

void CAIInterface::advanceWayPos(HavokBike& bike) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    const float t0 = bike.curWayTime;
    // While locked out the way time stands still at the lap line, and the lap test below is tried
    // again on each call.
    if (!bLockOut)
        bike.curWayTime = sm->advanceControlTime(t0, bike.bikePos, static_cast<u8>(bike.currentCheckPoint));
    rqVector3d p, d;
    if (sm->getPoint(t0, WayPoint, p, d)) {
        rqMathVectorNormalize(&d);
        CRQSpline& line = sm->arraySpline[WayPoint];
        const float loopTime = line.m_bSplineValid ? line.GetPointTime(line.m_LoopConnect) : 0.1f;
        if (t0 < 5000 + loopTime)
            bike.maybeFlashWrongWay(d, bike.bikePos);
        else
            bike.maybeFlashWrongWay(d, p);
    }
    // bLapped stops one crossing from counting twice.
    if (!bLapped && sm->isPastLap(bike.curWayTime)) {
        const CGameOptions* options = CRqGame::gameOptions;
        const u32 dropDead = getTerrainTypePtr()->_dropDead;
        // With a _dropDead of 5, the lap counts once currentCheckPoint is 6; 255 waives the check.
        if (!options || options->trackType != TRACKTYPE_BAJA || dropDead == 255 ||
            dropDead == bike.currentCheckPoint - 1) {
            bike.setCurLap(bike.curLap + 1);
            bLapped = 1;
            bLockOut = 0;
        } else {
            bLockOut = 1;
        }
    }
    // A falling way time is taken as the wrap to a new lap, which arms the next count.
    if (bike.curWayTime < t0) bLapped = 0;
}

void CAIInterface::setActiveObject(int bikeId) {
    CAIDecisionModule* line = new CAISplineDM;
    CAIDecisionModule* avoid = new CAIAvoidDM;
    CAIDecisionModule* stunts = new CAIStuntDM;
    CAIDecisionModule* block = new CAIBlockDM;
    CAIDecisionModule* preload = new CAIPreLoadDM;
    // Must come before the id is set, because reset puts it back to -1. The load order below also
    // settles ties, in favour of the earlier module.
    decisionMaker.reset();
    decisionMaker.loadModule(line);
    decisionMaker.loadModule(avoid);
    decisionMaker.loadModule(stunts);
    decisionMaker.loadModule(block);
    decisionMaker.loadModule(preload);
    decisionMaker.bikeID = bikeId;
    bikeControl.initWithBikeID(bikeId);
}

void CAIInterface::processAI(std::vector<CPacket>& packets, int numFrames) {
    CAIControlPacket order;
    decisionMaker.createOrders(order, numFrames);
    // A rider without a bike sends nothing.
    if (!CAIPreCalc::bikeWithId(decisionMaker.bikeID)) return;
    // bAltLine is read after the pass, so this order's own request already lifts the steering
    // lock.
    bikeControl.TranslateAndAppend(order, packets, decisionMaker.bAltLine != 0, numFrames);
}

CAIBikeIter* CAIBikeIter::getInstance() {
    if (!theBikeIter) theBikeIter = new CAIBikeIter;
    return theBikeIter;
}

CAIBikeIter::~CAIBikeIter() {
    // Lets the next getInstance build a new list; the bikes themselves are not deleted.
    if (theBikeIter == this) theBikeIter = nullptr;
}

HavokBike* CAIBikeIter::getFirstBike() {
    myIter = 0;
    iterGood = bikeVector.empty() ? 0 : 1;
    return iterGood ? bikeVector[0] : nullptr;
}

HavokBike* CAIBikeIter::getNextBike() {
    if (!iterGood) {
        // A cursor still at 0 means no walk has begun, or the list was empty. After the last bike
        // the cursor equals the list size, so further calls return null.
        if (myIter == 0) return getFirstBike();
        return nullptr;
    }
    if (++myIter >= bikeVector.size()) {
        iterGood = 0;
        return nullptr;
    }
    return bikeVector[myIter];
}
