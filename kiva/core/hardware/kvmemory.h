// The engine's memory copies and fills. Quad-word functions need 16-byte aligned operands; the others
// take any alignment. Source and destination never overlap. A count of 0 writes nothing.
#pragma once
#include "base/x_types.h"

void* kvMemCpy(void* dst, const void* src, u32 n); // returns dst + n
void* kvMemSet(void* p, u8 c, u32 n);              // returns p + n
void* kvMemSet8(void* p, u8 c, u32 n);             // p 8-aligned, n a multiple of 8; returns p + n
void* kvMemSet16(void* p, u8 c, u32 n);            // p 16-aligned, n a multiple of 16; returns p + n
void* kvMemCpyQuadWord(void* dest, const void* src, u32 count); // count x 16 bytes; returns dest
void* kvMemCpyQuadWord4(void* dest, const void* src);
void* kvMemCpyQuadWord9(void* dest, const void* src);
void* kvMemCpyQuadWord12(void* dest, const void* src);
void* kvMemCpyQuadWord13(void* dest, const void* src);
