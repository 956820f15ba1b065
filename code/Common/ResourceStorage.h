// Typed resource registries: one process-wide array of item pointers per kind, in which an item's id is
// its index. Objects, views and the world refer to resources by these ids. Filled while a race loads and
// emptied (items deleted by the race, ids starting again from 0) when it ends; ids are never reused or
// compacted while a race lasts.
#pragma once
#include "base/x_types.h"

#include <vector>

class CGeometry;
class CTexture;
class CObjectDescription;
class CHavokCollide;
class CEnvelopeMap;
class CSoundStorage;

template <class T> class CResourceStorage {
  public:
    explicit CResourceStorage(u32 reserve) : reservedSize(reserve) { data.reserve(reserve); }
    ~CResourceStorage() {} // the array only; the items are deleted beforehand
    CResourceStorage(const CResourceStorage&) = delete;
    CResourceStorage& operator=(const CResourceStorage&) = delete;

    // Appends item and returns its id. Beyond the reserved capacity the array grows silently.
    s32 add(T* item) {
        data.push_back(item);
        return static_cast<s32>(data.size()) - 1;
    }
    // The item with that id; null for an id that names nothing (callers report it).
    T* get(s32 id) const { return (id >= 0 && static_cast<u32>(id) < data.size()) ? data[id] : nullptr; }
    u32 count() const { return static_cast<u32>(data.size()); }

    std::vector<T*> data; // item i has id i; entries may be null
    u32 reservedSize;     // capacity reserved when the registry was built

    static CResourceStorage<T> instance;
};

// The six registries, built during static initialisation with their reserved capacities.
template <> CResourceStorage<CGeometry> CResourceStorage<CGeometry>::instance;                   // 160
template <> CResourceStorage<CTexture> CResourceStorage<CTexture>::instance;                     // 234
template <> CResourceStorage<CObjectDescription> CResourceStorage<CObjectDescription>::instance; // 146
template <> CResourceStorage<CHavokCollide> CResourceStorage<CHavokCollide>::instance;           // 118
template <> CResourceStorage<CEnvelopeMap> CResourceStorage<CEnvelopeMap>::instance;             // 100
template <> CResourceStorage<CSoundStorage> CResourceStorage<CSoundStorage>::instance;           // 120
