#include "Models/ColorHSV.h"

void rgb_to_hsv(int r, int g, int b, int* h, int* s, int* v) {
    int mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    int mn = r < g ? r : g;
    mn = mn < b ? mn : b;
    const int delta = mx - mn;
    *v = mx;
    *s = mx ? (255 * delta + mx / 2) / mx : 0;
    if (delta == 0) {
        *h = -1;
        return;
    }
    int hue;
    if (mx == r)
        hue = (60 * (g - b)) / delta;
    else if (mx == g)
        hue = 120 + (60 * (b - r)) / delta;
    else
        hue = 240 + (60 * (r - g)) / delta;
    if (hue < 0) hue += 360;
    *h = hue;
}

void hsv_to_rgb(int h, int s, int v, int* r, int* g, int* b) {
    if (s == 0 || h < 0) {
        *r = *g = *b = v;
        return;
    }
    h %= 360;
    const int sector = h / 60, f = h % 60; // position within the sector, 0-59
    const int p = v * (255 - s) / 255;
    const int q = v * (255 * 60 - s * f) / (255 * 60);
    const int t = v * (255 * 60 - s * (60 - f)) / (255 * 60);
    switch (sector) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
    }
}
