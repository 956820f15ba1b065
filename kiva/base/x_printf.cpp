#include "base/x_printf.h"

#include "base/x_stdio.h"

#include <cstdio>

namespace {
char g_buf[512];
s32 g_strLen = 0;

// Into the shared buffer, cut to fit; returns the length kept.
s32 formatShared(const char* fmt, va_list args) {
    s32 n = std::vsnprintf(g_buf, sizeof g_buf, fmt, args);
    if (n < 0) {
        g_buf[0] = 0;
        return 0;
    }
    return n < static_cast<s32>(sizeof g_buf) ? n : static_cast<s32>(sizeof g_buf) - 1;
}
} // namespace

s32 x_vsprintf(char* buf, const char* fmt, va_list args) { return std::vsprintf(buf, fmt, args); }

s32 x_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    g_strLen = formatShared(fmt, ap);
    va_end(ap);
    if (x_StdioHooks.FnPrint) x_StdioHooks.FnPrint(g_buf);
    return g_strLen;
}

s32 x_sprintf(char* buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    g_strLen = x_vsprintf(buf, fmt, ap);
    va_end(ap);
    return g_strLen;
}

s32 x_printfxy(s32 x, s32 y, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    g_strLen = formatShared(fmt, ap);
    va_end(ap);
    if (x_StdioHooks.FnPrintAt) x_StdioHooks.FnPrintAt(g_buf, x, y);
    return g_strLen;
}

s32 x_fprintf(X_FILE* file, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    s32 n = formatShared(fmt, ap);
    va_end(ap);
    if (n == 0) return 0;
    return x_fwrite(g_buf, 1, n, file);
}

char* fs(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    g_strLen = formatShared(fmt, ap);
    va_end(ap);
    return g_buf;
}

s32 x_StrLen() { return g_strLen; }

void x_DebugFontInit() { xio_PSX2_DebugFontInit(); }
_font* x_DebugFontGet() { return xio_PSX2_DebugFontGet(); }
void xio_PSX2_DebugFontInit() {}
_font* xio_PSX2_DebugFontGet() { return nullptr; }
void xio_PSX2_DebugFontPrint(const char*, s32, s32) {}
