// A walk's times t + beta, (t + beta) + beta, ... eight at a time, as the float sums round them one by one.
// While the times stay in one binade [2^e, 2^(e+1)), each is a multiple of u = 2^(e-23) and each sum adds
// beta rounded to the nearest multiple of u, the same amount for every time there, unless beta lies half a
// u past a multiple (that tie rounds to even, which depends on the time). The eight times are then the
// first plus 1..8 such steps, every product and sum exact.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

struct WalkSteps {
    float step = 0.0f;       // what each sum adds within the binade set up
    float limit = -INFINITY; // eight steps from a time below it stay in the binade
    float next = 0.0f;       // the binade's top: a time at or past it needs setFor again

    // Sets up the binade of t (a positive normal float) for steps of beta > 0; otherwise, or for a tie,
    // no time is below the limit.
    void setFor(float t, float beta) {
        step = 0.0f;
        limit = -INFINITY;
        next = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        const uint32_t ex = bits >> 23;   // sign and exponent
        if (ex == 0 || ex >= 255) return; // zero, subnormal, negative, infinite or not a number
        const uint32_t loBits = ex << 23, hiBits = (ex + 1) << 23;
        float lo, hi;
        std::memcpy(&lo, &loBits, sizeof lo);
        std::memcpy(&hi, &hiBits, sizeof hi);
        next = hi;
        if (!(beta > 0.0f)) return;
        const float u = lo * 0x1p-23f;
        const float x = beta / u, q = std::floor(x), f = x - q;
        if (!(f != 0.5f)) return; // a tie (or not a number)
        step = (f < 0.5f ? q : q + 1.0f) * u;
        limit = hi - 8.0f * step;
    }
    bool covers(float t) const { return t < limit; }
    // The eight times after t, for a t that covers() takes.
    void eight(float t, float (&ts)[8]) const {
        for (int j = 0; j < 8; ++j) ts[j] = t + static_cast<float>(j + 1) * step;
    }
};
