// The menu resource generator's refusals: each names the line that the import or the screens could not take.
#include "menu_fixture.h"

namespace {

TEST(MenuGenerator, RefusalsNameTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"screen 1\n  group id=40\n  group id=40\n", 3, "twice"},
        {"screen 1\n  group id=32\n", 2, "below 33"},
        {"screen 1 focus=40\n  group id=40\n", 1, "not a button"},
        {"screen 1\n  button id=40 down=41\n  text id=41 font=f string=S\n", 3, "no font"},
        {"font f.fnt size=10\nstring S \"a\" \"b\" \"c\" \"d\" \"e\"\nscreen 1\n  button id=40 down=41\n"
         "  text id=41 font=f.fnt string=S\n",
         4, "not a button"},
        {"screen 1\n  group id=40 y=200\n    group id=41 y=30 clip\n", 3, "below the clip area"},
        {"screen 1\n  group id=40 y=223 clip\n", 0, nullptr}, // still inside the clip area
        {"font uni18.fnt size=10\n", 1, "loads itself"},
        {"sprite s bpp=4 w=12 h=16 colours=FF000080\n", 1, "powers of two"},
        {"sprite s bpp=16 w=16 h=16 colours=FF000080\n", 1, "4, 8 or 32"},
        {"screen 1\n  instance id=40 link=2:50\n", 2, "no node 50"},
        {"screen 1\n  sprite id=40 tex=none\n", 2, "no sprite"},
        {"screen 1\n  group id=40 wobble=3\n", 2, "wobble"},
        {"screen 33\n", 1, "outside"},
        {"string S \"\" \"b\" \"c\" \"d\" \"e\"\n", 1, "not empty"},
        {"string S \"a\" \"b\"\n", 1, "5 texts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string msg = tryMenu(c.text, "menus.txt").error;
        if (!c.says) {
            EXPECT_EQ(msg, "");
            continue;
        }
        EXPECT_EQ(msg.rfind("menus.txt:" + std::to_string(c.line) + ": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    }
}

// A look lying 64 KiB or more into its screen's block cannot be named by an instance link.
TEST(MenuGenerator, LinksBeyond64KiBAreRefused) {
    std::string text = "screen 2\n";
    for (int i = 0; i < 1500; ++i) text += "  group\n"; // 44 bytes each
    text += "  group id=40\nscreen 1\n  instance id=41 link=2:40\n";
    const std::string msg = tryMenu(text, "menus.txt").error;
    EXPECT_NE(msg.find("64 KiB"), std::string::npos) << msg;
    EXPECT_EQ(msg.rfind("menus.txt:1504: ", 0), 0u) << msg;
}

} // namespace
