// Integer colour conversions for the dust: r, g, b 0-255; value v = the largest of r, g, b; saturation
// 0-360 (360 (max - min) / max); hue in degrees 0-360 measured from the smallest channel (0-120 while
// blue is the smallest, 120-240 while red is, 240-360 while green is), -1 for grey.
#pragma once

void rgb_to_hsv(int r, int g, int b, int* h, int* s, int* v);
void hsv_to_rgb(int h, int s, int v, int* r, int* g, int* b);
