// Checks for misuse that is the caller's fault: an argument the system's own code never passes, a call
// out of order. In a debug build (NDEBUG not defined: the debug and asan presets) a failed check prints
// the expression, file and line on the console and stops the program; other builds compile it away (the
// expression is not evaluated), so the code after it must still be safe on its own.
//
// Bad data from files or from the hardware is never checked with it: that keeps its console message and
// its safe result in every build.
#pragma once

// Prints "Assertion failed: EXPR, file FILE, line LINE" on stderr and stops the program (abort).
[[noreturn]] void x_AssertFailed(const char* expr, const char* file, int line);

#ifdef NDEBUG
#define X_ASSERT(expr) ((void)sizeof(!(expr)))
#else
#define X_ASSERT(expr) ((expr) ? (void)0 : x_AssertFailed(#expr, __FILE__, __LINE__))
#endif
