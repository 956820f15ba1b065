// Spline blocks and camera lists in the world file's stored form, built for tests.
#pragma once
#include "Bases/VIEW/TrackCamera.h"
#include "base/x_types.h"

#include <array>
#include <cstring>
#include <vector>

struct StoredLine {
    s16 n = -1; // -1: no line; otherwise the count written (normally points.size())
    s16 reconnect = 0, lapKnot = 0, llap = 0;
    std::vector<std::array<f32, 4>> points; // cells x, hundredths y, cells z, speed
    std::vector<std::array<f32, 3>> tweaks; // one per point (zeros when short)
};

inline void putBytes(std::vector<u8>& b, const void* p, size_t n) {
    const u8* c = static_cast<const u8*>(p);
    b.insert(b.end(), c, c + n);
}

inline std::vector<u8> splineBlock(const std::vector<StoredLine>& lines) {
    std::vector<u8> b;
    for (size_t e = 0; e < 9; ++e) {
        StoredLine l = e < lines.size() ? lines[e] : StoredLine{};
        putBytes(b, &l.n, 2);
        putBytes(b, &l.reconnect, 2);
        if (l.n < 0) continue;
        putBytes(b, &l.lapKnot, 2);
        putBytes(b, &l.llap, 2);
        for (s16 i = 0; i < l.n; ++i) putBytes(b, l.points[i].data(), 16);
        for (s16 i = 0; i < l.n; ++i) {
            std::array<f32, 3> t{0, 0, 0};
            if (size_t(i) < l.tweaks.size()) t = l.tweaks[i];
            putBytes(b, t.data(), 12);
        }
    }
    return b;
}

// A line of n stored points along x at height 0 and z = zc (cells), x from x0 in steps of dx cells.
inline StoredLine straightLine(int n, f32 x0, f32 dx, f32 zc, f32 speed = 20.0f) {
    StoredLine l;
    l.n = static_cast<s16>(n);
    for (int i = 0; i < n; ++i) l.points.push_back({x0 + dx * i, 0.0f, zc, speed});
    return l;
}

inline std::vector<u8> cameraList(const std::vector<std::array<f32, 7>>& stands) {
    std::vector<u8> b;
    for (const auto& s : stands) {
        CAM_INFO c{};
        c.camPos = {s[0], s[1], s[2]};
        c.camDir = {s[3], s[4], s[5]};
        c.camType = static_cast<s32>(s[6]);
        putBytes(b, &c, sizeof c);
    }
    CAM_INFO end{};
    putBytes(b, &end, sizeof end);
    return b;
}
