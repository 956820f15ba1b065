// Strings, memory blocks and sorting. Strings are zero-terminated byte strings; characters compare as
// unsigned bytes; case conversion knows only the ASCII letters.
#pragma once
#include "base/x_types.h"

s32 x_strlen(const char* s);
char* x_strcpy(char* dst, const char* src);
// At most n bytes; pads a shorter src with zeros; no terminator when src has n bytes or more.
char* x_strncpy(char* dst, const char* src, s32 n);
char* x_strcat(char* dst, const char* src);
s32 x_strcmp(const char* a, const char* b);
s32 x_strncmp(const char* a, const char* b, s32 n);
char* x_strtoupper(char* s); // in place; null gives null
char* x_strtolower(char* s);

// Copies n bytes forward (no overlap); returns dst + n.
void* x_memcpy(void* dst, const void* src, s32 n);
// Sets n bytes to the low byte of c; returns p.
void* x_memset(void* p, s32 c, s32 n);
// Unstable in-place quicksort (median of three, insertion sort below four elements).
void x_qsort(void* base, s32 n, s32 size, s32 (*compare)(const void*, const void*));
