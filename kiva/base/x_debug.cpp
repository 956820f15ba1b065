#include "base/x_debug.h"

#include <cstdio>
#include <cstdlib>

// Straight to stderr, not through the print hooks: a program that stops must say why even when a test or
// the game has its console hook switched off.
void x_AssertFailed(const char* expr, const char* file, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::abort();
}
