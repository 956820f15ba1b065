// The disc builder's check of the single-race menus' nodes: the sample description holds every node the
// screens look up, and one taken out is named with its screen.
#include "frontend_menus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The generator signals a refusal by an exception: it runs on a host thread of its own, as the tests run
// on the system's stack.
std::vector<std::string> missingIn(const std::string& text) {
    std::vector<std::string> missing;
    std::string error;
    std::thread t([&] {
        try {
            missing = mkdisc::missingSingleRaceNodes(mkdisc::buildMenuResource(
                text, "menus.txt", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        } catch (const mkdisc::MenuError& e) { error = e.what(); }
    });
    t.join();
    EXPECT_EQ(error, "");
    return missing;
}

TEST(MenuNodes, TheSampleDescriptionHoldsEveryNodeAndAMissingOneIsNamed) {
    std::ifstream in(MENUS_TXT);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    EXPECT_EQ(missingIn(text), std::vector<std::string>{});
    // The Indoor screen's third silver trophy taken out.
    const std::string line = "  sprite id=2013 ";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    std::string cut = text;
    cut.erase(at, text.find('\n', at) - at + 1);
    EXPECT_EQ(missingIn(cut), std::vector<std::string>{"screen 27 has no node 2013 (silver trophy)"});
}

} // namespace
