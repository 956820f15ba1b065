// The description of one kind of object: its geometries and texture lists by level of detail, shadow
// geometries, collision hulls and type record, all by registry id.
#pragma once
#include "base/x_types.h"

#include <vector>

struct _Info;

class CObjectDescription {
  public:
    CObjectDescription() {}
    virtual ~CObjectDescription();

    // Appends id to geometryIdList, counting it in numUniqueGeometry when it is not there yet.
    void addGeometryId(s32 id);

    std::vector<s32> textureIdList[5];     // per level of detail; a non-empty list replaces the materials
    std::vector<s32> geometryIdList;       // per level of detail; -1 = none at that level
    std::vector<s32> shadowGeometryIdList; // shadow drawing (bikes and riders)
    std::vector<s32> collisionIdList;      // collision hulls
    _Info* typeInfo = nullptr;             // object type record, or null (bikes, riders)
    s32 numUniqueGeometry = 0;             // distinct values appended to geometryIdList (-1 counts)
};
