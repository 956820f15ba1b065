/*
 * Formats text for the console, for a screen position, for files and for callers' own buffers.
 * Except for x_vsprintf and x_sprintf, the formatters share one 512-byte buffer, so each call
 * overwrites the text of the one before.
 */
#include "base/x_printf.h"

#include "base/x_stdio.h"

#include <cstdio>

namespace {
char Buf[512];
s32 StrLen = 0;

// Into the shared buffer, cut to fit; returns the length kept.
s32 formatShared(const char* fmt, va_list args) {
    s32 n = std::vsnprintf(Buf, sizeof Buf, fmt, args);
    if (n < 0) {
        Buf[0] = 0;
        return 0;
    }
    // vsnprintf reports the uncut length: 600 characters come back as 511, what Buf really holds.
    return n < static_cast<s32>(sizeof Buf) ? n : static_cast<s32>(sizeof Buf) - 1;
}
} // namespace

// No size limit: buf must have room for the whole text and its terminator.
s32 x_vsprintf(char* buf, const char* fmt, va_list args) { return std::vsprintf(buf, fmt, args); }

s32 x_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    StrLen = formatShared(fmt, ap);
    va_end(ap);
    if (x_StdioHooks.FnPrint) x_StdioHooks.FnPrint(Buf);
    return StrLen;
}

s32 x_sprintf(char* buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    StrLen = x_vsprintf(buf, fmt, ap);
    va_end(ap);
    return StrLen;
}

s32 x_printfxy(s32 x, s32 y, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    StrLen = formatShared(fmt, ap);
    va_end(ap);
    if (x_StdioHooks.FnPrintAt) x_StdioHooks.FnPrintAt(Buf, x, y);
    return StrLen;
}

s32 x_fprintf(X_FILE* file, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    s32 n = formatShared(fmt, ap);
    va_end(ap);
    // StrLen is left alone here, so x_StrLen still answers for an earlier call.
    if (n == 0) return 0;
    return x_fwrite(Buf, 1, n, file);
}

// The result points into Buf: copy it before the next shared-buffer call, and do not pass it to
// one as an argument.
char* fs(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    StrLen = formatShared(fmt, ap);
    va_end(ap);
    return Buf;
}

s32 x_StrLen() { return StrLen; }

void x_DebugFontInit() { xio_PSX2_DebugFontInit(); }
_font* x_DebugFontGet() { return xio_PSX2_DebugFontGet(); }
void xio_PSX2_DebugFontInit() {}
_font* xio_PSX2_DebugFontGet() { return nullptr; }
void xio_PSX2_DebugFontPrint(const char*, s32, s32) {}
