// Integer colour conversions: r, g, b 0-255; hue in degrees 0-359 (-1 for grey), saturation 0-255,
// value 0-255 (the largest of r, g, b).
#pragma once

void rgb_to_hsv(int r, int g, int b, int* h, int* s, int* v);
void hsv_to_rgb(int h, int s, int v, int* r, int* g, int* b);
