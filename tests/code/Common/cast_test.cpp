// The remembered and exact-type casts answer as dynamic_cast does.
#include "Common/CastMemo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Base {
    virtual ~Base() = default;
    int b = 0;
};
struct Mid : Base {
    int m = 0;
};
struct Leaf : Mid {
    int l = 0;
};
struct Other : Base {
    int o = 0;
};
struct Second {
    virtual ~Second() = default;
    int s = 0;
};
struct Both : Second, Mid { // its Mid lies past another base
    int x = 0;
};

TEST(CastMemo, AnswersAsDynamicCastForEveryTypeOrderAndNull) {
    Base base;
    Mid mid;
    Leaf leaf;
    Other other;
    Both both;
    Base* bothBase = static_cast<Mid*>(&both);
    // Types repeat, alternate, and come back after others; null in between.
    const std::vector<Base*> run = {&mid,  &mid,  &leaf, &leaf,    &base, &mid,     nullptr, &other,
                                    &leaf, &base, &base, bothBase, &mid,  bothBase, nullptr, &other};
    CastMemo<Mid> toMid;
    CastMemo<Leaf> toLeaf;
    for (size_t i = 0; i < run.size(); ++i) {
        EXPECT_EQ(toMid(run[i]), dynamic_cast<Mid*>(run[i])) << "object " << i;
        EXPECT_EQ(toLeaf(run[i]), dynamic_cast<Leaf*>(run[i])) << "object " << i;
        EXPECT_EQ(castExact<Mid>(run[i]), dynamic_cast<Mid*>(run[i])) << "object " << i;
        EXPECT_EQ(castExact<Leaf>(run[i]), dynamic_cast<Leaf*>(run[i])) << "object " << i;
    }
    EXPECT_EQ(toMid(bothBase), static_cast<Mid*>(&both));
    EXPECT_EQ(toLeaf(&mid), nullptr);
}

} // namespace
