// Formatted output. Every text goes through x_vsprintf (the C library's vsprintf) and then to the print
// hooks of x_StdioHooks. x_printf, x_printfxy, x_fprintf and fs share one 512-byte buffer whose text stays
// valid only until the next of these calls; longer text is cut to 511 characters.
#pragma once
#include "base/x_types.h"

#include <cstdarg>

struct X_FILE;
struct _font;

s32 x_vsprintf(char* buf, const char* fmt, va_list args);
s32 x_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
s32 x_sprintf(char* buf, const char* fmt, ...)
    __attribute__((format(printf, 2, 3))); // buf must be large enough
s32 x_printfxy(s32 x, s32 y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns the write hook's count of one-byte elements; an empty text writes nothing and returns 0.
s32 x_fprintf(X_FILE* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into the shared buffer and returns it.
char* fs(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Length of the text formatted last by x_printf, x_printfxy, x_sprintf or fs.
s32 x_StrLen();

// This system has no debug font: the init does nothing, the getter returns null, the print draws nothing.
void x_DebugFontInit();
_font* x_DebugFontGet();
void xio_PSX2_DebugFontInit();
_font* xio_PSX2_DebugFontGet();
void xio_PSX2_DebugFontPrint(const char* text, s32 x, s32 y);
