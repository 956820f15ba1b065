/*
 * Defines the six registries; the number goes to the constructor, which reserves room for that
 * many pointers, so adding beyond it costs a reallocation and ids stay valid.
 */
#include "Common/ResourceStorage.h"

template <> CResourceStorage<CGeometry> CResourceStorage<CGeometry>::instance{160};
template <> CResourceStorage<CTexture> CResourceStorage<CTexture>::instance{234};
template <> CResourceStorage<CObjectDescription> CResourceStorage<CObjectDescription>::instance{146};
template <> CResourceStorage<CHavokCollide> CResourceStorage<CHavokCollide>::instance{118};
template <> CResourceStorage<CEnvelopeMap> CResourceStorage<CEnvelopeMap>::instance{100};
template <> CResourceStorage<CSoundStorage> CResourceStorage<CSoundStorage>::instance{120};
