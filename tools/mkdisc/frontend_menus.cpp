/*
 * Adds a build step that parses the menu description and stops the build if it cannot be read or
 * parsed, or lacks a node the single-race menus need.
 */
#include "frontend_menus.h"
#include "mkdisc.h"

#include <fstream>
#include <sstream>

namespace mkdisc {
namespace {

void checkSingleRaceNodes(Context& ctx) {
    const std::filesystem::path src = ctx.source / "data" / "menus.txt";
    std::ifstream in(src);
    if (!in) fail("cannot read %s", src.c_str());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> missing;
    try {
        missing = missingSingleRaceNodes(buildMenuResource(text.str(), "menus.txt", ctx.fontPath));
    } catch (const MenuError& e) { fail("%s", e.what()); }
    // Reports only the first missing node, so several gaps show up one build at a time.
    if (!missing.empty()) fail("menus.txt: %s", missing.front().c_str());
}

} // namespace
} // namespace mkdisc

MKDISC_STEP("single-race menu nodes", 31, mkdisc::checkSingleRaceNodes);
