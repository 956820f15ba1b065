// The front end's answers to what it cannot use: the standings' name sort over any order of names, a
// career launch code that names no world, and a menu resource the menu library refuses.
#include "Frontend/FEFrontend.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "support/frontend_fixture.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every order of five names (two of them equal) sorted over rows 1..5 of the table: the rows come out in
// name order, each series' points travel with their name, and rows 0, 6 and 7 are never touched.
TEST(StandingsNameSort, EveryOrderEndsSortedInsideItsRows) {
    std::vector<std::string> names = {"Ann", "Bo", "Bo", "Carl", "Zed"};
    int orders = 0;
    do {
        CareerData c;
        c.currentseries = 2;
        CareerData::players list[8] = {};
        std::strcpy(list[0].name, "~first");
        std::strcpy(list[6].name, "!six");
        std::strcpy(list[7].name, "#seven");
        for (int r = 0; r < 5; ++r) {
            std::strcpy(list[1 + r].name, names[r].c_str());
            list[1 + r].points[2] = static_cast<u16>(names[r][0] * 10 + names[r].size());
        }
        c.QuickSortPlayersByName(1, 5, list);
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(std::string(list[1 + r].name), sorted[r]) << "order " << orders << " row " << 1 + r;
            EXPECT_EQ(list[1 + r].points[2], sorted[r][0] * 10 + sorted[r].size());
        }
        EXPECT_STREQ(list[0].name, "~first");
        EXPECT_STREQ(list[6].name, "!six");
        EXPECT_STREQ(list[7].name, "#seven");
        ++orders;
    } while (std::next_permutation(names.begin(), names.end()));
    EXPECT_EQ(orders, 60);
}

class FrontendGuards : public FrontendTest {};

// A race code whose first letter is none of b, i, o, f (or whose number is out of range) loads no bonus
// texts and shows no course: a console line says so.
TEST_F(FrontendGuards, ACareerLaunchCodeNamingNoWorldLoadsNothing) {
    build(SCREEN_MAIN_MENU);
    const struct {
        const char* code;
        bool track;
    } cases[] = {{"x01", false}, {"b09", false}, {"i01", false}, {"o99", false},
                 {"f05", false}, {"i00", false}, {"o10", false}, {"b05", true},
                 {"f01", true},  {"i02", true},  {"i10", true},  {"o09", true}};
    for (const auto& c : cases) {
        std::memcpy(fn, c.code, 4);
        said.clear();
        said += consoleOf([] { SM_ScreenLink(7); });
        frames(2);
        const bool refused =
            said.find(std::string("\"") + c.code + "\" is no track code") != std::string::npos;
        EXPECT_EQ(refused, !c.track) << c.code << "\n" << said;
        EXPECT_EQ(said.find("no bonus texts"), std::string::npos) << c.code << "\n" << said;
        said += consoleOf([] { SM_ScreenLink(SCREEN_MAIN_MENU); });
        frames(2);
    }
}

// The refused image is still the front end's: freed with it, so a refused front end leaves the heap as
// an accepted one does.
TEST_F(FrontendGuards, ARefusedMenuResourceIsFreedWithTheFrontEnd) {
    said.reserve(1 << 20); // the test's own console log grows on the same heap: not in the figures
    build(SCREEN_LANGUAGE);
    frames(1);
    finish();
    said.clear();
    const s32 used = x_TotalMemory();
    said += consoleOf([&] {
        auto* junk = static_cast<unsigned char*>(x_fn_malloc(4096, "", 0));
        std::memset(junk, 0xA5, 4096);
        fe = std::make_unique<CFrontend>(&options, SCREEN_LANGUAGE, junk, pack);
    });
    frames(1);
    finish();
    EXPECT_NE(said.find("SM_InitResourcePtr"), std::string::npos) << said;
    said.clear();
    EXPECT_EQ(x_TotalMemory(), used);
}

} // namespace
