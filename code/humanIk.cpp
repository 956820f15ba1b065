/*
 * Bends a three-joint limb of a rider so that its end bone reaches a target point. A caller fills
 * an _ikProcess through a setup function, gives it a target, and passes it to IK_ServiceProcess.
 * The solver reads joint positions from the bone palette, moves the middle and end points while
 * keeping the segment lengths, and turns the result into parent-relative rotations in the view's
 * angle array. The palette itself is not rewritten, so it must hold the current pose beforehand
 * and shows the new one only after being rebuilt from the angles.
 */
#include "humanIk.h"

#include "Common/RiderView.h"
#include "base/x_math.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"
#include "util/animation/anim.h"

namespace {

constexpr int kMaxIterations = 10;
// Compared with a squared distance, which spares a square root in each pass: 0.8 * 0.8 = 0.64.
constexpr f32 kCloseEnough = 0.64f; // squared distance: 0.8 units

rqVector3d sub(const rqVector3d& a, const rqVector3d& b) {
    return rqVector3d(a.x - b.x, a.y - b.y, a.z - b.z);
}
rqVector3d add(const rqVector3d& a, const rqVector3d& b) {
    return rqVector3d(a.x + b.x, a.y + b.y, a.z + b.z);
}
f32 length(const rqVector3d& v) { return x_sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

rqVector3d bonePosition(CRiderView* view, u32 bone) {
    _vector3d p;
    kvAnimGetBonePositionFast(&p, view->bonePalette, &view->skel, static_cast<u16>(bone));
    return rqVector3d(p.x, p.y, p.z);
}

// The shortest rotation taking a onto b. Opposite directions have no such axis: half a turn about an
// axis square to a.
rqQuaternion shortestTurn(const rqVector3d& a, const rqVector3d& b) {
    rqQuaternion q;
    rqQuaternion::setupFromVectors(&q, a, b);
    // The cross product's length is la * lb * sin(angle), so scaling the limit by la * lb tests
    // the angle alone, whatever the vectors' lengths. The negative dot product then separates
    // opposite directions from equal ones.
    const rqVector3d c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const f32 la = length(a), lb = length(b);
    if (la > 0 && lb > 0 && length(c) <= 1e-6f * la * lb && a.x * b.x + a.y * b.y + a.z * b.z < 0) {
        // Either choice is square to a, and comparing x with y avoids a zero axis. For a = (1, 0,
        // 0) the second form gives (0, 0, 1); the first would give no axis at all.
        rqVector3d axis = x_fabs(a.x) < x_fabs(a.y) ? rqVector3d(0, -a.z, a.y) : rqVector3d(-a.z, 0, a.x);
        const f32 l = length(axis);
        // Scalar 0 is the cosine of 90 degrees, half of the 180-degree turn.
        q.S = 0, q.Axis.x = axis.x / l, q.Axis.y = axis.y / l, q.Axis.z = axis.z / l;
    }
    return q;
}

rqVector3d turned(const rqQuaternion& q, const rqVector3d& v) {
    _vector3d in = {v.x, v.y, v.z}, out;
    Q_TransformVect(&q, &out, &in);
    return rqVector3d(out.x, out.y, out.z);
}

// The rotation of q as a matrix whose fourth row is the position at.
rqMatrix4 placedTurn(const rqQuaternion& q, const rqVector3d& at) {
    rqMatrix4 m;
    Q_SetupMatrix(&q, &m);
    m.M[3][0] = at.x, m.M[3][1] = at.y, m.M[3][2] = at.z, m.M[3][3] = 1;
    return m;
}

// The unit quaternion of a rotation matrix's rows 0-2, scalar non-negative.
_quaternion rotationOf(const _matrix4& mm) {
    const f32(&m)[4][4] = mm.M;
    // For a rotation matrix these four values are the squares of the quaternion's parts and add up
    // to 1. The largest is thus at least 0.25, and dividing by its root stays accurate. Half a
    // turn about z has diagonal -1, -1, 1, giving w2, x2 and y2 of 0 and z2 of 1, so the last case
    // is taken.
    const f32 w2 = (1 + m[0][0] + m[1][1] + m[2][2]) / 4;
    const f32 x2 = w2 - (m[1][1] + m[2][2]) / 2;
    const f32 y2 = w2 - (m[2][2] + m[0][0]) / 2;
    const f32 z2 = w2 - (m[0][0] + m[1][1]) / 2;
    int largest = 0;
    const f32 v[4] = {w2, x2, y2, z2};
    for (int i = 1; i < 4; ++i)
        if (v[i] >= v[largest]) largest = i;
    // Rounding or a matrix that is not a pure rotation could make the value negative, hence the
    // clamp before the root.
    const f32 c = x_sqrt(v[largest] > 0 ? v[largest] : 0);
    const f32 k = c > 0 ? 0.25f / c : 0;
    f32 w = 1, x = 0, y = 0, z = 0;
    switch (largest) {
    case 0:
        w = c, x = k * (m[1][2] - m[2][1]), y = k * (m[2][0] - m[0][2]), z = k * (m[0][1] - m[1][0]);
        break;
    case 1:
        x = c, w = k * (m[1][2] - m[2][1]), y = k * (m[1][0] + m[0][1]), z = k * (m[2][0] + m[0][2]);
        break;
    case 2:
        y = c, w = k * (m[2][0] - m[0][2]), x = k * (m[0][1] + m[1][0]), z = k * (m[2][1] + m[1][2]);
        break;
    default:
        z = c, w = k * (m[0][1] - m[1][0]), x = k * (m[0][2] + m[2][0]), y = k * (m[1][2] + m[2][1]);
        break;
    }
    _quaternion q;
    q.S = w, q.Axis.x = x, q.Axis.y = y, q.Axis.z = z;
    // q and -q are the same rotation; fixing the sign gives one form for each.
    if (q.S < 0) Q_Negate(&q, &q);
    Q_Normalize(&q);
    return q;
}

int setup(_ikProcess* p, unsigned int type, u16 limb) {
    IK_FillIKStructure(p, limb, type, 1.0f);
    return 1;
}

} // namespace

int IK_SetupRightHand(_ikProcess* p, unsigned int type) { return setup(p, type, 13); }
int IK_SetupLeftHand(_ikProcess* p, unsigned int type) { return setup(p, type, 8); }
int IK_SetupRightFoot(_ikProcess* p, unsigned int type) { return setup(p, type, 25); }
int IK_SetupLeftFoot(_ikProcess* p, unsigned int type) { return setup(p, type, 20); }

// Resets progress and flags but does not touch the target, which has to be supplied separately.
// getTargetFunc is assigned for the one type only.
void IK_FillIKStructure(_ikProcess* p, unsigned short limb, unsigned int type, float step) {
    p->type = type;
    p->limb = limb;
    p->currentPercent = 0;
    p->percent = step;
    p->flags = 0;
    if (type == IK_TYPE_LIMB_TO_TARGETPOS) p->getTargetFunc = IK_GetStandardScaleTarget;
}

void IK_SetFlag(_ikProcess* p, unsigned short flag) { p->flags |= flag; }

// Yields the limb bone's present position, written to out or, when out is null, to the job's own
// target. Without a palette, or with a bone outside the skeleton, neither is changed.
void IK_GetStandardScaleTarget(void* view, void* job, rqVector3d* out) {
    auto* v = static_cast<CRiderView*>(view);
    auto* p = static_cast<_ikProcess*>(job);
    const u32 bone = p->limb & 0xFFFF;
    if (!v->bonePalette || bone >= v->skel.boneCount) return;
    (out ? *out : p->target) = bonePosition(v, bone);
}

// Called before each solve when set, so it sees the job and the pose before the angles change.
void (*IK_ServiceObserver)(CRiderView*, _ikProcess*) = nullptr;

void IK_ServiceProcess(CRiderView* view, _ikProcess* p) {
    if (IK_ServiceObserver) IK_ServiceObserver(view, p);
    IK_CalculateIKVector(view, p);
}

// Holds only for a rotation without scale plus a position: the rotation's inverse is its
// transpose, and the position is turned back and negated. With no rotation, position (5, 0, 0)
// becomes (-5, 0, 0). The result is built in a local matrix, so out and in may be the same.
void IK_Invert(rqMatrix4* out, rqMatrix4* in) {
    const f32(&m)[4][4] = in->M;
    rqMatrix4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.M[i][j] = m[j][i];
        r.M[i][3] = 0;
    }
    for (int j = 0; j < 3; ++j)
        r.M[3][j] = -(m[3][0] * r.M[0][j] + m[3][1] * r.M[1][j] + m[3][2] * r.M[2][j]);
    r.M[3][3] = m[3][3];
    *out = r;
}

void IK_CalculateIKVector(CRiderView* view, _ikProcess* p) {
    _skeleton& skel = view->skel;
    const u32 count = skel.boneCount;
    // End bone, middle joint, top joint, base; the root's parent is no bone.
    const u32 j1 = p->limb & 0xFFFF;
    // count serves as the "no bone" mark. Once a step fails, each later one yields count too, so
    // the single test of j4 below covers the whole chain. Bone 0 is the root and its parentID is
    // never followed.
    const u32 j2 = j1 > 0 && j1 < count ? skel.boneArray[j1].parentID : count;
    const u32 j3 = j2 > 0 && j2 < count ? skel.boneArray[j2].parentID : count;
    const u32 j4 = j3 > 0 && j3 < count ? skel.boneArray[j3].parentID : count;
    if (j4 >= count || !view->bonePalette || !view->angleArray) {
        x_printf("IK: limb %u has no three joints above it in a skeleton of %u bones; skipped\n", j1, count);
        return;
    }
    rqVector3d S = bonePosition(view, j3), E = bonePosition(view, j2), H = bonePosition(view, j1);
    const rqVector3d T = p->target;
    // se and eh are the segment lengths, and their sum is the limb's full reach.
    const f32 se = length(sub(S, E)), eh = length(sub(E, H)), st = length(sub(S, T));
    f32 error = 10000;
    if (st > se + eh) { // out of reach: straight at the target
        // The whole limb first turns about S, then the lower segment about the new E. With lengths
        // 3 and 2 and a target 10 away, E ends 3 and H 5 along the line to it. The second turn has
        // to use the moved E and H.
        rqQuaternion q = shortestTurn(sub(E, S), sub(T, S));
        const rqVector3d sh = sub(H, S);
        E = add(S, turned(q, sub(E, S)));
        H = add(S, turned(q, sh));
        q = shortestTurn(sub(H, E), sub(T, E));
        H = add(E, turned(q, sub(H, E)));
        // Zero skips the loop below, which could not bring the end any closer.
        error = 0;
    }
    for (int i = 0; i < kMaxIterations && error > kCloseEnough; ++i) {
        // Each pass aims the lower segment at the target from E, then turns the upper one so that
        // the line from S to the end points there. H is rebuilt from eh2, so the lower segment
        // keeps its direction while E moves. These are pure turns, so the lengths hold. After ten
        // passes the last pose is used even if it is not close enough.
        const rqVector3d eh2 = turned(shortestTurn(sub(H, E), sub(T, E)), sub(H, E));
        H = add(E, eh2);
        const rqVector3d se2 = turned(shortestTurn(sub(H, S), sub(T, S)), sub(E, S));
        E = add(S, se2);
        H = add(E, eh2);
        const rqVector3d d = sub(H, T);
        error = d.x * d.x + d.y * d.y + d.z * d.z;
    }
    // The joints' new rotations, each relative to its parent.
    const _vector3d& o2 = skel.boneArray[j2].parentToBone;
    const _vector3d& o1 = skel.boneArray[j1].parentToBone;
    // parentToBone is the segment's direction in the unturned joint, so the turn taking it onto
    // the solved segment is the joint's whole orientation. Being the shortest turn, it does not
    // carry over the twist the joint had before.
    rqMatrix4 top = placedTurn(shortestTurn(rqVector3d(o2.x, o2.y, o2.z), sub(E, S)), S);
    rqMatrix4 mid = placedTurn(shortestTurn(rqVector3d(o1.x, o1.y, o1.z), sub(H, E)), E);
    rqMatrix4 base, inv, rel;
    // The base joint is not moved by the solve, so its palette matrix is still valid as the top
    // joint's parent frame.
    kvMathMatrixCopy(&base, &view->bonePalette[j4]);
    IK_Invert(&inv, &base);
    M4_Mult(&rel, &inv, &top);
    view->angleArray->angles[j3] = rotationOf(rel);
    IK_Invert(&inv, &top);
    M4_Mult(&rel, &inv, &mid);
    view->angleArray->angles[j2] = rotationOf(rel);
    rqMatrix4 end;
    // The end bone's old orientation is taken from the palette and expressed relative to the new
    // middle joint. A hand or foot so keeps its facing while the limb above it bends.
    kvMathMatrixCopy(&end, &view->bonePalette[j1]);
    IK_Invert(&inv, &mid);
    M4_Mult(&rel, &inv, &end);
    view->angleArray->angles[j1] = rotationOf(rel);
}
