#include "Physics/TerrainType.h"

CTerrainType* CTerrainType::terrainTypeInstance = nullptr;

CTerrainType::TypeList CTerrainType::getTypeAtPoint(float, float) { return outOfBounds; }

u8 CTerrainType::getCheckPoint(float, float) { return 255; }
