// The engine's VU1 geometry programs, as native programs of the VU1 stand-in (platform/ee/vu1.h), under
// the ids their chains' MPG markers carry (hal/hardware/hengine.h). They read the streams laid out in
// hal/hardware/geostream.h and the VU memory the builders fill:
//   plain     0-3 local-to-screen, 4-7 local-to-clip, 8-11 clip-to-screen, 12-15 light, 16-19 colour
//             matrix (row 0 = the over-write colour in the over-write modes); clip programs: GIF tag
//             templates at 20-23 and their fans built at 24-167
//   skinned   0-3 local-to-screen, 4-7 light, 8-11 colour matrix, 12-59 bones, 60 colour scale
//   instanced 0 (count, quadwords per instance 4 or 8), 1-54 colours, 55- the matrices; vertices at 522;
//             each instance's packet is built at 271
//
// Output: GIF PACKED, PRE 1, NREG 3 (ST, RGBAQ, XYZ2), kicked with XGKICK. S, T, Q = s/w, t/w, 1/w;
// X, Y in 12.4 of the 4096-pixel space; Z = the transformed depth, clamped to 0-16777215; colours 0-255.
// A triangle whose drawing is suppressed keeps its vertices in the strip with the ADC bit on the last.
//   vuPreLit16, the skinned programs: triangles with a vertex at or behind the eye, or outside the GS
//     coordinate range, are not drawn (nothing clips them)
//   ...TCull16: only triangles wholly inside the clip volume of local-to-clip are drawn (with the
//     2047 frustum that is the GS range, the guard band)
//   ...TristripClip16: inside triangles are drawn in the strip, wholly outside ones dropped, and the rest
//     clipped against the six planes and drawn as fans through the templates (20 opaque, 21 blended,
//     22 context 2, 23 blended over-write colour)
//   lit: d = (n, 1) x light matrix with d0-2 clamped at 0; colour = d x colour matrix, alpha 128; times
//     the colour scale; clamped to 255
#pragma once

// Registers the seven programs with the VU1 stand-in. Idempotent.
void kvEngineRegisterGeoMicroCode();
