#include "world/ParametricSpline.h"

#include "world/WalkSteps.h"

#include "Common/rqmath.h"
#include "Common/rqnew.h"
#include "base/x_math.h"

#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

namespace {

const int kInitialPoints = 64;

// Halvings of a look-ahead before it gives up: enough to bring any float distance below 0.00001, and a
// stop for a time so large that halving toward it no longer changes the float.
const int kMaxHalvings = 160;

// Bind walks this line in steps of a thousandth of the control line's first segment. A line so long
// against that step would take too long to walk (and float times stop advancing); Bind refuses it.
const float kMaxBindSteps = 4.0e6f;

} // namespace

// ---- CParametricSpline --------------------------------------------------------------------------------

CParametricSpline::CParametricSpline()
    : m_maxNumPoints(kInitialPoints), m_curNumPoints(0), m_pPointArray(nullptr), m_n_sub_i(nullptr),
      m_bSplineValid(0), m_bMonotonic(0), m_bAscending(0), m_lastKnot(0) {}

CParametricSpline::~CParametricSpline() { freeArrays(); }

void CParametricSpline::freeArrays() {
    delete[] m_pPointArray;
    delete[] m_n_sub_i;
    m_pPointArray = nullptr;
    m_n_sub_i = nullptr;
}

u8 CParametricSpline::MakeNewArray() {
    freeArrays();
    m_pPointArray = new V2D[m_maxNumPoints];
    setFileAndLine(m_pPointArray, __FILE__, __LINE__);
    m_n_sub_i = new f32[m_maxNumPoints];
    setFileAndLine(m_n_sub_i, __FILE__, __LINE__);
    m_curNumPoints = 0;
    m_bSplineValid = 0;
    return 1;
}

u8 CParametricSpline::AddPoint(float x, float t) {
    if (!m_pPointArray) MakeNewArray();
    if (!m_pPointArray || !m_n_sub_i) return 0; // heap exhausted
    if (m_curNumPoints >= m_maxNumPoints) return 0;
    m_bSplineValid = 0;
    // Knots mostly come in rising order (Bind adds thousands so): one past the last goes at the end.
    // The knots that are numbers stay in rising order, so none is above t and the scan would stop
    // there too.
    int i = 0;
    if (m_curNumPoints > 0 && m_pPointArray[m_curNumPoints - 1].t < t)
        i = m_curNumPoints;
    else
        while (i < m_curNumPoints && !(m_pPointArray[i].t > t)) ++i;
    if (i < m_curNumPoints) {
        if (i > 0 && m_pPointArray[i - 1].t == t) return 0;
        for (int j = m_curNumPoints; j > i; --j) m_pPointArray[j] = m_pPointArray[j - 1];
    } else if (m_curNumPoints > 0 && m_pPointArray[m_curNumPoints - 1].t == t) {
        return 0;
    }
    m_pPointArray[i].x = x;
    m_pPointArray[i].t = t;
    ++m_curNumPoints;
    return 1;
}

float CParametricSpline::p_sub_i(int index) const {
    const V2D* p = m_pPointArray;
    return (p[index + 1].x - p[index].x) / (p[index + 1].t - p[index].t);
}

u8 CParametricSpline::MakeCurrentPointsIntoSpline(float der_at_start, float der_at_stop,
                                                  bool isMonotonicallyIncreasing, float* distances) {
    const int n = m_curNumPoints;
    if (n < 2 || !m_pPointArray) {
        m_bSplineValid = 0;
        return 0;
    }
    m_bAscending = 1;
    for (int i = 0; i + 1 < n; ++i)
        if (!(m_pPointArray[i].t < m_pPointArray[i + 1].t)) m_bAscending = 0;
    if (n == 2) {
        m_bSplineValid = 1;
        return 1;
    }
    m_bMonotonic = isMonotonicallyIncreasing ? 1 : 0;
    f32* tan = m_n_sub_i;
    if (isMonotonicallyIncreasing) {
        tan[0] = p_sub_i(0);
        for (int i = 1; i < n - 1; ++i) {
            const float a = p_sub_i(i - 1), b = p_sub_i(i);
            tan[i] = a < b ? a : b;
        }
        tan[n - 1] = p_sub_i(n - 2);
        m_bSplineValid = 1;
        return 1;
    }

    tan[0] = der_at_start;
    tan[n - 1] = der_at_stop;
    const int rows = n - 2;
    V4D* m = new V4D[rows];
    setFileAndLine(m, __FILE__, __LINE__);
    if (!m) {
        m_bSplineValid = 0;
        return 0;
    }
    const V2D* p = m_pPointArray;
    // Row r belongs to knot k = r + 1: a, b, c, d in v[0..3].
    for (int r = 0; r < rows; ++r) {
        const int k = r + 1;
        float l1, l2;
        if (distances) {
            l1 = distances[r] * x_fabs(p[k].x - p[k - 1].x);
            l2 = distances[r + 1] * x_fabs(p[k + 1].x - p[k].x);
            if (l1 + l2 < 0.1f) l1 = l2 = 0.05f;
        } else {
            l1 = p[k].t - p[k - 1].t;
            l2 = p[k + 1].t - p[k].t;
        }
        const float a = 0.5f * l2 / (l1 + l2);
        const float c = 0.5f * l1 / (l1 + l2);
        m[r].v[0] = a;
        m[r].v[1] = 1.0f;
        m[r].v[2] = c;
        m[r].v[3] = 1.5f * (a * p_sub_i(k - 1) + c * p_sub_i(k));
    }
    // Forward sweep (the previous row is not divided by its diagonal).
    m[0].v[3] -= m[0].v[0] * tan[0];
    for (int r = 1; r < rows; ++r) {
        m[r].v[1] -= m[r].v[0] * m[r - 1].v[2];
        m[r].v[3] -= m[r].v[0] * m[r - 1].v[3];
    }
    // Backward sweep.
    m[rows - 1].v[3] -= m[rows - 1].v[2] * tan[n - 1];
    for (int r = rows - 1; r >= 1; --r) {
        tan[r + 1] = m[r].v[3] / m[r].v[1];
        m[r - 1].v[3] -= m[r - 1].v[2] * tan[r + 1];
    }
    tan[1] = m[0].v[3];
    delete[] m;
    m_bSplineValid = 1;
    return 1;
}

__attribute__((always_inline)) inline int CParametricSpline::firstKnotFrom(float t) const {
    const V2D* p = m_pPointArray;
    const int n = m_curNumPoints;
    int k = 0;
    if (m_bAscending) {
        // Over strictly ascending knots the knot c with p[c - 1].t < t <= p[c].t is the first at or
        // after t: the one halving finds.
        const int c = m_lastKnot;
        if (c >= 1 && c < n && p[c - 1].t < t && t <= p[c].t) {
            k = c;
        } else if (c >= 0 && c + 1 < n && p[c].t < t && t <= p[c + 1].t) {
            k = c + 1;
        } else {
            for (int len = n; len > 0;) {
                const int half = len / 2;
                if (!(p[k + half].t >= t)) {
                    k += half + 1;
                    len -= half + 1;
                } else {
                    len = half;
                }
            }
        }
        m_lastKnot = k;
    } else {
        while (k < n && !(p[k].t >= t)) ++k;
    }
    return k;
}

u8 CParametricSpline::OptimizedGetPointOnSpline(float t, float& x, int& interval, float& percent_of) const {
    if (!m_bSplineValid) return 0;
    const V2D* p = m_pPointArray;
    const int n = m_curNumPoints;
    if (n == 2) {
        const float span = p[1].t - p[0].t;
        if (t < p[0].t || t > p[1].t || !(std::fabs(span) > 0.00001f)) return 0;
        x = p[0].x + (p[1].x - p[0].x) / span * (t - p[0].t);
        interval = 1;
        percent_of = (t - p[0].t) / span;
        return 1;
    }
    int s;
    float u;
    if (interval > 0 && interval < n && p[interval - 1].t < t && t < p[interval].t) {
        s = interval - 1;
        u = percent_of;
    } else {
        const int k = firstKnotFrom(t);
        if (k == n) return 0;
        s = k - 1;
        if (s < 0) return 0;
        u = (t - p[s].t) / (p[s + 1].t - p[s].t);
    }
    const float delta = p_sub_i(s);
    const float m0 = m_n_sub_i[s], m1 = m_n_sub_i[s + 1];
    const float d = t - p[s].t;
    x = p[s].x + d * (m0 + u * (3.0f * delta - 2.0f * m0 - m1) + u * u * (m0 + m1 - 2.0f * delta));
    if (std::fabs(p[s + 1].x - p[s].x) <= 0.001f) return 1;
    interval = s + 1;
    percent_of = u;
    return 1;
}

u8 CParametricSpline::SetMaxNumPoints(int max) {
    if (max < 0) return 0;
    if (max <= m_maxNumPoints) return 1;
    V2D* old = m_pPointArray;
    f32* oldTan = m_n_sub_i;
    const int oldCount = m_curNumPoints;
    m_pPointArray = nullptr;
    m_n_sub_i = nullptr;
    m_maxNumPoints = max;
    MakeNewArray();
    if (old) {
        for (int i = 0; i < oldCount; ++i) AddPoint(old[i].x, old[i].t);
        delete[] old;
    }
    delete[] oldTan;
    return 1;
}

// ---- PSVector -----------------------------------------------------------------------------------------

float PSVector::Dist(const PSVector& a, const PSVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return rqSqrt(dx * dx + dy * dy + dz * dz);
}
float PSVector::Dot(const PSVector& a, const PSVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void PSVector::Sub(PSVector& a, const PSVector& b) { a.x -= b.x, a.y -= b.y, a.z -= b.z; }
void PSVector::Add(PSVector& a, const PSVector& b) { a.x += b.x, a.y += b.y, a.z += b.z; }
void PSVector::Scale(PSVector& a, float s) { a.x *= s, a.y *= s, a.z *= s; }
void PSVector::vSet(PSVector& a, float x, float y, float z) { a.x = x, a.y = y, a.z = z; }
void PSVector::Norm(PSVector& a) {
    const float len = rqSqrt(Dot(a, a));
    if (len <= 0.01f) return;
    Scale(a, 1.0f / len);
}

// ---- CRQSpline ----------------------------------------------------------------------------------------

CRQSpline::CRQSpline()
    : m_maxNumPoints(kInitialPoints), m_curNumPoints(0), m_LoopConnect(0), m_pPointArray(nullptr),
      m_pTimeArray(nullptr), m_bind_interval(10.0f), m_bSplineValid(0) {}

CRQSpline::~CRQSpline() {
    delete[] m_pPointArray;
    delete[] m_pTimeArray;
}

u8 CRQSpline::MakeNewArray() {
    delete[] m_pPointArray;
    delete[] m_pTimeArray;
    m_pPointArray = new V4D[m_maxNumPoints];
    setFileAndLine(m_pPointArray, __FILE__, __LINE__);
    m_pTimeArray = new f32[m_maxNumPoints];
    setFileAndLine(m_pTimeArray, __FILE__, __LINE__);
    m_curNumPoints = 0;
    m_bSplineValid = 0;
    for (CParametricSpline& s : m_Splines) {
        s.m_curNumPoints = 0;
        s.m_bSplineValid = 0;
    }
    return 1;
}

u8 CRQSpline::AddPoint(float x, float y, float z, float speed) {
    if (!(speed > 0.0f)) return 0;
    if (!m_pPointArray) MakeNewArray();
    if (!m_pPointArray || !m_pTimeArray) return 0; // heap exhausted
    if (m_curNumPoints > 0) {
        const float* q = m_pPointArray[m_curNumPoints - 1].v;
        const PSVector a{x, y, z}, b{q[0], q[1], q[2]};
        if (!(PSVector::Dist(a, b) >= 1.0f)) return 0;
    }
    if (m_curNumPoints >= m_maxNumPoints) return 0;
    m_bSplineValid = 0;
    float* v = m_pPointArray[m_curNumPoints].v;
    v[0] = x, v[1] = y, v[2] = z, v[3] = speed;
    ++m_curNumPoints;
    return 1;
}

u8 CRQSpline::SetMaxNumPoints(int max) {
    if (max < 0) return 0;
    if (max <= m_maxNumPoints) return 1;
    for (CParametricSpline& s : m_Splines) s.SetMaxNumPoints(max);
    V4D* old = m_pPointArray;
    const int oldCount = m_curNumPoints;
    m_pPointArray = nullptr; // kept for the re-adding below
    m_maxNumPoints = max;
    MakeNewArray();
    if (old) {
        for (int i = 0; i < oldCount; ++i) AddPoint(old[i].v[0], old[i].v[1], old[i].v[2], old[i].v[3]);
        delete[] old;
    }
    return 1;
}

u8 CRQSpline::MakeCurrentPointsIntoSpline() {
    for (int c = 0; c < 4; ++c) {
        m_Splines[c].m_curNumPoints = 0;
        m_Splines[c].m_bSplineValid = 0;
    }
    m_LoopConnect = 0;
    m_bSplineValid = 0;
    const int n = m_curNumPoints;
    if (n < 2) return 0;
    const V4D* p = m_pPointArray;
    f32* time = m_pTimeArray;
    auto seg = [p](int i) {
        const PSVector a{p[i + 1].v[0], p[i + 1].v[1], p[i + 1].v[2]}, b{p[i].v[0], p[i].v[1], p[i].v[2]};
        return PSVector::Dist(a, b);
    };
    for (int c = 0; c < 4; ++c)
        if (!m_Splines[c].SetMaxNumPoints(n)) return 0;

    if (n == 2) {
        const float mean = 0.5f * (p[0].v[3] + p[1].v[3]);
        time[0] = 0.0f;
        time[1] = seg(0) / (mean > 0.1f ? mean : 0.1f);
        for (int c = 0; c < 3; ++c) {
            m_Splines[c].AddPoint(p[0].v[c], time[0]);
            m_Splines[c].AddPoint(p[1].v[c], time[1]);
        }
        m_Splines[3].AddPoint(0.0f, 0.0f);
        m_Splines[3].AddPoint(time[1], time[1]);
        for (int c = 0; c < 3; ++c) m_Splines[c].MakeCurrentPointsIntoSpline(0.0f, 0.0f, false, nullptr);
        m_Splines[3].MakeCurrentPointsIntoSpline(1.0f, 1.0f, true, nullptr);
        m_bSplineValid = 1;
        return 1;
    }

    time[0] = 0.0f;
    for (int i = 0; i + 1 < n; ++i) time[i + 1] = time[i] + seg(i);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) m_Splines[c].AddPoint(p[i].v[c], time[i]);
    const float sdist = seg(0), edist = seg(n - 2);
    if (!(sdist >= 0.001f) || !(edist >= 0.001f)) return 0;

    // Weights of 1: each coordinate's interval lengths are its own change over the segment, so a
    // coordinate that stays flat over a segment gets a flat tangent there and does not overshoot.
    f32* weights = new f32[n];
    setFileAndLine(weights, __FILE__, __LINE__);
    if (!weights) return 0;
    for (int i = 0; i < n; ++i) weights[i] = 1.0f;
    for (int c = 0; c < 3; ++c) {
        const float start = (p[1].v[c] - p[0].v[c]) / sdist;
        const float end = (p[n - 1].v[c] - p[n - 2].v[c]) / edist;
        if (!m_Splines[c].MakeCurrentPointsIntoSpline(start, end, false, weights)) {
            delete[] weights;
            return 0;
        }
    }
    delete[] weights;
    for (int i = 0; i < n; ++i) m_Splines[3].AddPoint(p[i].v[3], static_cast<float>(i));
    if (!m_Splines[3].MakeCurrentPointsIntoSpline(p[1].v[3] - p[0].v[3], p[n - 1].v[3] - p[n - 2].v[3], false,
                                                  nullptr))
        return 0;
    m_bSplineValid = 1;
    return 1;
}

float CRQSpline::GetPointTime(int index) {
    if (!m_bSplineValid || index < 0 || index >= m_curNumPoints) return -1.0f;
    return m_pTimeArray[index];
}

u8 CRQSpline::GetRawPointOnSpline(float t, float& x, float& y, float& z, int* interval) const {
    int iv;
    float pct;
    if (!pointAt(t, x, y, z, iv, pct)) return 0;
    if (interval) *interval = iv;
    return 1;
}

bool CRQSpline::segmentAt(float t, Segment& seg) const {
#ifdef __SSE2__
    // x, y and z hold the same knot parameters (the fit gives each way point's time to all three), so
    // the segment found for x and its fraction are the ones y's and z's own searches, or the hint passed
    // on to them, would give (checked here at the segment's two knots); the three values are then made
    // side by side, lane by lane the same operations as one at a time.
    const CParametricSpline &sx = m_Splines[0], &sy = m_Splines[1], &sz = m_Splines[2];
    const int n = sx.m_curNumPoints;
    if (!(sx.m_bSplineValid & sy.m_bSplineValid & sz.m_bSplineValid & sx.m_bAscending & sy.m_bAscending &
          sz.m_bAscending) ||
        n <= 2 || sy.m_curNumPoints != n || sz.m_curNumPoints != n)
        return false;
    const int k = sx.firstKnotFrom(t);
    if (k <= 0 || k >= n) return false;
    const int s = k - 1;
    // Knots s and k of each coordinate (x, t, x, t) turned into rows x0, t0, x1, t1, a lane for each
    // coordinate.
    __m128 x0 = _mm_loadu_ps(&sx.m_pPointArray[s].x), t0 = _mm_loadu_ps(&sy.m_pPointArray[s].x);
    __m128 x1 = _mm_loadu_ps(&sz.m_pPointArray[s].x), t1 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x0, t0, x1, t1);
    const float k0 = sx.m_pPointArray[s].t, k1 = sx.m_pPointArray[k].t;
    const __m128 same = _mm_and_ps(_mm_cmpeq_ps(t0, _mm_set1_ps(k0)), _mm_cmpeq_ps(t1, _mm_set1_ps(k1)));
    if ((_mm_movemask_ps(same) & 7) != 7) return false;
    // Tangents at knots s and k: two floats each, loaded as 64 bits at any alignment.
    const __m128 mxy = _mm_unpacklo_ps(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sx.m_n_sub_i[s]))),
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sy.m_n_sub_i[s]))));
    const __m128 mz = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sz.m_n_sub_i[s])));
    const __m128 m0 = _mm_movelh_ps(mxy, mz);
    const __m128 m1 = _mm_shuffle_ps(mxy, mz, _MM_SHUFFLE(3, 1, 3, 2));
    const __m128 change = _mm_sub_ps(x1, x0);
    const __m128 delta = _mm_div_ps(change, _mm_sub_ps(t1, t0));
    const __m128 two = _mm_set1_ps(2.0f);
    _mm_store_ps(seg.x0, x0);
    _mm_store_ps(seg.m0, m0);
    _mm_store_ps(seg.a,
                 _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(3.0f), delta), _mm_mul_ps(two, m0)), m1));
    _mm_store_ps(seg.b, _mm_sub_ps(_mm_add_ps(m0, m1), _mm_mul_ps(two, delta)));
    seg.t0 = k0;
    seg.t1 = k1;
    seg.span = k1 - k0;
    seg.k = k;
    // The hint as the last coordinate to set it leaves it: this segment, unless every coordinate hardly
    // changes over it.
    const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), change);
    seg.moves = (_mm_movemask_ps(_mm_cmpnle_ps(size, _mm_set1_ps(0.001f))) & 7) != 0;
    return true;
#else
    (void)t;
    (void)seg;
    return false;
#endif
}

float CRQSpline::valueIn(const Segment& seg, float t, float& x, float& y, float& z) {
    const float d = t - seg.t0;
    const float u = d / seg.span;
#ifdef __SSE2__
    const __m128 in =
        _mm_add_ps(_mm_add_ps(_mm_load_ps(seg.m0), _mm_mul_ps(_mm_set1_ps(u), _mm_load_ps(seg.a))),
                   _mm_mul_ps(_mm_set1_ps(u * u), _mm_load_ps(seg.b)));
    alignas(16) float v[4];
    _mm_store_ps(v, _mm_add_ps(_mm_load_ps(seg.x0), _mm_mul_ps(_mm_set1_ps(d), in)));
    x = v[0];
    y = v[1];
    z = v[2];
#else
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = seg.x0[c] + d * ((seg.m0[c] + u * seg.a[c]) + (u * u) * seg.b[c]);
    x = v[0];
    y = v[1];
    z = v[2];
#endif
    return u;
}

u8 CRQSpline::pointAt(float t, float& x, float& y, float& z, int& iv, float& pct) const {
    iv = 0;
    pct = 0.0f;
    Segment seg;
    if (segmentAt(t, seg)) {
        const float u = valueIn(seg, t, x, y, z);
        if (seg.moves) {
            iv = seg.k;
            pct = u;
        }
        return 1;
    }
    if (!m_Splines[0].OptimizedGetPointOnSpline(t, x, iv, pct)) return 0;
    if (!m_Splines[1].OptimizedGetPointOnSpline(t, y, iv, pct)) return 0;
    if (!m_Splines[2].OptimizedGetPointOnSpline(t, z, iv, pct)) return 0;
    return 1;
}

u8 CRQSpline::GetVControlledPointNDir(float t, float intervalt, float& x, float& y, float& z, float& xDir,
                                      float& yDir, float& zDir) {
    if (!m_bSplineValid) return 0;
    int iv;
    float pct;
    if (!pointAt(t, x, y, z, iv, pct)) return 0;
    float v;
    int iv3 = 0;
    float pct3 = 0.0f;
    if (!m_Splines[3].OptimizedGetPointOnSpline(static_cast<float>(iv - 1) + pct, v, iv3, pct3)) return 0;
    const float dist = v * intervalt;
    float t2 = t + dist;
    float x2, y2, z2;
    int halvings = 0;
    while (!GetRawPointOnSpline(t2, x2, y2, z2, nullptr)) {
        t2 = 0.5f * (t + t2);
        if (!(t2 - t >= 0.00001f) || ++halvings > kMaxHalvings) return 0;
    }
    PSVector d{x2 - x, y2 - y, z2 - z};
    const float len = rqSqrt(PSVector::Dot(d, d));
    if (len > 0.0f)
        PSVector::Scale(d, dist / len);
    else
        PSVector::vSet(d, 0.0f, 0.0f, 0.0f);
    xDir = d.x, yDir = d.y, zDir = d.z;
    return 1;
}

void CRQSpline::TweakPoint(int index, float x, float y, float z) {
    if (index < 0 || index >= m_curNumPoints || !m_bSplineValid) return;
    float eps, ta, tb;
    if (index > 0) {
        eps = (m_pTimeArray[index] - m_pTimeArray[index - 1]) / 100000.0f;
        ta = m_pTimeArray[index] - eps;
        tb = m_pTimeArray[index] - 2.0f * eps;
    } else {
        eps = (m_pTimeArray[1] - m_pTimeArray[0]) / 100000.0f;
        ta = m_pTimeArray[0] + eps;
        tb = m_pTimeArray[0] + 2.0f * eps;
    }
    PSVector a, b;
    if (!GetRawPointOnSpline(ta, a.x, a.y, a.z, nullptr) || !GetRawPointOnSpline(tb, b.x, b.y, b.z, nullptr))
        return;
    const float speed = PSVector::Dist(b, a) / eps;
    const float tweak[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        CParametricSpline& s = m_Splines[c];
        if (s.m_bSplineValid && index < s.m_curNumPoints) s.m_n_sub_i[index] = speed * tweak[c];
    }
}

#ifdef __SSE2__
namespace {
using F8 = float __attribute__((vector_size(32)));

// Eight lanes are handled through memory and references only: passed by value they would be passed
// one way with AVX and another without.
void spread(F8& lanes, float v) {
    const __m128 q = _mm_set1_ps(v);
    std::memcpy(&lanes, &q, sizeof q);
    std::memcpy(reinterpret_cast<char*>(&lanes) + sizeof q, &q, sizeof q);
}
__m128 half(const F8& lanes, int h) {
    __m128 q;
    std::memcpy(&q, reinterpret_cast<const char*>(&lanes) + sizeof q * static_cast<unsigned>(h), sizeof q);
    return q;
}

// Bind's step at eight times on one segment: the line's point M at each (valueIn's operations), then
// Dot(Dc, M - C) and Dist(C, M), each lane as the one-at-a-time code rounds it. The segment's and the
// control point's values are spread over the lanes once for all the groups on that segment.
struct EightSteps {
    F8 t0, span, x0[3], m0[3], a[3], b[3], C[3], D[3];

    // A segment's t0, span and rows x0, m0, a, b (lanes x, y, z); the control point and its direction.
    void set(float segT0, float segSpan, const float* const (&rows)[4], const PSVector& c,
             const PSVector& dc) {
        spread(t0, segT0);
        spread(span, segSpan);
        const float cv[3] = {c.x, c.y, c.z}, dv[3] = {dc.x, dc.y, dc.z};
        for (int k = 0; k < 3; ++k) {
            spread(x0[k], rows[0][k]);
            spread(m0[k], rows[1][k]);
            spread(a[k], rows[2][k]);
            spread(b[k], rows[3][k]);
            spread(C[k], cv[k]);
            spread(D[k], dv[k]);
        }
    }
};

// Bind's walk toward the plane through the control point, eight steps at a time while they stay on
// the segment (t0 < t <= t1): the same operations lane by lane, then the steps' tests in order. The
// times only grow, so the first and the last of the eight bound them. True when a step stops the walk
// (myTime is then that step's time), false when the next eight would leave the segment (myTime and best
// are those of the last step taken). Eight lanes at once where the processor has AVX, two halves of
// four otherwise.
__attribute__((target_clones("avx", "default"))) bool
walkEight(const EightSteps& s, float t0, float t1, float beta, float halt, float& myTime, float& best) {
    // The times one binade at a time as the first plus 1..8 steps, the one-by-one sums where a group
    // leaves its binade.
    WalkSteps w;
    F8 steps;
    float step8 = 0.0f; // the last lane of steps
    auto setFor = [&](float t) {
        w.setFor(t, beta);
        float k[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) k[j] = static_cast<float>(j + 1) * w.step;
        std::memcpy(&steps, k, sizeof steps);
        step8 = k[7];
    };
    setFor(myTime);
    for (;;) {
        F8 t;
        float first, last; // the first and the last of the eight times
        if (w.covers(myTime)) {
            spread(t, myTime);
            t += steps;
            first = myTime + w.step;
            last = myTime + step8;
        } else {
            float ts[8];
            float tk = myTime;
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) ts[j] = tk += beta;
            std::memcpy(&t, ts, sizeof t);
            first = ts[0];
            last = ts[7];
            if (!(last < w.next)) setFor(last);
        }
        if (!(first > t0 && last <= t1)) return false;
        const F8 d = t - s.t0;
        const F8 u = d / s.span;
        const F8 uu = u * u;
        F8 m[3], off[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const F8 in = (s.m0[k] + u * s.a[k]) + uu * s.b[k];
            m[k] = s.x0[k] + d * in;
            off[k] = s.C[k] - m[k];
        }
        const F8 dot = (s.D[0] * (m[0] - s.C[0]) + s.D[1] * (m[1] - s.C[1])) + s.D[2] * (m[2] - s.C[2]);
        const F8 sq = (off[0] * off[0] + off[1] * off[1]) + off[2] * off[2];
        const __m128 lo4 = _mm_sqrt_ps(half(sq, 0)), hi4 = _mm_sqrt_ps(half(sq, 1));
        // The least and the greatest distance; whether a dot product reaches 0 or a distance is not a
        // number (a sum of squares is not a number exactly when its root is not).
        __m128 lo = _mm_min_ps(lo4, hi4), hi = _mm_max_ps(lo4, hi4);
        lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
        hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
        lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)));
        hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
        const float least = _mm_cvtss_f32(lo), most = _mm_cvtss_f32(hi);
        const F8 stop = F8((dot >= 0.0f) | (sq != sq));
        // No step of the eight stops the walk when no dot product reaches 0 and every distance is
        // within halt of the new best (never above any step's best).
        const float newBest = least < best ? least : best;
        if (!(_mm_movemask_ps(half(stop, 0)) | _mm_movemask_ps(half(stop, 1))) && most <= newBest + halt) {
            best = newBest;
            myTime = last;
            continue;
        }
        float ts[8], dots[8], dists[8];
        std::memcpy(ts, &t, sizeof t);
        std::memcpy(dots, &dot, sizeof dot);
        _mm_storeu_ps(dists, lo4);
        _mm_storeu_ps(dists + 4, hi4);
        int k = 0;
        for (; k < 8; ++k) {
            if (dists[k] < best)
                best = dists[k];
            else if (dists[k] > best + halt)
                break;
            if (dots[k] >= 0.0f) break;
        }
        myTime = ts[k < 8 ? k : 7];
        if (k < 8) return true;
    }
}
} // namespace
#endif

u8 CRQSpline::Bind(CRQSpline* control) {
    if (!control || !m_bSplineValid || !control->m_bSplineValid) return 0;
    CParametricSpline& map = m_Splines[4];
    map.m_curNumPoints = 0;
    map.m_bSplineValid = 0;
    map.SetMaxNumPoints(control->m_maxNumPoints);
    const float beta = (control->m_pTimeArray[1] - control->m_pTimeArray[0]) / 1000.0f;
    control->m_bind_interval = beta;
    const float myEnd = m_pTimeArray[m_curNumPoints - 1];
    if (!(beta > 0.0f) || !(myEnd / beta < kMaxBindSteps)) return 0;
    float myTime = beta;
    map.AddPoint(0.0f, 0.0f);

    auto dist = [](const PSVector& a, const PSVector& b) { return PSVector::Dist(a, b); };
    // This line's position at a walk time: the walk moves a thousandth of a segment or so a step, so the
    // segment set up for one step serves the next ones.
    Segment seg;
    bool onSeg = false;
    unsigned segAt = 0; // counts the segments set up
#ifdef __SSE2__
    EightSteps lanes{};
    unsigned lanesAt = ~0u; // segAt when lanes were set, for this control point
#endif
    auto at = [&](float t, PSVector& M) -> bool {
        if (!(onSeg && t > seg.t0 && t <= seg.t1)) {
            onSeg = segmentAt(t, seg);
            ++segAt;
            if (!onSeg) return GetRawPointOnSpline(t, M.x, M.y, M.z, nullptr);
        }
        valueIn(seg, t, M.x, M.y, M.z);
        return true;
    };
    for (int i = 0; i < control->m_curNumPoints; ++i) {
        const float cT = control->m_pTimeArray[i];
        const float* cv = control->m_pPointArray[i].v;
        const PSVector C{cv[0], cv[1], cv[2]};
        PSVector Dc, P;
#ifdef __SSE2__
        lanesAt = ~0u;
#endif
        if (i == 0) {
            if (!control->GetRawPointOnSpline(cT + beta, P.x, P.y, P.z, nullptr)) continue;
            Dc = P;
            PSVector::Sub(Dc, C);
        } else {
            if (!control->GetRawPointOnSpline(cT - beta, P.x, P.y, P.z, nullptr)) continue;
            Dc = C;
            PSVector::Sub(Dc, P);
        }
        PSVector M;
        if (!at(myTime, M)) continue;
        PSVector rel = M;
        PSVector::Sub(rel, C);
        float dot = PSVector::Dot(Dc, rel);
        const float d0 = dist(C, M);
        if (dot > 0.0f) {
            // This line is already past the plane through C: go on only while it still comes nearer.
            myTime += beta;
            if (!at(myTime, M)) continue;
            float prev = dist(C, M);
            if (d0 <= prev) continue;
            for (;;) {
                myTime += beta;
                if (!at(myTime, M)) break;
                const float d = dist(C, M);
                if (!(d < prev)) break;
                prev = d;
            }
            myTime -= beta;
            map.AddPoint(myTime, cT);
        } else {
            const float halt = 100.0f * beta;
            float best = d0;
            for (;;) {
#ifdef __SSE2__
                if (onSeg) {
                    if (lanesAt != segAt) {
                        lanes.set(seg.t0, seg.span, {seg.x0, seg.m0, seg.a, seg.b}, C, Dc);
                        lanesAt = segAt;
                    }
                    if (walkEight(lanes, seg.t0, seg.t1, beta, halt, myTime, best)) break;
                }
#endif
                myTime += beta;
                if (!at(myTime, M)) break;
                rel = M;
                PSVector::Sub(rel, C);
                dot = PSVector::Dot(Dc, rel);
                const float d = dist(C, M);
                if (d < best)
                    best = d;
                else if (d > best + halt)
                    break;
                if (dot >= 0.0f) break;
            }
            map.AddPoint(myTime, cT);
        }
    }
    return map.MakeCurrentPointsIntoSpline(1.0f, 1.0f, true, nullptr);
}

float CRQSpline::GetMyTimeFromControl(float controlTime) const {
    float t;
    int iv = 0;
    float pct = 0.0f;
    if (!m_Splines[4].OptimizedGetPointOnSpline(controlTime, t, iv, pct)) return -1.0f;
    return t;
}

float CRQSpline::wrapTime(float intervalTime) const { return intervalTime + m_pTimeArray[m_LoopConnect]; }

float CRQSpline::GetNewMatchTimeXZ(float lastTime, float intervalTime, float x, float z, GateFunc func,
                                   int funcControl) const {
    if (!m_bSplineValid) return lastTime;
    const int n = m_curNumPoints;
    PSVector S;
    int k = 0;
    if (!GetRawPointOnSpline(lastTime, S.x, S.y, S.z, &k)) {
        // A time past the end continues at the loop point; any other (at or before the start) stays.
        return lastTime > m_pTimeArray[n - 1] ? wrapTime(intervalTime) : lastTime;
    }
    float cX = S.x, cZ = S.z;
    PSVector F;
    if (!GetRawPointOnSpline(lastTime + m_bind_interval, F.x, F.y, F.z, nullptr))
        return wrapTime(intervalTime);
    if (!func(cX, cZ, F.x, F.z, funcControl)) return lastTime;

    const int k2 = k < n - 1 ? k + 1 : m_LoopConnect;
    const float* pk = m_pPointArray[k].v;
    const float* pk2 = m_pPointArray[k2].v;
    const float nx = pk2[0] - pk[0], nz = pk2[2] - pk[2];
    const float rx = x - 0.5f * (pk[0] + pk2[0]), rz = z - 0.5f * (pk[2] + pk2[2]);
    if (rx * nx + rz * nz > 0.0f) {
        // Past the middle of the next way-point pair: move on to way point k in twenty slices.
        const float tk = m_pTimeArray[k];
        const float slice = (tk - lastTime) / 20.0f;
        if (!(slice / tk > 0.0001f)) return tk + intervalTime;
        float T = lastTime + slice;
        for (int i = 2; T < tk; ++i) {
            PSVector Q;
            if (!GetRawPointOnSpline(T, Q.x, Q.y, Q.z, nullptr)) return wrapTime(intervalTime);
            if (!func(cX, cZ, Q.x, Q.z, funcControl)) return T;
            T = lastTime + static_cast<float>(i) * slice;
        }
        return T;
    }

    float T = lastTime, step = intervalTime;
    if (!(step > 0.0f)) return lastTime; // no step forward to take
    for (;;) {
        const float prev = T;
        T += step;
        PSVector Q;
        if (!GetRawPointOnSpline(T, Q.x, Q.y, Q.z, nullptr)) return wrapTime(intervalTime);
        if (!func(cX, cZ, Q.x, Q.z, funcControl)) return prev;
        if (!GetRawPointOnSpline(T + m_bind_interval, F.x, F.y, F.z, nullptr)) return wrapTime(intervalTime);
        PSVector dir{F.x - Q.x, 0.0f, F.z - Q.z}, rider{x - Q.x, 0.0f, z - Q.z};
        PSVector::Norm(dir);
        PSVector::Norm(rider);
        step *= 1.072f;
        if (PSVector::Dot(dir, rider) <= 0.0f) return prev;
    }
}
