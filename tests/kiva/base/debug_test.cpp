/*
 * Checks that a failed assertion reports its expression, file and line before the process dies,
 * and that X_ASSERT evaluates its argument just when NDEBUG is undefined.
 */
#include "base/x_debug.h"

#include <gtest/gtest.h>

namespace {

TEST(Assert, FailureNamesTheExpressionFileAndLineAndStops) {
    EXPECT_DEATH(x_AssertFailed("n < 4", "hdma.cpp", 12), "Assertion failed: n < 4, file hdma.cpp, line 12");
}

// Shows whether the macro evaluated its argument.
int evaluations = 0;
bool counted(bool v) {
    ++evaluations;
    return v;
}

TEST(Assert, CheckedOnlyInDebugBuilds) {
    evaluations = 0;
    X_ASSERT(counted(true));
#ifdef NDEBUG
    EXPECT_EQ(evaluations, 0); // compiled away: the expression is not evaluated
    X_ASSERT(counted(false));
#else
    EXPECT_EQ(evaluations, 1);
    EXPECT_DEATH(X_ASSERT(counted(false)), "Assertion failed: counted\\(false\\), file .*debug_test.cpp");
#endif
}

} // namespace
