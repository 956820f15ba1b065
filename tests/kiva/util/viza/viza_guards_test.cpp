// Display lists whose instances lead back to an ancestor: drawing stops at the nesting limit with one
// console line instead of recursing for ever.
#include "viza_fixture.h"

#include "util/viza/SM_DList.h"

namespace {

class VizaGuards : public VizaTest {};

TEST_F(VizaGuards, AnInstanceShowingItsOwnAncestorStopsAtSixteenLevels) {
    load("version bitmap\nlanguages 1\n"
         "screen 0\n"
         "  group id=100 x=0 y=0 w=10 h=10\n"
         "    rect id=102 x=0 y=0 w=10 h=10 colours=80100000,80100000,80100000,80100000\n"
         "    instance id=101 x=0 y=0 w=10 h=10 link=0:100\n"
         "screen 1\n"
         "  instance id=41 x=50 y=60 w=10 h=10 link=0:100\n");
    std::string said;
    for (int frame = 0; frame < 2; ++frame) {
        draws.clear();
        said += consoleOf([] { drawScreen(1); });
        EXPECT_EQ(ofKind(DrawRecord::RECT).size(), 16u) << "frame " << frame; // one rect a level
    }
    EXPECT_NE(said.find("node 101: instance nesting 16 out of range"), std::string::npos) << said;
    EXPECT_EQ(said.find("nesting"), said.rfind("nesting")) << said; // reported once
}

} // namespace
