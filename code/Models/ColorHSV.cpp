/*
 * Converts colours between r, g, b and integer hue, saturation and value, one 120-degree sector
 * for each smallest channel. Results are truncated to integers, so a round trip may not give back
 * the exact colour.
 */
#include "Models/ColorHSV.h"

void rgb_to_hsv(int r, int g, int b, int* h, int* s, int* v) {
    const float fr = static_cast<float>(r), fg = static_cast<float>(g), fb = static_cast<float>(b);
    float mx = fr > fg ? fr : fg;
    mx = mx > fb ? mx : fb;
    float mn = fr < fg ? fr : fg;
    mn = mn < fb ? mn : fb;
    *v = static_cast<int>(mx);
    // Greys, black included, leave here, which keeps the divisors below from being 0.
    if (mx == mn) {
        *h = -1;
        *s = 0;
        return;
    }
    *s = static_cast<int>(360.0f * (mx - mn) / mx);
    // For (200, 150, 50) the hue is 120 * 100 / 250 = 48, with saturation 270 and value 200.
    if (mn == fb)
        *h = static_cast<int>(120.0f * (fg - mn) / (fr + fg - 2.0f * mn));
    else if (mn == fr)
        *h = static_cast<int>(120.0f * (1.0f + (fb - mn) / (fb + fg - 2.0f * mn)));
    else
        *h = static_cast<int>(120.0f * (2.0f + (fr - mn) / (fr + fb - 2.0f * mn)));
}

void hsv_to_rgb(int h, int s, int v, int* r, int* g, int* b) {
    if (h < 0) {
        *r = *g = *b = v;
        return;
    }
    const float fv = static_cast<float>(v), fh = static_cast<float>(h);
    const float m = fv * (360.0f - static_cast<float>(s)) / 360.0f;
    const float span = fv - m;
    const int im = static_cast<int>(m);
    if (h <= 120) {
        *b = im;
        // Undoes the hue formula for the middle channel: 48, 270, 200 gives m = 50 and span = 150,
        // so green is 50 + 48 * 150 / 72 = 150. Splitting at the sector's middle keeps the divisor
        // at 60 or more.
        if (h <= 60) {
            *r = v;
            *g = static_cast<int>(static_cast<float>(im) + fh * span / (120.0f - fh));
        } else {
            *g = v;
            *r = static_cast<int>(m + (120.0f - fh) * span / fh);
        }
    } else if (h <= 240) {
        *r = im;
        if (h <= 180) {
            *g = v;
            *b = static_cast<int>(m + (fh - 120.0f) * span / (240.0f - fh));
        } else {
            *b = v;
            *g = static_cast<int>(m + (240.0f - fh) * span / (fh - 120.0f));
        }
    } else {
        *g = im;
        if (h <= 300) {
            *b = v;
            *r = static_cast<int>(m + (fh - 240.0f) * span / (360.0f - fh));
        } else {
            *r = v;
            *b = static_cast<int>(m + (360.0f - fh) * span / (fh - 240.0f));
        }
    }
}
