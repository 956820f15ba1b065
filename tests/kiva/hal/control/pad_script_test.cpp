/*
 * Feeds pad scripts, text that gives controller input by field number, to the parser, the built
 * game and the control layer. The text cases go through one small helper and compare the parsed
 * steps or the exact fault message. One case runs the game as a child process and reads its exit
 * code and error output. Another plays a script in this process on a virtual clock, pumping one
 * field and then servicing the control layer, so what it records belongs to the field just begun.
 * The last one parses damaged scripts and plays those that are accepted.
 */
#include "hal/control.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/options.h"
#include "platform/host/pad_script.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"

#include "base/x_memory.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>

namespace {

// Passes the text by pointer and length, then copies the host::string message into a std::string
// so the cases can compare and print it.
bool parse(const std::string& text, host::PadScript& script, std::string& message) {
    host::string m;
    bool ok = host::parsePadScript(text.data(), text.size(), script, m);
    message = m.c_str();
    return ok;
}

TEST(PadScript, ParsesFieldsPortsButtonsSticksAndPlugging) {
    host::PadScript s;
    std::string message;
    ASSERT_TRUE(parse("# a demo\n"
                      "\n"
                      "10 0 cross circle=40   # two buttons\n"
                      "10 1 insert start lx=0 ry=255\n"
                      "12 0 none\n"
                      "20 1 remove\r\n",
                      s, message))
        << message;
    // Six lines give four steps, because the comment and the blank line make none. The last line
    // also ends in CR LF, which must not become part of the word "remove".
    ASSERT_EQ(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[0].field, 10u);
    EXPECT_EQ(s.steps[0].state.buttons, iop::pad::kCross | iop::pad::kCircle);
    // "circle=40" does two things: it sets the button's bit and stores 40 as its pressure.
    EXPECT_EQ(s.steps[0].state.pressure[iop::pad::pressureIndex(iop::pad::kCircle)], 40);
    EXPECT_EQ(s.steps[0].line, 3);
    EXPECT_TRUE(s.steps[1].insert);
    EXPECT_EQ(s.steps[1].port, 1);
    EXPECT_EQ(s.steps[1].state.buttons, iop::pad::kStart);
    EXPECT_EQ(s.steps[1].state.lx, 0);
    EXPECT_EQ(s.steps[1].state.ry, 255);
    // The line sets lx and ry but not ly, so ly stays at the stick's centre, 128.
    EXPECT_EQ(s.steps[1].state.ly, 128);
    EXPECT_EQ(s.steps[2].state.buttons, 0);
    EXPECT_TRUE(s.steps[3].remove);
}

TEST(PadScript, FaultsNameTheLine) {
    // Messages must match in full. Several cases sit just past a limit: port 2, axis 256 and
    // pressure 0. The last number is too large for 64 bits and must be refused, not wrapped to
    // some small field.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"5 0 cross\n6 0 jump\n", "line 2: unknown word 'jump'"},
        {"x5 0 cross\n", "line 1: bad field number 'x5'"},
        {"5 2 cross\n", "line 1: bad port number (0 or 1) '2'"},
        {"\n\n5 0 lx=256\n", "line 3: bad number (an axis takes 0 to 255) in 'lx=256'"},
        {"5 0 lx\n", "line 1: bad number (an axis takes 0 to 255) in 'lx'"},
        {"5 0 cross=0\n", "line 1: bad number (a pressure takes 1 to 255) in 'cross=0'"},
        {"5 0 select=9\n", "line 1: this button has no pressure: 'select=9'"},
        {"9 0\n5 0\n", "line 2: field goes back in time: '5'"},
        {"5\n", "line 1: a line needs a field number and a port"},
        {"5 0 insert remove\n", "line 1: insert and remove on one line"},
        {"99999999999999999999999 0\n", "line 1: bad field number '99999999999999999999999'"},
    };
    for (const auto& c : cases) {
        host::PadScript s;
        std::string message;
        EXPECT_FALSE(parse(c.text, s, message)) << c.text;
        EXPECT_EQ(message, c.message);
    }
}

// The game stops before it starts on a script it cannot play, naming the file and line.
TEST(PadScript, BadScriptStopsTheRunWithCode2) {
    // The test main points KV_BUILD_DIR at the build tree, where the game is linked.
    const char* buildDir = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    std::string build = buildDir;
    ASSERT_TRUE(std::filesystem::exists(build + "/game")) << "no game program in " << build;
    std::string dir = host::options().memcard;
    std::string script = dir + "/bad.pad", out = dir + "/bad.out";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the game opens it.
    std::ofstream(script) << "10 0 cross\n11 0 crosss\n";
    std::string cmd = build + "/game --headless --frames 1 --pad-script " + script + " 2>" + out;
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only after a
    // normal exit, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("pad script " + script + " line 2: unknown word 'crosss'"), std::string::npos)
        << text;
}

// A headless run with a script: the presses show in the pad layer's bits at their fields.
TEST(PadScript, ScriptedPressesShowInTheDigitalBitsAtTheirFields) {
    std::string path = host::options().memcard + "/run.pad";
    std::ofstream(path) << "# start pressed after the pad is set up\n"
                           "20 0 cross\n"
                           "25 0 cross circle lx=255\n"
                           "30 0\n"
                           "40 1 insert start\n"
                           "48 1 remove\n";
    // The checks below use absolute field numbers, so the pump and clock start afresh; otherwise
    // field 20 would depend on the tests run earlier in this process.
    x_MemoryInit();
    ee::pumpReset();
    ee::clockInit(ee::ClockMode::Virtual);
    iop::pad::reset();
    host::options().padScript = path;
    kvControlDisableMultitap();
    kvControlInit();
    kvControlCreateVirtualPads(21, 0, nullptr);
    kvControlMapVirtualPadToPhysicalPad(0, 0);
    // Virtual control 0 follows physical control 6, so a press that shows as bit 6 on the physical
    // pad shows as bit 0 (value 1) on the virtual one.
    kvControlMapSimpleVirtualControl(0, 0, 6); // cross

    std::map<uint64_t, std::pair<u32, u32>> seen; // field: pad 0 bits, pad 1 bits
    std::map<uint64_t, u32> virtualBits, connected;
    while (ee::fieldCount() < 50) {
        // One pump need not finish a field, so this repeats until the count moves. The pass that
        // begins at 49 records field 50 and ends the loop.
        uint64_t f = ee::fieldCount();
        while (ee::fieldCount() == f) ee::pump();
        kvControlMaintenance();
        // Port 1 is physical pad 4, not 1, which is also why its connection bit below is 0x10.
        seen[ee::fieldCount()] = {kvControlGetPhysicalPadDigitalBits(0),
                                  kvControlGetPhysicalPadDigitalBits(4)};
        virtualBits[ee::fieldCount()] = kvControlGetVirtualPadDigitalBits(0);
        connected[ee::fieldCount()] = kvControlGetPhysicalPadConnectionBits();
    }
    // The options are shared by the whole process, so the path is cleared before the checks, and a
    // later test does not pick up this script.
    host::options().padScript.clear();
    kvControlDestroyVirtualPads();

    // A bit's position is its control number. lx=255 pushes the stick far enough to count as
    // pressed, so bit 18 joins the buttons.
    const u32 cross = 1u << 6, circle = 1u << 5, leftX = 1u << 18, start = 1u << 11;
    EXPECT_EQ(seen[19].first, 0u);
    EXPECT_EQ(seen[20].first, cross);
    // A step holds until the next one for its port: the cross of field 20 is still down at 24, and
    // field 30, which names no buttons, releases everything.
    EXPECT_EQ(seen[24].first, cross);
    EXPECT_EQ(seen[25].first, cross | circle | leftX);
    EXPECT_EQ(seen[29].first, cross | circle | leftX);
    EXPECT_EQ(seen[30].first, 0u);
    EXPECT_EQ(virtualBits[19], 0u);
    EXPECT_EQ(virtualBits[20], 1u);
    EXPECT_EQ(virtualBits[30], 0u);
    // Port 0 counts as connected without an "insert" line; port 1 joins at field 40, giving 0x1 |
    // 0x10 = 0x11.
    EXPECT_EQ(connected[39], 0x1u);
    EXPECT_EQ(connected[40], 0x11u);
    EXPECT_EQ(seen[40].second, start); // readable while the type is being found
    EXPECT_EQ(seen[41].second, start);
    EXPECT_EQ(seen[47].second, start); // set up and stable (set-up requests read as released)
    EXPECT_EQ(connected[47], 0x11u);
    EXPECT_EQ(connected[48], 0x1u);
    EXPECT_EQ(seen[48].second, 0u);
}

} // namespace

namespace {

// Damaged copies of a script: refused with a message naming the line, or parsed and played whole.
TEST(PadScript, DamagedScriptsAreRefusedWithTheLineOrPlayed) {
    // The last field number is 2 to the power 32, one more than 32 bits can hold, so the undamaged
    // text also needs 64-bit fields.
    const std::string text = "# demo\n"
                             "10 0 cross circle=40   # two buttons\n"
                             "10 1 insert start lx=0 ry=255\n"
                             "12 0 none\n"
                             "15 0 up l2=255 rx=17\n"
                             "20 1 remove\r\n"
                             "4294967296 0 select\n";
    const kvtest::MutationStats st = kvtest::runMutations(
        "pad script", kvtest::Mutator(kvtest::Bytes(text.begin(), text.end()), 51),
        kvtest::mutationCount(3000), [](u8* p, u32 size) {
            host::PadScript s;
            host::string message;
            if (!host::parsePadScript(reinterpret_cast<const char*>(p), size, s, message)) {
                // As the host does: the message, then no run (an empty one counts as silence).
                if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
                // False reports a refusal and true an accepted script; the counts checked at the
                // end rest on this.
                return false;
            }
            iop::pad::Input ports[2] = {};
            host::PadScriptPlayer player(s);
            const uint64_t last = s.steps.empty() ? 0 : s.steps.back().field;
            // Runs a little past the last step. The cap of 1000 matters because a last field of
            // 4294967296 would otherwise take billions of calls.
            for (uint64_t f = 0; f <= last + 2 && f < 1000; ++f) player.apply(f, ports);
            // When the cap cut the loop short, this jumps over the gap to just after the last
            // step. For a short script it goes back one field instead: with a last field of 20 the
            // loop ends at 22 and this applies 21.
            player.apply(last + 1, ports);
            return true;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // Without at least one refusal, the check for silent ones would pass while proving nothing.
    EXPECT_GT(st.refused, 0u);
}

} // namespace
