/*
 * Turns a loaded world file into a drawable track and draws it each frame. The constructor checks
 * the whole file first, then builds object descriptions, subtile models with their views, and the
 * quad tree; addObjectsToWorld afterwards walks the placements again and creates the gates and
 * physics objects. Subtile number n ties everything together: it indexes the model list, the view
 * list and the per-subtile sub-files, and the quad tree reports visible subtiles by it. A refused
 * file leaves wlb null and the lists empty, which the later calls test for.
 */
#include "world/WorldView.h"

#include "Audio/AmbientSound.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundView.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/Util.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Models/HavokDynamicRigidObject.h"
#include "Models/HavokJumpObject.h"
#include "Models/HavokLandObject.h"
#include "Models/HavokPickupObject.h"
#include "Models/HavokStaticRigidObject.h"
#include "RqGame.h"
#include "Views/WorldViewObject.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "world/SubtileModel.h"
#include "world/SplineManager.h"
#include "world/SubtileViewPS2.h"
#include "world/WorldModel.h"

#include <cmath>
#include <cstring>

// Placements of each object type summed over all subtiles; its 100 entries match the limit on
// object types in checkWorld.
s16 CWorldView::objectTypesAndCount[100];
s32 CWorldView::numSubTilesLOD0Drawing, CWorldView::numSubTilesLOD0ClipDrawing,
    CWorldView::numSubTilesLOD1Drawing, CWorldView::numSubTilesLOD2Drawing, CWorldView::numObjectDrawing;

namespace {

constexpr u32 kHeightBytes = 114688; // one tile: 16 subtiles of 56 rows of 128 bytes
// 28672 offsets of four bytes. That this equals kHeightBytes is a coincidence, so the two
// constants must stay separate.
constexpr u32 kMapTable = 114688;    // the terrain-type map's row table: 256 x 112 offsets

CFileManager* fileManager() {
    if (!CFileManager::fileManagerPtr) {
        CFileManager::fileManagerPtr = new CFileManager;
        setFileAndLine(CFileManager::fileManagerPtr, __FILE__, __LINE__);
    }
    return CFileManager::fileManagerPtr;
}

// A model id is an index into the model's object list. An id out of range, or one naming another
// kind of object, gives null, so callers must test the result.
CWorldModel* worldModelOf(int id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return dynamic_cast<CWorldModel*>(model->objects[id]);
}

// A sub-file of a label with its length; null when the label has no such sub-file.
struct Sub {
    u8* p = nullptr;
    u32 len = 0;
};

Sub subOf(void* file, u32 label, u32 k) {
    CFileManager* fm = fileManager();
    Sub s;
    if (k >= fm->getSubfileCountForLabel(file, label)) return s;
    // k counts within the label; adding the label's first index turns it into the file-wide index
    // the loader takes.
    const u32 idx = fm->getLabelIndex(file, label) + k;
    s.p = static_cast<u8*>(fm->loadSubFile(file, idx));
    const s32 n = fm->getSubFileLength(file, idx);
    s.len = s.p && n > 0 ? static_cast<u32>(n) : 0;
    if (!s.p) s.len = 0;
    return s;
}

// Words in the label table (labels + 1); the file was checked when it was loaded.
u32 labelWords(void* file) {
    const u32* w = static_cast<const u32*>(file);
    // The table lies between the first block (two words, then w[0] words) and the offset w[1]
    // rounded down to 16. With w[0] = 10 and w[1] = 96 that is (96 - 48) / 4 = 12 words.
    return ((w[1] & ~15u) - (8 + 4 * w[0])) / 4;
}

// The record of each object type: type 0 takes record 0; a record serves numberOf types (at least one).
struct RecordWalk {
    // r is the record the next type takes; repeat counts the types it has already served.
    u32 r = 0, repeat = 0;
    // A record with numberOf 3 serves types 0, 1 and 2, and type 3 moves on to the next one.
    // Counting before the comparison lets a numberOf of 0 still serve one type. The record at r is
    // read without a bound, so the table must have been checked by checkWorld.
    u32 next(const _Info* table) {
        const u32 mine = r;
        repeat += 1;
        if (repeat >= table[r].numberOf) {
            repeat = 0;
            r += 1;
        }
        return mine;
    }
};

// Every row of the terrain-type map reaches column 111 inside the sub-file.
bool mapFits(const Sub& s) {
    if (!s.p || s.len < kMapTable + 2) return false;
    const u32* table = reinterpret_cast<const u32*>(s.p);
    const u8* raw = s.p + kMapTable;
    const u64 rawLen = s.len - kMapTable;
    // A row is a chain of byte pairs whose first bytes are added up until they reach 111: first
    // bytes 50, 40, 30 give 50, 90, 120 and end at the third pair. Both bytes of a pair must lie
    // inside the sub-file. A first byte of 0 cannot hang the loop, since o still moves on by two.
    for (u32 i = 0; i < 256 * 112; ++i) {
        u64 o = table[i];
        if (o + 1 >= rawLen) return false;
        u32 sum = raw[o];
        while (sum < 111) {
            o += 2;
            if (o + 1 >= rawLen) return false;
            sum += raw[o];
        }
    }
    return true;
}

// The reduced terrain of one subtile: one material whose batches (VIF codes, a GIF-tag count, the
// tags, VIF codes, the strips' 4-byte vertices, one VIF code) stay inside the stream and the sub-file.
bool level1Fits(const Sub& s) {
    if (!s.p || s.len < 192) return false;
    s32 materials;
    u32 batches, qwc;
    std::memcpy(&materials, s.p + 8, 4);
    std::memcpy(&batches, s.p + 168, 4);
    std::memcpy(&qwc, s.p + 176, 4);
    // Computed in 64 bits, so a huge qwc from the file cannot wrap round to a small end.
    const u64 end = 192 + 16 * u64{qwc};
    if (materials != 1 || end > s.len) return false;
    u64 pos = 192;
    for (u32 b = 0; b < batches; ++b) {
        if (pos + 32 > end) return false;
        u32 tags;
        std::memcpy(&tags, s.p + pos + 16, 4);
        // The tag count is bounded before the loop below reads the tags, so each read stays inside
        // the stream.
        if (tags > 4096 || pos + 48 + 16 * u64{tags} > end) return false;
        u64 verts = 0;
        for (u32 t = 0; t < tags; ++t) {
            u32 w;
            std::memcpy(&w, s.p + pos + 32 + 16 * t, 4);
            // The low 15 bits of a GIF tag are its loop count, here the vertices of one strip.
            verts += w & 0x7FFF;
        }
        // Two tags with 10 and 6 vertices take 32 + 32 + 16 + 64 + 4 = 148 bytes; from 192 that
        // reaches 340, and the rounding to 16 bytes starts the next batch at 352.
        pos += 32 + 16 * u64{tags} + 16 + 4 * verts + 4;
        pos = (pos + 15) & ~u64{15};
        if (pos > end) return false;
    }
    return true;
}

// Returns false so that a failed check can log its reason and leave checkWorld in one statement.
bool refuse(const char* check) {
    x_printf("WorldView: ERROR -- world file refused: %s\n", check);
    return false;
}

// Everything the loader and the placement read, checked before anything is built. numTiles receives
// the tile count.
bool checkWorld(void* file, s32& numTiles) {
    CFileManager* fm = fileManager();
    // Nine words are the eight labels 0 to 7 and the closing entry. Each object type adds two
    // labels, which gives the 9 + 2 * numObjects tested further down.
    if (!file || labelWords(file) < 9) return refuse("no world labels 0 to 7");
    const Sub head = subOf(file, 0, 0), info = subOf(file, 0, 1);
    if (head.len < sizeof(_wlb_file)) return refuse("header shorter than 80 bytes");
    _wlb_file h;
    std::memcpy(&h, head.p, sizeof h);

    s32 n = 0, maxX = 0, maxZ = 0;
    // The list ends at the first entry holding 0xFFFF, or after 16 tiles.
    for (; n < 16 && h.worldMap[n][0] != 0xFFFF && h.worldMap[n][1] != 0xFFFF; ++n) {
        maxX = h.worldMap[n][0] > maxX ? h.worldMap[n][0] : maxX;
        maxZ = h.worldMap[n][1] > maxZ ? h.worldMap[n][1] : maxZ;
    }
    const s32 w = maxX + 1;
    // The count and the order together prove the rule that tile (x, z) is entry x + z * w: in a
    // world 3 wide, entry 4 must be (1, 1).
    if (n == 0 || w * (maxZ + 1) != n) return refuse("tiles do not fill a rectangle");
    for (s32 t = 0; t < n; ++t)
        if (h.worldMap[t][0] != t % w || h.worldMap[t][1] != t / w)
            return refuse("tiles not listed row by row");
    numTiles = n;
    if (!std::isfinite(h.scaleY)) return refuse("scaleY not a number");
    // Written as a negated range so that a NaN is refused too. The lower limit keeps gridSize, the
    // truncated value, from becoming 0, and it is later used as a divisor.
    if (!(h.scaleXZ >= 1.0f && h.scaleXZ <= 500000.0f)) return refuse("scaleXZ below 1 (or too large)");
    if (h.numObjects > 100) return refuse("more than 100 object types");
    if (labelWords(file) < 9u + 2u * h.numObjects)
        return refuse("label table without the object types' labels");

    // Placements, cameras, splines: one after the other in sub-file 0.
    u64 off = sizeof(_wlb_file);
    // One block per object type and subtile: 16 bytes starting with the count, then 32 bytes per
    // placement, so 3 placements take 112 bytes. The bound is tested before the count is read and
    // again after the step, which also keeps head.len - off from going negative below.
    for (u32 b = 0; b < 16u * h.numObjects * static_cast<u32>(n); ++b) {
        if (off + 16 > head.len) return refuse("placements beyond their sub-file");
        u32 count;
        std::memcpy(&count, head.p + off, 4);
        off += 16 + 32 * u64{count};
        if (off > head.len) return refuse("placements beyond their sub-file");
    }
    const s32 cams = CTrackCamera::checkCameraList(head.p + off, static_cast<u32>(head.len - off));
    if (cams < 0) return refuse("camera list without its end record");
    // Camera records are 48 bytes, and the end record is stepped over as well: 4 cameras move off
    // by 240.
    off += 48 * u64(cams + 1);
    if (!CSplineManager::checkSplineBlock(head.p + off, static_cast<u32>(head.len - off)))
        return refuse("splines beyond their sub-file, or naming no way point");

    // Object-type records: those the types take, an end record, gates within 25.
    const u32 records = info.len / 16;
    const _Info* table = reinterpret_cast<const _Info*>(info.p);
    bool ended = false;
    for (u32 r = 0; r < records && !ended; ++r) ended = table[r].objType == 0;
    if (!ended) return refuse("object-type records without their end record");
    RecordWalk walk;
    s32 gateObject = -1, numGates = 0;
    for (u32 i = 0; i < h.numObjects; ++i) {
        // Tested before walk.next, which reads the record at walk.r.
        if (walk.r >= records) return refuse("object types beyond their records");
        const _Info& rec = table[walk.next(table)];
        // objNum counts from 1, object types from 0.
        if (rec.objType == 2) gateObject = rec.objNum - 1, numGates = rec.numberOf;
    }
    // The gate table has 25 slots and the finish gate takes the one after the last course gate, so
    // 24 course gates are the most that fit.
    if (numGates > 24) return refuse("more than 24 gates");
    // A second walk is needed because the slot of a gate type depends on the final gateObject,
    // known only after the first walk.
    walk = RecordWalk();
    for (u32 i = 0; i < h.numObjects; ++i) {
        const _Info& rec = table[walk.next(table)];
        if (rec.objType == 2 &&
            (static_cast<s32>(i) - gateObject < 0 || static_cast<s32>(i) - gateObject >= 25))
            return refuse("gate type outside the gate table");
    }

    if (fm->getSubfileCountForLabel(file, 1) < static_cast<u32>(n)) return refuse("missing height sub-files");
    // The length must match exactly, because the subtiles' height data is later addressed in place
    // at fixed positions inside the sub-file.
    for (s32 t = 0; t < n; ++t)
        if (subOf(file, 1, t).len != kHeightBytes) return refuse("height sub-file not 114688 bytes");
    if (fm->getSubfileCountForLabel(file, 3) < 16u * n) return refuse("missing terrain bitmaps");
    if (fm->getSubfileCountForLabel(file, 5) < 16u * n) return refuse("missing reduced terrain");
    for (s32 k = 0; k < 16 * n; ++k)
        if (!level1Fits(subOf(file, 5, k))) return refuse("reduced terrain beyond its sub-file");
    if (!mapFits(subOf(file, 4, 0))) return refuse("terrain-type map beyond its sub-file");
    return true;
}

// Both players' views receive the same view object. Without views nothing is inserted, and no
// error is reported.
void insertIntoViews(C3DViewObject* vo) {
    if (!CRqGame::view) return;
    for (u32 p = 0; p < CRqGame::numOfHumanRacers && p < 2; ++p)
        if (CRqGame::view[p]) CRqGame::view[p]->insertObject(vo);
}

// The returned id is the object's index in the model's list, so it stays right only while earlier
// entries keep their places.
s32 registerObject(CModelObject* o) {
    CModel* model = CModel::getModelPtr();
    model->objects.push_back(o);
    return static_cast<s32>(model->objects.size()) - 1;
}

void placeAt(CModelObject* o, const _obj_layout& l) {
    o->position = rqVector3d(l.position[0], l.position[1], l.position[2]);
    o->position.pad = 0;
    // The file stores the quaternion with its scalar part first.
    o->qOrientation.S = l.orientation[0];
    o->qOrientation.Axis.x = l.orientation[1];
    o->qOrientation.Axis.y = l.orientation[2];
    o->qOrientation.Axis.z = l.orientation[3];
}

// A placed physics object: posed, put into the kit world, registered with the model and, with a clip
// type (0 for none), drawn by a world view object in each player's view. Returns its model id, or -1.
s32 placeObject(HavokRigidObject* o, const _obj_layout& l, s32 maxUpdates, s32 descId, ClipType clip,
                f32 lift = 0) {
    if (!o) return -1;
    placeAt(o, l);
    // y points down, so subtracting raises the object: y = -50 with a lift of 10 becomes -60.
    o->position.y -= lift;
    // Must follow the pose and the lift, so that the physics side takes over the final position.
    o->updateModelWorld();
    o->maxUpdates = maxUpdates;
    // Registered before the view object is made, because that object refers to the model by this
    // id.
    const s32 id = registerObject(o);
    if (clip == CLIP_TYPE_NONE) return id;
    auto* vo = new CWorldViewObject(id, descId);
    setFileAndLine(vo, __FILE__, __LINE__);
    if (vo) vo->clipType = clip, insertIntoViews(vo);
    return id;
}

// Streamed scenery whose hull reaches across its subtile's edge is made a permanent static object
// instead (true).
bool largeAtEdge(s32 descId, u32 count, const _obj_layout& place) {
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (!desc || desc->collisionIdList.empty()) return false;
    CHavokCollide* hull = CResourceStorage<CHavokCollide>::instance.get(desc->collisionIdList[0]);
    if (!hull) return false;
    const f32 g = static_cast<f32>(CSubtileModel::gridSize);
    // Radius in whole cells less one: radiusXZ 500 on a grid of 60 gives 8.33 - 1, cut to 7.
    const s32 r = static_cast<s32>(hull->radiusXZ / g - 1.0f);
    const bool baja = CRqGame::gameOptions && CRqGame::gameOptions->trackType == TRACKTYPE_BAJA;
    const s32 margin = baja ? 3 : 5;
    // Small hulls stay streamed. So does a block with several placements, because the caller
    // replaces the block's whole entry and the other placements would be lost.
    if (r <= margin || count != 1) return false;
    // Keeps the casts to s32 below in range; a NaN fails the comparison as well.
    if (!(std::fabs(place.position[0]) < 1e9f && std::fabs(place.position[2]) < 1e9f)) return false;
    const s32 gx = static_cast<s32>(place.position[0] / g) % 56,
              gz = static_cast<s32>(place.position[2] / g) % 56;
    // The hull fits when its radius clears both edges of the 56-cell subtile. With r = 7, cell 10
    // fits, cell 3 crosses the lower edge, and cell 50 reaches 57 and crosses the upper one.
    if (r <= gx && gx + r <= 56 && r <= gz && gz + r <= 56) return false;
    x_printf("grids from edgeX= %d  grids from edgeZ= %d  grid radius= %d\n", gx, gz, r);
    auto* o = new CHavokStaticRigidObject(descId);
    setFileAndLine(o, __FILE__, __LINE__);
    placeObject(o, place, 0, descId, CLIP_TYPE_TRICLIP);
    return true;
}

} // namespace

// The header, the type records, the tile list and the height data are used in place rather than
// copied, so the world file must stay loaded as long as this view and its world model are in use.
CWorldView::CWorldView(void* MasterFile, int modId, int descId)
    : C3DViewObject(modId, descId), offtileDescId(0), backtileDescId(0), numGates(0), wlb(nullptr),
      finishGate(-1), gateObject(-1), _flags(0), offtileInfo{}, pObjectTypeInfo(nullptr),
      worldFile(MasterFile) {
    offtileInfo.objType = 38;
    CWorldModel* world = worldModelOf(modId);
    std::memset(objectTypesAndCount, 0, sizeof objectTypesAndCount);
    s32 tiles = 0;
    if (!world) x_printf("WorldView: ERROR -- world model %d does not exist\n", modId);
    if (!world || !checkWorld(MasterFile, tiles)) {
        // An empty world: nothing below may read the file.
        CSubtileModel::numObjects = 0;
        CWorldModel::worldWidthInTiles = CWorldModel::worldDepthInTiles = 0;
        if (world) world->numTiles = 0;
        return;
    }
    CFileManager* fm = fileManager();
    wlb = reinterpret_cast<_wlb_file*>(subOf(MasterFile, 0, 0).p);
    pObjectTypeInfo = reinterpret_cast<_Info*>(subOf(MasterFile, 0, 1).p);
    CSplineManager::getSplineManager()->loadAITimings(pObjectTypeInfo);
    q.allocViewList();

    world->worldMap = &wlb->worldMap[0][0];
    const f32 scaleY = wlb->scaleY, scaleXZ = wlb->scaleXZ;
    const s32 numObjects = wlb->numObjects;
    CWorldModel::worldType = wlb->worldType;
    x_printf("gate object= %d\n", gateObject);
    CSubtileModel::numObjects = numObjects;
    CSubtileModel::microDivisions = 8;
    // A scaleXZ of 60 gives cells of 60, subtiles of 3360 and tiles of 13440 world units.
    CSubtileModel::gridSize = static_cast<s32>(scaleXZ);
    CSubtileModel::subtileSize = static_cast<s32>(56.0f * scaleXZ);
    CSubtileModel::tileSize = 4 * CSubtileModel::subtileSize;

    // The bitmap is static and outlives a view, so the one from the previous world is released
    // here; on the first world the pointer is null and delete does nothing.
    delete CSubtileModel::detailBitmap;
    const Sub detail = subOf(MasterFile, 2, 0);
    CSubtileModel::detailBitmap = new CTexture(reinterpret_cast<_FS_BITMAP*>(detail.p), detail.len);
    setFileAndLine(CSubtileModel::detailBitmap, __FILE__, __LINE__);

    // Object types: one description each, with ids firstObjectId + i.
    RecordWalk walk;
    auto& geometries = CResourceStorage<CGeometry>::instance;
    auto& descriptions = CResourceStorage<CObjectDescription>::instance;
    for (s32 i = 0; i < numObjects; ++i) {
        x_printf("creating object #%d\n", i + 1);
        // Type i has its levels of detail under label 8 + 2i and its collision hulls under 9 + 2i.
        const u32 first = fm->getLabelIndex(MasterFile, 8 + 2 * i);
        const u32 lodCount = fm->getSubfileCountForLabel(MasterFile, 8 + 2 * i);
        // The walk must take one step for each type in order, as in checkWorld and
        // addObjectsToWorld, or types and records drift apart.
        _Info* rec = &pObjectTypeInfo[walk.next(pObjectTypeInfo)];
        auto* desc = new CObjectDescription;
        setFileAndLine(desc, __FILE__, __LINE__);
        if (!desc) continue;
        desc->typeInfo = rec;
        if (rec->objType == 3) finishGate = static_cast<s16>(rec->objNum - 1);
        if (rec->objType == 2) {
            gateObject = static_cast<s16>(rec->objNum - 1);
            numGates = rec->numberOf;
        }
        void* previous = nullptr;
        for (u32 l = 0; l < lodCount; ++l) {
            void* p = fm->loadSubFile(MasterFile, first + l);
            // A level that loads to the same address as the one before shares its geometry instead
            // of building it twice: levels A, A, B get ids such as 5, 5, 6. Levels the file does
            // not have are filled with -1 afterwards, up to three.
            if (l > 0 && p == previous) {
                desc->addGeometryId(desc->geometryIdList.back());
                continue;
            }
            const s32 len = fm->getSubFileLength(MasterFile, first + l);
            auto* g = new CGeometry(p, len > 0 ? static_cast<u32>(len) : 0);
            setFileAndLine(g, __FILE__, __LINE__);
            desc->addGeometryId(g ? geometries.add(g) : -1);
            previous = p;
        }
        if (lodCount >= 2 && desc->geometryIdList[0] == desc->geometryIdList[1])
            x_printf("ERROR -- There must be a high level of detail for this object!!\n");
        while (desc->geometryIdList.size() < 3) desc->addGeometryId(-1);
        // Without this option the collision id list stays empty, and largeAtEdge then leaves the
        // scenery streamed.
        const bool hulls = CRqGame::gameOptions && (CRqGame::gameOptions->gameOptions & 0x1);
        if (hulls && fm->getSubfileCountForLabel(MasterFile, 9 + 2 * i) > 0) {
            const Sub hull = subOf(MasterFile, 9 + 2 * i, 0); // later ones are not used
            if (hull.p) {
                auto* c = new CHavokCollide(reinterpret_cast<u32*>(hull.p), hull.len);
                setFileAndLine(c, __FILE__, __LINE__);
                if (c) desc->collisionIdList.push_back(CResourceStorage<CHavokCollide>::instance.add(c));
            }
        }
        const s32 id = descriptions.add(desc);
        // addObjectsToWorld computes a type's description id as firstObjectId + i, so no other
        // description may be added inside this loop.
        if (i == 0) {
            CSubtileModel::firstObjectId = id;
            x_printf("first world object description= %d\n", id);
        }
    }

    // Tiles and their subtiles, in header order; the first subtile is the quad tree's root.
    s32 maxX = 0, maxZ = 0, n = 0;
    for (s32 t = 0; t < tiles; ++t) {
        const s32 tileX = wlb->worldMap[t][0], tileZ = wlb->worldMap[t][1];
        maxX = tileX > maxX ? tileX : maxX;
        maxZ = tileZ > maxZ ? tileZ : maxZ;
        world->tileData[t] = reinterpret_cast<_TileData*>(subOf(MasterFile, 1, t).p);
        // j is the subtile's row and k its column, so n = 16t + 4j + k: tile 2, row 1, column 3 is
        // subtile 39. The bitmap and reduced-terrain sub-files are stored in the same order.
        for (s32 j = 0; j < 4; ++j)
            for (s32 k = 0; k < 4; ++k, ++n) {
                auto* model = new CSubtileModel(k, j, tileX, tileZ, &world->tileData[t]->subtile[4 * j + k],
                                                scaleY, 0, n);
                setFileAndLine(model, __FILE__, __LINE__);
                // Pushed even when null, as is the view below, so that position n means the same
                // subtile in both lists.
                world->stmList.push_back(model);
                const Sub lod1 = subOf(MasterFile, 5, n);
                auto* view = new CSubtileViewPS2(model, lod1.p, nullptr, lod1.len);
                setFileAndLine(view, __FILE__, __LINE__);
                if (model) {
                    const Sub bm = subOf(MasterFile, 3, n);
                    model->terrainBitmap = new CTexture(reinterpret_cast<_FS_BITMAP*>(bm.p), bm.len);
                    setFileAndLine(model->terrainBitmap, __FILE__, __LINE__);
                    if (!world->quadTree) {
                        world->quadTree = new CWorldTree(model);
                        setFileAndLine(world->quadTree, __FILE__, __LINE__);
                    } else {
                        // The geometric answers use no state of the policy, so a temporary one
                        // serves and q is left for drawing.
                        CWorldQuadTree policy;
                        world->quadTree->Add(model, policy);
                    }
                }
                stvList.push_back(view);
            }
    }
    world->numTiles = tiles;
    CWorldModel::worldWidthInTiles = maxX + 1;
    CWorldModel::worldDepthInTiles = maxZ + 1;

    // Placement counts; the camera list and the splines follow the placements.
    const u8* at = reinterpret_cast<const u8*>(wlb) + sizeof(_wlb_file);
    // The file stores all subtiles of type 0, then all of type 1, and so on. The loop also has to
    // run to its end for its second result: at then points to the camera list.
    for (s32 i = 0; i < numObjects; ++i)
        for (s32 b = 0; b < 16 * tiles; ++b) {
            u32 count;
            std::memcpy(&count, at, 4);
            if (i < 100) objectTypesAndCount[i] = static_cast<s16>(objectTypesAndCount[i] + count);
            at += 16 + 32 * static_cast<size_t>(count);
        }

    // The cameras' stands, then the splines (kept over a restart of the same race).
    u8* cams = const_cast<u8*>(at);
    // Either way the result is the address just past the cameras' end record. The length limit can
    // be ~0u because checkWorld has already found that record within the sub-file.
    void* splines = CRqGame::trackCam[0]
                        ? CRqGame::trackCam[0]->loadAndAdvance(cams)
                        : cams + 48 * static_cast<size_t>(CTrackCamera::checkCameraList(cams, ~0u) + 1);
    if (!CRqGame::restartGame)
        CSplineManager::getSplineManager()->loadSplines(splines, static_cast<f32>(CSubtileModel::gridSize),
                                                        tiles);

    // A separate pass, because the edge setup is handed the whole world view and so must wait
    // until stvList is complete.
    for (CSubtileView* v : stvList)
        if (auto* ps2 = static_cast<CSubtileViewPS2*>(v)) {
            ps2->setupEdgeStrips(this);
            ps2->setupEdgeSetup(this);
            ps2->setupTerrainPalettes();
        }

    // The out-of-bounds tile: its geometry for all three levels.
    if (fm->getSubfileCountForLabel(MasterFile, 6) > 0) {
        const Sub tile = subOf(MasterFile, 6, 0);
        auto* g = new CGeometry(tile.p, tile.len);
        setFileAndLine(g, __FILE__, __LINE__);
        auto* desc = new CObjectDescription;
        setFileAndLine(desc, __FILE__, __LINE__);
        if (g && desc) {
            const s32 gid = geometries.add(g);
            for (int l = 0; l < 3; ++l) desc->addGeometryId(gid);
            // This tile has no record in the file, so the description points at a member of this
            // view, which must live as long as the description is used.
            desc->typeInfo = &offtileInfo;
            offtileDescId = descriptions.add(desc);
        }
    }

    // Rows follow WorldType: night is half of normal's 83, winter leans to blue and sunset to red.
    // A type beyond the table falls back to row 0.
    static const f32 colours[8][3] = {{83, 83, 83}, {41.5f, 41.5f, 41.5f}, {63, 63, 93}, {93, 63, 63},
                                      {83, 83, 83}, {83, 83, 83},          {83, 83, 83}, {83, 83, 83}};
    const u32 type = wlb->worldType < 8 ? wlb->worldType : 0;
    CWorldModel::worldRGBA = _RGBA_GEO{colours[type][0], colours[type][1], colours[type][2], 128};
    _flags = 0;
}

// Only the subtile views are deleted here; the subtile models belong to the world model's quad
// tree.
CWorldView::~CWorldView() {
    q.reset();
    clearStvList();
}

void CWorldView::clearStvList() {
    for (CSubtileView*& v : stvList) {
        delete v;
        v = nullptr;
    }
    stvList.clear();
}

// Draws one player's view in two culling passes, then terrain, then objects. The frustum in force
// differs between the passes, so their order must be kept.
void CWorldView::render(C3DView* view) {
    CWorldModel* world = worldModelOf(modelObjectId);
    q.reset();
    if (!view) return;
    // Bit 0x100 draws the terrain, 0x200 the objects and 0x2 the collision boxes, independently of
    // one another; without game options none of them is drawn.
    const u32 options = CRqGame::gameOptions ? CRqGame::gameOptions->gameOptions : 0;

    _matrix4 identity;
    // Terrain is handled in world coordinates, so any local matrix left by an earlier object has
    // to be replaced before the box tests.
    M4_Identity(&identity);
    kvEngineSetLocalToWorld(&identity);
    kvEngineSetFrustumXY(320.0f, 260.0f);
    kvDisplayActivateView(&view->_view3d);
    kvEngineBuildView(&view->_view3d);
    kvDisplaySetMode(0x1000000);

    numSubTilesLOD0Drawing = numSubTilesLOD0ClipDrawing = numSubTilesLOD1Drawing = 0;
    numSubTilesLOD2Drawing = numObjectDrawing = 0;

    // The visible subtiles, then each one's level of detail against the 320 x 260 frustum.
    if (world && world->quadTree) world->quadTree->DoIt(q);
    // The visit has filled q with subtile numbers; this copy is the list the terrain loops and
    // renderObjects share for the frame.
    viewList.assign(q.viewList.begin(), q.viewList.end());
    // Null for a number outside the list or a missing view, so the loops below can skip it.
    const auto subtileView = [this](s32 n) {
        return n >= 0 && static_cast<size_t>(n) < stvList.size() ? static_cast<CSubtileViewPS2*>(stvList[n])
                                                                 : nullptr;
    };
    const auto subtileModel = [world](s32 n) -> CModelObject* {
        return world && n >= 0 && static_cast<size_t>(n) < world->stmList.size() ? world->stmList[n]
                                                                                 : nullptr;
    };
    // Has to run before the frustum is widened, while the 320 x 260 one is still active.
    for (s32 n : viewList)
        if (CSubtileViewPS2* stv = subtileView(n)) stv->calculateLodDepthClip(view, subtileModel(n));

    // Clipping against the GS's whole coordinate range.
    kvSetDefaultTestEnv1(0, 0, 0, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(0, 0, 0, 0, 0, 0, 1, 2);
    kvEngineSetFrustumXY(2047.0f, 2047.0f);
    // The new frustum takes effect only once the view is activated again and its matrices are
    // sent, so both come before the clipping pass.
    kvDisplayActivateView(&view->_view3d);
    kvEngineDmaViewMatrices();
    for (s32 n : viewList)
        if (CSubtileViewPS2* stv = subtileView(n)) stv->calculateDrawWithClipping(view, subtileModel(n));

    // Reduced detail first, with the texture cache off; then full detail with it on.
    if (options & 0x100) {
        kvTextureDisableCache();
        for (s32 n : viewList) {
            CSubtileViewPS2* stv = subtileView(n);
            if (!stv || !stv->drawTerrain || (stv->LOD != 1 && stv->LOD != 2)) continue;
            stv->render(view);
            stv->renderStitching(view, this);
        }
        kvTextureEnableCache();
        for (s32 n : viewList) {
            // Levels 1 and 2 were drawn above and level 0 is drawn here, so a subtile is drawn at
            // most once per frame.
            CSubtileViewPS2* stv = subtileView(n);
            if (!stv || !stv->drawTerrain || stv->LOD != 0) continue;
            stv->render(view);
            stv->renderStitching(view, this);
        }
    }
    kvEngineResetMicroCode();

    if (options & 0x200) CSubtileViewPS2::renderObjects(this, viewList, view);
    if (options & 0x2) renderWorldCollisionBoxes(view);

    // Sets the same default tests as before the terrain, in case drawing the objects has changed
    // them.
    kvSetDefaultTestEnv1(0, 0, 0, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(0, 0, 0, 0, 0, 0, 1, 2);
}

void CWorldView::renderWorldCollisionBoxes(C3DView* view) {
    CWorldModel* world = worldModelOf(modelObjectId);
    if (!world || !view) return;
    // Shows only the objects streamed for racer 0; a null slot is free.
    for (CHavokStaticRigidObject* object : world->collisionObjects[0]) {
        if (!object) continue;
        _matrix4 m;
        Q_SetupMatrix(&object->qOrientation, &m);
        // The translation goes into row 3 after the rotation has been built from the quaternion.
        m.M[3][0] = object->position.x, m.M[3][1] = object->position.y, m.M[3][2] = object->position.z;
        kvEngineSetLocalToWorld(&m);
        CUtil::drawDebugRigidBody(object->getRigidBody(0), &view->_view3d, 255, 255, 255);
    }
}

// Meant to run once after the constructor: each call appends another set of entries to the
// subtiles' object lists and registers new objects.
void CWorldView::addObjectsToWorld() {
    CWorldModel* world = worldModelOf(modelObjectId);
    if (!world || !wlb) return; // a refused world has nothing to place
    // Gates are collected here by slot first, because the object types may come in another order
    // than the course.
    CBoundingModelObject gates[25];
    const u8* at = reinterpret_cast<const u8*>(wlb) + sizeof(_wlb_file);
    if (offtileDescId != 0) setupOutOfBoundsTiles(offtileDescId);

    RecordWalk walk;
    for (s32 i = 0; i < CSubtileModel::numObjects; ++i) {
        const _Info& rec = pObjectTypeInfo[walk.next(pObjectTypeInfo)];
        const s32 descId = CSubtileModel::firstObjectId + i;
        for (s32 n = 0; n < 16 * world->numTiles; ++n) {
            // A missing subtile model must not stop the walk, because its block still has to be
            // stepped over in the file.
            CSubtileModel* stm = static_cast<size_t>(n) < world->stmList.size() ? world->stmList[n] : nullptr;
            u32 count;
            std::memcpy(&count, at, 4);
            at += 16;
            // Points at the first placement inside the loaded file, so the streaming lists refer
            // to the file's own data.
            u32* first = reinterpret_cast<u32*>(const_cast<u8*>(at));
            const auto* place = reinterpret_cast<const _obj_layout*>(at);
            at += 32 * static_cast<size_t>(count);
            // Stays null for an empty block and for types whose placements are all turned into
            // permanent objects here.
            u32* entry = nullptr;
            if (count > 0) switch (rec.objType) {
                case 2:
                case 3: {
                    entry = first;
                    // With 5 gates the course gates take slots 0 to 4 by their distance from
                    // gateObject, and the finish gate takes slot 5.
                    const s32 e = i == finishGate ? numGates : i - gateObject;
                    if (e < 0 || e >= 25) break; // the loader's check keeps gates inside the table
                    // Only the first placement of a gate block is used, so with several blocks of
                    // one type the last one sets the pose.
                    placeAt(&gates[e], place[0]);
                    gates[e].descriptionId = descId;
                    if (void* geo = gates[e].setBoundingBox(descId)) {
                        // The box comes in the geometry's own units and is scaled to world units.
                        const f32 s = kvEngineGetGeoScale(geo);
                        CBoundingBox& b = gates[e].bBox;
                        b.minX *= s, b.minY *= s, b.minZ *= s, b.maxX *= s, b.maxY *= s, b.maxZ *= s;
                    }
                    break;
                }
                case 6:
                    for (u32 p = 0; p < count; ++p) {
                        auto* o = new CHavokDynamicRigidObject(descId);
                        setFileAndLine(o, __FILE__, __LINE__);
                        // Raised by 10 units from its placement, unlike the other kinds of object
                        // below.
                        placeObject(o, place[p], 1, descId, CLIP_TYPE_TRICLIP, 10.0f);
                    }
                    break;
                case 7:
                case 8:
                    for (u32 p = 0; p < count; ++p) {
                        HavokRigidObject* o =
                            rec.objType == 7 ? static_cast<HavokRigidObject*>(new CHavokJumpObject(descId))
                                             : new CHavokLandObject(descId);
                        setFileAndLine(o, __FILE__, __LINE__);
                        // Without a clip type no view object is made, so these take part in the
                        // physics but are not seen.
                        placeObject(o, place[p], 0, descId, CLIP_TYPE_NONE);
                    }
                    break;
                case 22:
                    // Raised once per block: a subtile with four pickups of this type adds 1, not
                    // 4.
                    CWorldModel::bonus1Count += 1;
                    for (u32 p = 0; p < count; ++p) {
                        auto* o = new CHavokPickupObject(descId);
                        setFileAndLine(o, __FILE__, __LINE__);
                        placeObject(o, place[p], 1, descId, CLIP_TYPE_TRICULL);
                    }
                    break;
                case 27: entry = first; break;
                case 1:
                case 33:
                case 34:
                // When a permanent object has been made, the entry must be null, or the same
                // placement would also be streamed in.
                case 35: entry = largeAtEdge(descId, count, place[0]) ? nullptr : first; break;
                case 29:
                    for (u32 p = 0; p < count; ++p) {
                        auto* o = new CHavokStaticRigidObject(descId);
                        setFileAndLine(o, __FILE__, __LINE__);
                        const s32 id = placeObject(o, place[p], 0, descId, CLIP_TYPE_TRICLIP);
                        if (id < 0) continue;
                        // World sounds are 0..29, and 0 means none.
                        if (rec.ambSoundId == 0 || rec.ambSoundId > 29 || !CRqGame::sndView) continue;
                        // A placement without a usable sound keeps its object and only goes
                        // silent; otherwise the sound is tied to the object by its model id.
                        const int global = CRQSoundIDs::getGlobalIdFromWorldId(rec.ambSoundId);
                        if (global < 0) continue;
                        auto* snd = new CAmbientSound(id, 3, CSoundFactory::getReader(global));
                        setFileAndLine(snd, __FILE__, __LINE__);
                        if (snd) CRqGame::sndView->insertObject(snd);
                    }
                    break;
                default: break; // unknown codes are stepped over with an empty entry
                }
            // One entry is added per type even when it is null, so that position i in the list
            // belongs to object type i.
            if (stm) stm->objectList.push_back(entry);
        }
    }

    x_printf("Total Number of Gates %d\n", numGates);
    // The bound is inclusive to take in the finish gate: 5 gates copy slots 0 to 5, and gateSize
    // grows by 6. A track without gates copies nothing.
    if (numGates > 0)
        for (s32 e = 0; e <= numGates && world->gateSize < 25; ++e) {
            CBoundingModelObject& g = world->gateObjects[world->gateSize++];
            g.position = gates[e].position;
            g.qOrientation = gates[e].qOrientation;
            g.descriptionId = gates[e].descriptionId;
            g.maxUpdates = gates[e].maxUpdates;
            g.bBox = gates[e].bBox;
        }
    x_printf("InitWorld After collisions: Used Mem = %dk   Free Mem = %dk   Largest Free = %dk\n",
             x_TotalMemory() / 1024, x_TotalMemoryFree() / 1024, x_LargestBlockFree() / 1024);
}

// Surrounds the world with a ring one tile wide. The two rows include the corners and the two
// columns leave them out, so no place is filled twice: a 3 x 2 world gets 5 + 5 + 2 + 2 = 14
// tiles.
void CWorldView::setupOutOfBoundsTiles(int descId) {
    const s32 w = CWorldModel::worldWidthInTiles, d = CWorldModel::worldDepthInTiles;
    for (s32 x = -1; x <= w; ++x) setupOutOfBoundsTile(descId, x, -1);
    for (s32 x = -1; x <= w; ++x) setupOutOfBoundsTile(descId, x, d);
    for (s32 z = 0; z < d; ++z) setupOutOfBoundsTile(descId, -1, z);
    for (s32 z = 0; z < d; ++z) setupOutOfBoundsTile(descId, w, z);
}

void CWorldView::setupOutOfBoundsTile(int descId, int tileX, int tileZ) {
    const s32 size = CSubtileModel::tileSize, half = size / 2;
    auto* o = new CBoundingModelObject(descId);
    setFileAndLine(o, __FILE__, __LINE__);
    if (!o) return;
    // The position is the tile's centre: with a tile size of 13440, tile -1 lies at -13440 + 6720
    // = -6720.
    o->position = rqVector3d(static_cast<f32>(tileX * size + half), 0, static_cast<f32>(tileZ * size + half));
    o->position.pad = 0;
    o->maxUpdates = 0;
    auto* vo = new CWorldViewObject(registerObject(o), descId);
    setFileAndLine(vo, __FILE__, __LINE__);
    if (vo) vo->clipType = CLIP_TYPE_TRICLIP, insertIntoViews(vo);
}
