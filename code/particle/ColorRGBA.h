// A particle's colour and its change per update. Channels wrap modulo 256 when a rate is added.
#pragma once
#include "base/x_types.h"

class CColorRGBA {
  public:
    CColorRGBA() {} // channels unset
    CColorRGBA(u8 red, u8 green, u8 blue, u8 alpha) : r(red), g(green), b(blue), a(alpha) {}
    u8 r, g, b, a;
};

class CColorRateRGBA {
  public:
    CColorRateRGBA() {} // channels unset
    CColorRateRGBA(s8 red, s8 green, s8 blue, s8 alpha) : r(red), g(green), b(blue), a(alpha) {}
    s8 r, g, b, a;
};
