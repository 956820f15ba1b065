#include "Common/Util.h"

s32 CUtil::f32_to_s32(f32 value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return 0x7FFFFFFF;
    if (value < -2147483648.0f) return static_cast<s32>(0x80000000u);
    return static_cast<s32>(value);
}
