// Track lines. CParametricSpline is a one-dimensional cubic Hermite spline over knots sorted by their
// parameter; CRQSpline is one racing line through way points (x, y, z and a target speed), made of five
// of them: x, y and z over the line's time, the target speed over the way-point index, and this line's
// time over a control line's time (filled by Bind).
//
// A line's time is the distance along the polyline of its way points from the first one (world units);
// a two-point line is the exception (distance over mean speed). Every query fails (result 0, or -1.0 for
// the time getters) on a line that is not fitted, and never prints.
#pragma once
#include "base/x_types.h"

// One knot: value x at parameter t.
struct V2D {
    f32 x;
    f32 t;
};
static_assert(sizeof(V2D) == 8);

// One way point: x, y, z (world position), target speed.
struct V4D {
    f32 v[4];
};
static_assert(sizeof(V4D) == 16);

class CParametricSpline {
  public:
    CParametricSpline();
    ~CParametricSpline();
    CParametricSpline(const CParametricSpline&) = delete;
    CParametricSpline& operator=(const CParametricSpline&) = delete;

    // Inserts a knot in parameter order; a knot at a parameter already held is refused, as is one more
    // than the capacity.
    u8 AddPoint(float x, float t);
    // Fits the tangents. Two knots: a straight line. Monotone: each interior tangent is the smaller of its
    // two segment slopes. Otherwise der_at_start and der_at_stop are imposed at the ends and the interior
    // tangents are solved for; distances, when given, holds one weight per knot, and the interval
    // lengths of the system become weight * |value difference|.
    u8 MakeCurrentPointsIntoSpline(float der_at_start, float der_at_stop, bool isMonotonicallyIncreasing,
                                   float* distances);
    // The value at t. interval/percent_of are an in-out hint: in, a previous result for the same t on a
    // spline with the same knot parameters (interval 0: none); out, the knot ending t's segment and the
    // fraction through it (left alone when the value hardly changes over the segment). With three or
    // more knots t must lie after the first knot and not after the last; two knots take both ends.
    u8 OptimizedGetPointOnSpline(float t, float& x, int& interval, float& percent_of) const;
    // Raises the capacity; the knots are kept (re-added) and the spline must be fitted again.
    u8 SetMaxNumPoints(int max);
    // Fresh arrays at the current capacity; the spline is empty and not valid.
    u8 MakeNewArray();
    // Slope of segment index.
    float p_sub_i(int index) const;

    s32 m_maxNumPoints;
    s32 m_curNumPoints;
    V2D* m_pPointArray; // owned, m_maxNumPoints knots
    f32* m_n_sub_i;     // owned, the tangent at each knot
    u8 m_bSplineValid;
    u8 m_bMonotonic;
    u8 m_bAscending; // set by the fit: every knot's parameter below the next one's (no NaN), so the
                     // segment of a parameter can be found by halving
    // The knot that ended the last segment found over ascending knots: a search tries it and the next
    // one before halving (a walk along the line asks for the same segment or the next one mostly).
    mutable s32 m_lastKnot;

  private:
    friend class CRQSpline;
    void freeArrays();
    // Over ascending knots (halving, from the last one found) or otherwise walking from the first: the
    // first knot at or after t (m_curNumPoints if none).
    int firstKnotFrom(float t) const;
};

struct PSVector {
    f32 x, y, z;

    static float Dist(const PSVector& a, const PSVector& b);
    static float Dot(const PSVector& a, const PSVector& b);
    static void Sub(PSVector& a, const PSVector& b);
    static void Add(PSVector& a, const PSVector& b);
    static void Scale(PSVector& a, float s);
    static void vSet(PSVector& a, float x, float y, float z);
    // Unit length, unless the length is 0.01 or less (then unchanged).
    static void Norm(PSVector& a);
};

class CRQSpline {
  public:
    // The gate of GetNewMatchTimeXZ: may the walk position (cX, cZ) move on to (x, z)? It may move the
    // walk position itself.
    typedef bool (*GateFunc)(float& cX, float& cZ, float x, float z, int control);

    CRQSpline();
    ~CRQSpline();
    CRQSpline(const CRQSpline&) = delete;
    CRQSpline& operator=(const CRQSpline&) = delete;

    // Appends a way point; refused for a speed of 0 or less, a point closer than 1.0 to the previous one,
    // or a full line.
    u8 AddPoint(float x, float y, float z, float speed);
    // Fits components 0 to 3 to the way points; m_LoopConnect becomes 0.
    u8 MakeCurrentPointsIntoSpline();
    float GetPointTime(int index);
    // Position at time t; interval, when given, gets the way point ending t's segment.
    u8 GetRawPointOnSpline(float t, float& x, float& y, float& z, int* interval) const;
    // Position at t and the displacement of a rider at the line's target speed over intervalt seconds.
    u8 GetVControlledPointNDir(float t, float intervalt, float& x, float& y, float& z, float& xDir,
                               float& yDir, float& zDir);
    // Replaces the x, y and z tangents at way point index with (x, y, z) times the curve's speed there.
    void TweakPoint(int index, float x, float y, float z);
    u8 SetMaxNumPoints(int max);
    // Builds component 4: the control line's time to this line's time.
    u8 Bind(CRQSpline* controlSpline);
    float GetMyTimeFromControl(float controlTime) const;
    // New time of a rider at (x, z) whose previous time was lastTime: forward while the rider is ahead
    // of the line and func lets the walk through; past the end it wraps to the loop point's time plus
    // intervalTime.
    float GetNewMatchTimeXZ(float lastTime, float intervalTime, float x, float z, GateFunc func,
                            int funcControl) const;
    u8 MakeNewArray();

    s32 m_maxNumPoints;
    s32 m_curNumPoints;
    s32 m_LoopConnect;   // way point the line continues at after its last one
    V4D* m_pPointArray;  // owned
    f32* m_pTimeArray;   // owned: each way point's time after a fit
    f32 m_bind_interval; // step when walking this line as a control line, and the look-ahead
    u8 m_bSplineValid;
    CParametricSpline m_Splines[5]; // x, y, z over time; speed over index; time over control time

  private:
    // x, y and z on one segment between two knots they share (s and k = s + 1), set up for many times
    // on it: lanes x, y, z of the knot-s values, the knot-s tangents and the cubic's two coefficients.
    struct Segment {
        alignas(16) float x0[4], m0[4], a[4], b[4];
        float t0, t1, span; // it serves t0 < t <= t1; span = t1 - t0
        int k;
        bool moves; // some coordinate changes by more than 0.001 over it (the hint is then k and u)
    };
    // False when x, y and z cannot be made side by side at t (pointAt then asks them in turn).
    bool segmentAt(float t, Segment& seg) const;
    // Position at t on seg, lane by lane pointAt's operations; returns the fraction u through it.
    static float valueIn(const Segment& seg, float t, float& x, float& y, float& z);
    float wrapTime(float intervalTime) const;
    // Position at t; iv and pct get the hint that x, y and z queried one after the other (x with none)
    // leave: 0 and 0.0 when none sets it.
    u8 pointAt(float t, float& x, float& y, float& z, int& iv, float& pct) const;
};
