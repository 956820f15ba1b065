/*
 * Tests formatted output and file loading against FakeFiles, which stands in for the hooks that
 * print, open, read and write. The Output tests check the text that reaches the hooks, the
 * returned counts and the stored length that x_StrLen reports. The Files tests also initialise the
 * heap, because x_LoadFile allocates the buffer it returns. The last test leaves the fakes out and
 * uses the default hooks.
 */
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"

#include "tests/support/fake_files.h"
#include "platform/ee/ee_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Output : public ::testing::Test {
  protected:
    FakeFiles files;
};

TEST_F(Output, PrintGoesToThePrintHook) {
    EXPECT_EQ(x_printf("%d%% at %s %5.2f|%x\n", 50, "lap", 3.14159, 255), 20);
    EXPECT_EQ(files.printed, "50% at lap  3.14|ff\n");
    EXPECT_EQ(x_StrLen(), 20);
    files.printed.clear();
    EXPECT_EQ(x_printf("%s", "100%"), 4); // a percent sign in the text is printed unchanged
    EXPECT_EQ(files.printed, "100%");
}

TEST_F(Output, SharedBufferAndLengths) {
    char* first = fs("a%d", 1);
    EXPECT_STREQ(first, "a1");
    char* second = fs("second %s", "text");
    // Both calls return the same buffer, so a caller that needs the first text must copy it before
    // formatting again.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "second text");
    EXPECT_EQ(x_StrLen(), 11);
    char buf[32];
    EXPECT_EQ(x_sprintf(buf, "%03d-%c", 7, 'x'), 5);
    EXPECT_STREQ(buf, "007-x");
    EXPECT_EQ(x_StrLen(), 5);
    EXPECT_EQ(x_printfxy(10, 20, "at %d", 3), 4); // nothing is drawn
    EXPECT_EQ(x_StrLen(), 4);
    EXPECT_EQ(files.printed, "");
}

// The text is cut to 511 characters, and the count returned is that of the cut text, not the 700
// that standard printf would report.
TEST_F(Output, LongTextIsCutToTheBuffer) {
    std::string longText(700, 'q');
    EXPECT_EQ(x_printf("%s", longText.c_str()), 511);
    EXPECT_EQ(files.printed, std::string(511, 'q'));
}

TEST_F(Output, FprintfWritesThroughTheWriteHook) {
    X_FILE* f = x_fopen("out.txt", "wt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(x_fprintf(f, "%s", ""), 0); // empty text: no write
    EXPECT_EQ(files.writes, 0);
    // Sets the stored length to 4, so the check after x_fprintf can tell whether its 5 characters
    // replaced it.
    fs("keep");
    EXPECT_EQ(x_fprintf(f, "n=%d\n", 42), 5);
    EXPECT_EQ(x_StrLen(), 4); // x_fprintf leaves the length alone
    EXPECT_EQ(files.writes, 1);
    x_fclose(f);
    EXPECT_EQ(files.written["out.txt"], "n=42\n");
}

TEST_F(Output, NoHooksPrintNothing) {
    const X_STDIO_HOOKS keep = x_StdioHooks;
    // With every hook null the text is still formatted and counted, but nothing receives it, and
    // opening a file gives null.
    x_StdioHooks = {};
    EXPECT_EQ(x_printf("quiet %d", 1), 7);
    EXPECT_EQ(x_fopen("a", "rb"), nullptr);
    x_StdioHooks = keep;
    EXPECT_EQ(files.printed, "");
    EXPECT_EQ(x_DebugFontGet(), nullptr);
}

class Files : public ::testing::Test {
  protected:
    // Members are constructed before SetUp runs, so the fake hooks are in place when the heap
    // starts.
    void SetUp() override { x_MemoryInit(); }
    FakeFiles files;
};

// Hooks that are already installed must survive, otherwise a later x_InitSTDIO would swap the
// fakes for the disc layer.
TEST_F(Files, SecondInitChangesNothing) {
    auto* mine = x_StdioHooks.FnOpen;
    x_InitSTDIO();
    EXPECT_EQ(x_StdioHooks.FnOpen, mine);
}

// Either factor being zero makes the transfer return 0 without calling a hook.
TEST_F(Files, ZeroSizedTransfersSkipTheHooks) {
    files.disc["A.BIN"] = "abc";
    X_FILE* f = x_fopen("A.BIN", "rb");
    char buf[4];
    EXPECT_EQ(x_fread(buf, 0, 3, f), 0);
    EXPECT_EQ(x_fread(buf, 3, 0, f), 0);
    EXPECT_EQ(x_fwrite(buf, 0, 3, f), 0);
    EXPECT_EQ(files.reads + files.writes, 0);
    EXPECT_EQ(x_fread(buf, 1, 3, f), 3);
    x_fclose(f);
}

TEST_F(Files, LoadFile) {
    files.disc["WORLD\\TRACK.WLB"] = std::string("\x01\x02\x03\x04\x05", 5);
    files.disc["EMPTY.BIN"] = "";
    files.disc["SHORT.BIN"] = std::string(100, 'z');
    // The read comes back one byte short, which x_LoadFile must treat as a failure: it frees the
    // buffer and returns null.
    files.shortReads["SHORT.BIN"] = 1;
    const int freeBefore = x_TotalMemoryFree();
    // An empty file gives the non-null zero-size sentinel without a read, so callers can tell it
    // from a missing file, which gives null.
    struct Case {
        const char* name;
        bool loaded, sentinel, read;
        const char* message; // printed text, if any
    } cases[] = {
        {"WORLD\\TRACK.WLB", true, false, true, ""},
        {"MISSING.BIN", false, false, false, ""},
        {"EMPTY.BIN", true, true, false, ""},
        {"SHORT.BIN", false, false, true, "x_LoadFile: read 99 of 100 bytes of SHORT.BIN\n"},
    };
    for (const Case& c : cases) {
        files.reads = 0;
        files.printed.clear();
        void* p = x_LoadFile(c.name);
        EXPECT_EQ(p != nullptr, c.loaded) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) == ee::kZeroSizeSentinel, c.sentinel) << c.name;
        EXPECT_EQ(files.reads, c.read ? 1 : 0) << c.name;
        EXPECT_EQ(files.printed, c.message) << c.name;
        EXPECT_EQ(files.openFiles, 0) << c.name;
        if (c.loaded && !c.sentinel) {
            EXPECT_EQ(std::memcmp(p, files.disc[c.name].data(), 5), 0);
            EXPECT_EQ(x_HeapHeader(p)->USize, 5);
        }
        // Null and the sentinel are accepted here as well, so every case shares one clean-up.
        x_free(p);
        EXPECT_EQ(x_TotalMemoryFree(), freeBefore) << c.name; // nothing kept, nothing leaked
    }
}

TEST_F(Files, LoadFileThatDoesNotFitTheHeap) {
    files.disc["BIG.BIN"] = std::string(64, 'b');
    // Takes the last free block, header included, so no buffer can be allocated. The load must
    // still close the file it opened.
    void* all = x_fn_malloc(x_LargestBlockFree() - 32, "", 0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(x_LoadFile("BIG.BIN"), nullptr);
    EXPECT_EQ(files.written.count("memfail.txt"), 1u);
    EXPECT_EQ(files.openFiles, 0);
    x_free(all);
}

TEST(DefaultHooks, DiscLayerAndConsole) {
    x_InitSTDIO();
    ASSERT_NE(x_StdioHooks.FnOpen, nullptr);
    ASSERT_NE(x_StdioHooks.FnPrint, nullptr);
    ASSERT_NE(x_StdioHooks.FnPrintAt, nullptr);
    // The disc layer cannot create files, so the heap dump has no visible effect.
    EXPECT_EQ(x_fopen("memfail.txt", "wt"), nullptr);
    testing::internal::CaptureStdout();
    x_printf("to the console %d\n", 7);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console 7\n");
}

} // namespace
