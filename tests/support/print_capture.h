// Everything x_printf writes while a PrintCapture lives (the print hook redirected into a string).
#pragma once
#include "base/x_stdio.h"

#include <string>

struct PrintCapture {
    static inline std::string text;
    X_STDIO_HOOKS saved;
    PrintCapture() {
        x_InitSTDIO();
        saved = x_StdioHooks;
        text.clear();
        x_StdioHooks.FnPrint = [](const char* t) { text += t; };
    }
    ~PrintCapture() { x_StdioHooks = saved; }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;
};
