// An object description over geometries of the loaded master pack (sub-file numbers by level of detail)
// with one shadow geometry at every level, for the racers' shadows in tests and benchmarks.
#pragma once
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"

#include <vector>

inline s32 packDescription(void* pack, const std::vector<u32>& levels, u32 shadow) {
    CFileManager& fm = *CFileManager::fileManagerPtr;
    auto geo = [&](u32 sub) {
        return CResourceStorage<CGeometry>::instance.add(
            new CGeometry(fm.loadSubFile(pack, sub), static_cast<u32>(fm.getSubFileLength(pack, sub))));
    };
    auto* d = new CObjectDescription;
    for (u32 sub : levels) d->addGeometryId(geo(sub));
    const s32 s = geo(shadow);
    d->shadowGeometryIdList = std::vector<s32>(levels.size(), s);
    return CResourceStorage<CObjectDescription>::instance.add(d);
}
