// Readers of the quaternion-frame formats. A motion is whole poses at 60 frames a second, frame k at
// k / 60 s: the root position (three floats) then one rotation per skeleton bone, as four floats
// (version 1) or four signed 16-bit values with 16384 = 1.0 (version 2). Between frames the pose is
// the linear blend of its two neighbours, not renormalised.
//
// The frame count is not stored. The readers take the file to hold frames 0 .. round(60 x length) and
// hold the last of them for any later time (and frame 0 for a negative one), so no time reads past it;
// a file shorter than those frames for the skeleton's bone count is reported and not sampled.
#pragma once
#include "util/animation/anim.h"

void kvAnimQtnGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel, f32 time);
void kvAnimCompressedQtnGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel,
                                 f32 time);

void kvAnimQtnInitAnimation();
void kvAnimQtnAllocWorkingAnimation();
