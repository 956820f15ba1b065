/*
 * Appends geometry ids and counts the distinct ones by a linear search of the list.
 */
#include "Common/ObjectDescription.h"

CObjectDescription::~CObjectDescription() { typeInfo = nullptr; }

void CObjectDescription::addGeometryId(s32 id) {
    bool known = false;
    for (s32 g : geometryIdList) known = known || g == id;
    if (!known) ++numUniqueGeometry;
    geometryIdList.push_back(id);
}
