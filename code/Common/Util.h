// Class-wide utilities of the framework: conversions, debug lines, the paused camera.
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"

struct _kv_view;
namespace Havok {
class RigidBody;
}

class CUtil {
  public:
    // Truncation toward zero; values beyond the 32-bit range give its nearest end, not a number gives 0.
    static s32 f32_to_s32(f32 value);

    // A world-space line in colour (r, g, b), opaque, untextured.
    static void drawLine(_kv_view* pView, _vector3d* from, _vector3d* to, int r, int g, int b);
    // The triangle edges of the body's mesh primitives, in game units; heightfields and other
    // primitive kinds are skipped.
    static void drawDebugRigidBody(Havok::RigidBody* body, _kv_view* v, int r, int g, int b);
    // While paused: updates the first screen's camera (which must exist).
    static void UpdateCamera(float _time);
};
