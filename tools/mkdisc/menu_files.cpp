// The menu resource "frontend\FE_game.exp", generated from data/menus.txt.
#include "menu_resource.h"

#include <fstream>
#include <sstream>

namespace mkdisc {
namespace {

void writeMenus(Context& ctx) {
    const std::filesystem::path src = ctx.source / "data" / "menus.txt";
    std::ifstream in(src);
    if (!in) fail("cannot read %s", src.c_str());
    std::stringstream text;
    text << in.rdbuf();
    // The label "menus.txt" leads the message of each refused line. A MenuError goes to fail
    // before ctx.write has run, so a text with a mistake in it leaves no resource written.
    try {
        const MenuResource res = buildMenuResource(text.str(), "menus.txt", ctx.fontPath);
        ctx.write("frontend/FE_game.exp", res.bytes);
    } catch (const MenuError& e) { fail("%s", e.what()); }
}

} // namespace
} // namespace mkdisc

MKDISC_STEP("menus", 30, mkdisc::writeMenus);
