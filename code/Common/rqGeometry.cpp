#include "Common/rqGeometry.h"

#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "hal/geometry.h"
#include "base/x_memmap.h"

CGeometry::CGeometry(void* g, u32 imageBytes) : geo(g) { kvEngineInitGeo(geo, imageBytes); }

void CGeometry::replaceTextures(std::vector<s32>* v) {
    if (!v || v->empty()) return;
    // The table of a damaged image was never relocated: leave it alone.
    if (!kvEngineGeoUsable(geo, GEO_OK_BLOCKS, "CGeometry::replaceTextures")) return;
    u32* table = static_cast<u32*>(kvEngineGetGeoMaterialTbl(geo));
    const std::size_t n = static_cast<std::size_t>(kvEngineGetGeoNumMaterials(geo));
    CResourceStorage<CTexture>& textures = CResourceStorage<CTexture>::instance;
    for (std::size_t i = 0; i < v->size() && i < n; ++i)
        table[i] = ee_addr(textures.get((*v)[i])); // null for an id naming nothing
}
