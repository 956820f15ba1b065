// The player-2 rider and bike screens through CFrontend::update on the virtual clock: with no pad in port
// 2 both ask for one at their own places in the menu font, in every language, on each frame; the player-1
// screens never ask.
#include "support/frontend_fixture.h"
#include "util/font/font_control.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PlayerTwo : public FrontendTest {
  protected:
    // The prints of one text in the next frame.
    std::vector<FontPrint> printsOf(const char* text) {
        FontCapture c;
        frames(1);
        std::vector<FontPrint> out;
        for (const FontPrint& p : FontCapture::prints)
            if (p.text == text) out.push_back(p);
        return out;
    }
};

TEST_F(PlayerTwo, WithoutAPadInPortTwoTheScreenAsksForOne) {
    const struct {
        int screen;
        bool asks;
        s32 x, y1, y2;
    } rows[] = {
        {19, true, 350, 275, 300}, // player 2's rider
        {18, true, 400, 260, 275}, // player 2's bike
        {23, false, 0, 0, 0},      // player 1's rider
        {21, false, 0, 0, 0},      // player 1's bike
    };
    for (const auto& r : rows) {
        for (s32 language = 0; language < 5; ++language) {
            options._language = language;
            build(13);
            said += consoleOf([&] { SM_ScreenLink(r.screen); });
            ASSERT_EQ(SM_GetCurScreen(), r.screen);
            for (int frame = 0; frame < 3; ++frame) {
                const std::vector<FontPrint> please = printsOf("Please Enter");
                if (!r.asks) {
                    EXPECT_TRUE(please.empty()) << r.screen;
                    continue;
                }
                ASSERT_FALSE(please.empty()) << r.screen << " language " << language;
                for (const FontPrint& p : please) {
                    EXPECT_EQ(p.font, f_fe) << r.screen;
                    EXPECT_EQ(p.x, r.x) << r.screen;
                    EXPECT_EQ(p.y, r.y1) << r.screen;
                }
            }
            const std::vector<FontPrint> second = printsOf("Controller 2");
            if (r.asks) {
                ASSERT_FALSE(second.empty()) << r.screen;
                EXPECT_EQ(second[0].x, r.x) << r.screen;
                EXPECT_EQ(second[0].y, r.y2) << r.screen;
            } else {
                EXPECT_TRUE(second.empty()) << r.screen;
            }
            EXPECT_EQ(SM_GetCurScreen(), r.screen); // nothing but a pad in port 2 leaves it
            finish();
        }
    }
}

} // namespace
