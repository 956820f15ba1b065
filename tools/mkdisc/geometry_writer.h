// Writer for engine geometry images (the layout of kiva/hal/geometry.h, vertex streams of
// kiva/hal/hardware/geostream.h): plain images (always instanced-ready: every sub-packet carries the
// offsets the instanced builder patches), skinned strip images with their skeleton after the header, and
// any number of materials, each with its bitmap after the material table.
#pragma once
#include "bitmap_writer.h"
#include "mkdisc.h"

#include "kiva/hal/hardware/geostream.h"

#include <string>
#include <vector>

namespace mkdisc {

struct GeoMaterial {
    BitmapImage bitmap; // stored as the bitmap writer stores it, the palette right after the pixels
    bool blended = false;
    // Triangle strips. In skinned images each vertex's bones field holds skeleton bone indices (bone 0 in
    // bits 0-7, bone 1 in bits 8-15) and weight the share of bone 0; the writer turns them into group slots.
    std::vector<std::vector<GeoVertex>> strips;
};

struct GeoBone {
    std::string name;
    float globalPos[3] = {0, 0, 0}; // bind pose, model space
    uint32_t parent = 0xFFFFFFFF;   // bone index, or none for the root
    uint32_t mirror = 0xFFFFFFFF;
};

struct GeoModel {
    float scale = 1.0f;
    bool skinned = false; // strip geometry with the skeleton below
    bool lit = false;     // skinned only: q2 of the vertices holds normals (the lit vertex-cache program)
    std::vector<GeoBone> bones;
    std::vector<GeoMaterial> materials;
};

// The image (16-byte multiple). Throws std::invalid_argument on a model the engine cannot draw: no materials,
// a skinned model without bones or with more than 40, a strip with more than 12 bones, an empty strip.
Bytes writeGeometryImage(const GeoModel& model);

// Procedural meshes.
// Squares of 4 pixels in colours a and b (r in the low byte, alpha 0x80 opaque), at 4, 8 or 32 bits.
BitmapImage makeCheckerBitmap(uint32_t size, uint32_t a, uint32_t b, uint16_t bitsPerPixel);
// Cube of edge `edge` centred on the origin; face k (+x, -x, +y, -y, +z, -z) in faceColours[k].
GeoModel makeCube(float edge, const uint32_t faceColours[6]);
// Ground patch: cells x cells squares of `cell` units in the y = 0 plane from the origin, the texture
// repeated once per square.
GeoModel makeGroundPatch(uint32_t cells, float cell);
// A jointed figure of 27 bones (hips, spine, neck, head, arms, hands, legs, feet) about 1.8 units tall,
// each bone a four-sided box skinned to it and, at its joint end, half to its parent.
GeoModel makeJointedFigure(bool lit);

} // namespace mkdisc
