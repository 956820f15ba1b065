// A geometry: an engine geometry image used in place inside its loaded file.
#pragma once
#include "base/x_types.h"

#include <vector>

class CGeometry {
  public:
    // Prepares the image of imageBytes bytes for drawing (kvEngineInitGeo). A damaged image is reported
    // by the engine and then refused by every draw; wrapping an image a second time changes nothing.
    CGeometry(void* g, u32 imageBytes);
    ~CGeometry() {} // the image stays in its file

    // Material slot i = texture v[i] of the texture registry (null for an id naming nothing), for i below
    // both the list's length and the material count; slots beyond the list keep what they had. An empty
    // list changes nothing. The change stays: every drawer sharing the geometry sets its own list first.
    void replaceTextures(std::vector<s32>* v);

    void* geo; // the image (_FS_GEO_HEADER first)
};
