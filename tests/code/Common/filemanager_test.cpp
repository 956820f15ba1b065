// Packed files through the file manager: addressing, lengths and labels of files the disc builder's writer
// makes, the load with its one check against the loaded size, calls that name nothing, and damaged copies.
#include "Common/FileManager.h"
#include "packed_writer.h"
#include "tests/support/fake_files.h"
#include "tests/support/mutation.h"

#include "base/x_memmap.h"
#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class FileManager : public ::testing::Test {
  protected:
    // The heap has to be up before a test calls inHeap or loadFile, since inHeap allocates from
    // it.
    void SetUp() override { x_MemoryInit(); }

    // The bytes in a heap block, as loadFile leaves them.
    static u8* inHeap(const mkdisc::Bytes& b) {
        // The caller owns the block and gives it back with x_free.
        u8* p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(b.size()), "", 0));
        std::memcpy(p, b.data(), b.size());
        return p;
    }
    // The fake disc keeps its files as strings; building from the byte range keeps zero bytes,
    // where a C string would end at the first.
    static std::string text(const mkdisc::Bytes& b) { return std::string(b.begin(), b.end()); }

    // Holds the disc's files by name and gathers what is printed. The text adds up over calls, so
    // a test that compares it per call clears it first.
    FakeFiles files;
    CFileManager fm;
};

// Five sub-files behind a count word, six entries (the last one closing) and the label words. The
// data starts at byte 48: sub-file 0 at 48, 1 at 64, 2 and 3 together at 80, 4 at 128, and the end
// is at 144, since each is padded to 16 bytes. The damage cases below rely on these offsets, so a
// change here means working them out again.
mkdisc::Bytes sampleFile() {
    mkdisc::PackedFile pf;
    pf.beginLabel(0);
    pf.add(mkdisc::Bytes(16, 'a')); // 0: a multiple of 16, padding 0
    pf.add(mkdisc::Bytes(1, 'b'));  // 1: one byte and 15 of padding
    pf.beginLabel(1);
    pf.add(mkdisc::Bytes(33, 'c')); // 2
    pf.addSameAsPrevious();         // 3: shares 2's data
    pf.beginLabel(3);               // label 2 empty
    pf.add(mkdisc::Bytes(5, 'd'));  // 4: the last, its length from the closing entry
    return pf.bytes();
}

TEST_F(FileManager, SubFilesAndLabels) {
    const mkdisc::Bytes image = sampleFile();
    u8* f = inHeap(image);
    ASSERT_EQ(fm.checkPackedFile(f, static_cast<u32>(image.size()), "sample"), 1);
    EXPECT_EQ(fm.getSubFileCount(f), 5u);
    struct Case {
        u32 id;
        s32 length;
        char first;
    } cases[] = {{0, 16, 'a'}, {1, 1, 'b'}, {2, 33, 'c'}, {3, 33, 'c'}, {4, 5, 'd'}};
    for (const Case& c : cases) {
        const u8* p = static_cast<u8*>(fm.loadSubFile(f, c.id));
        ASSERT_NE(p, nullptr);
        // The block's own address counts here too, not just the offset in the file.
        EXPECT_EQ(ee_addr(p) % 16, 0u) << c.id;
        EXPECT_EQ(*p, c.first) << c.id;
        EXPECT_EQ(fm.getSubFileLength(f, c.id), c.length) << c.id;
    }
    EXPECT_EQ(fm.loadSubFile(f, 2), fm.loadSubFile(f, 3)); // shared entries: one pointer
    // One count word, five entries and the closing entry make seven words, so the table is at byte
    // 28.
    EXPECT_EQ(fm.getLabelTable(f), reinterpret_cast<u32*>(f) + 2 + 5);
    // A label's count is the next label's start less its own: label 1 has 4 - 2 = 2 and label 2
    // has 4 - 4 = 0. Label 3 runs to the end of the file, 5 - 4 = 1.
    struct Label {
        u32 label, first, count;
    } labels[] = {{0, 0, 2}, {1, 2, 2}, {2, 4, 0}, {3, 4, 1}};
    for (const Label& l : labels) {
        EXPECT_EQ(fm.getLabelIndex(f, l.label), l.first) << l.label;
        EXPECT_EQ(fm.getSubfileCountForLabel(f, l.label), l.count) << l.label;
    }
    // An empty label's sub-file 0 is the next label's first.
    EXPECT_EQ(fm.loadSubFileLabel(f, 2, 0), fm.loadSubFile(f, 4));
    // Label 1 starts at sub-file 2, so its sub-file 1 is 2 + 1 = 3.
    EXPECT_EQ(fm.loadSubFileLabel(f, 1, 1), fm.loadSubFile(f, 3));
    x_free(f);
}

// With no sub-files there is still a closing entry after the count word, which puts the table at 4
// + 4 = 8.
TEST_F(FileManager, EmptyFileHasItsLabelTableAtByte8) {
    const mkdisc::Bytes image = mkdisc::PackedFile().bytes();
    u8* f = inHeap(image);
    EXPECT_EQ(fm.checkPackedFile(f, static_cast<u32>(image.size()), "empty"), 1);
    EXPECT_EQ(fm.getSubFileCount(f), 0u);
    EXPECT_EQ(reinterpret_cast<u8*>(fm.getLabelTable(f)), f + 8);
    x_free(f);
}

TEST_F(FileManager, CallsThatNameNothingGiveNullWithALine) {
    const mkdisc::Bytes image = sampleFile();
    u8* f = inHeap(image);
    // The calls run while the array is being filled, in the order written, so the printed lines
    // come in the order of the cases. The ids sit on the edge where they can: sub-file 5 is the
    // first past the end, and label 3 starts at 4, so its sub-file 1 would be 4 + 1 = 5.
    struct Case {
        const char* what;
        bool null;
        const char* line;
    } cases[] = {
        {"sub-file 5", fm.loadSubFile(f, 5) == nullptr,
         "FileManager: loadSubFile: sub-file 5 of a file of 5\n"},
        {"length 9", fm.getSubFileLength(f, 9) == 0,
         "FileManager: getSubFileLength: sub-file 9 of a file of 5\n"},
        {"label 99", fm.getLabelIndex(f, 99) == 0,
         "FileManager: getLabelIndex: label 99 beyond the label table\n"},
        {"label sub-file", fm.loadSubFileLabel(f, 3, 1) == nullptr,
         "FileManager: loadSubFileLabel: sub-file 1 of label 3 is beyond the file's 5\n"},
        {"huge label", fm.getSubfileCountForLabel(f, 0xFFFFFFFFu) == 0,
         "FileManager: getSubfileCountForLabel: label 4294967295 beyond the label table\n"},
        {"no file", fm.loadSubFile(nullptr, 0) == nullptr, "FileManager: loadSubFile of no file\n"},
        {"no file count", fm.getSubFileCount(nullptr) == 0, "FileManager: getSubFileCount of no file\n"},
        {"no file table", fm.getLabelTable(nullptr) == nullptr, "FileManager: getLabelTable of no file\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(c.null) << c.what;
        expected += c.line;
    }
    // Comparing the whole text also shows that no call printed a second line.
    EXPECT_EQ(files.printed, expected);
    // Past the last label the writer's padding reads as empty labels.
    EXPECT_EQ(fm.getSubfileCountForLabel(f, 4), 0u);
    x_free(f);
}

TEST_F(FileManager, LoadFileChecksOnceAndRefusesADamagedFileWhole) {
    const mkdisc::Bytes good = sampleFile(); // 5 entries; data from 48 to 144
    // Gives a copy of the good file with the 32-bit word at byte at replaced, low byte first; good
    // itself stays whole for the next case.
    auto with = [&](size_t at, u32 v) {
        mkdisc::Bytes b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<u8>(v >> (8 * k));
        return b;
    };
    // Each damaged file breaks one rule. A count of 100 needs 101 entries, more than 144 bytes
    // hold. A first start of 16 is below the data at 48. Entry 3 at byte 16 becomes 64, before
    // entry 2's 80. Cutting 16 bytes leaves 128 while the closing entry still says 144. The word
    // at byte 32 is label 1's, and 6 is more than the 5 sub-files.
    struct Case {
        const char* name;
        mkdisc::Bytes bytes;
        const char* fault; // null: loaded
    } cases[] = {
        {"GOOD.BIN", good, nullptr},
        {"EMPTY.BIN", {}, "0 bytes hold no tables"},
        {"COUNT.BIN", with(0, 100), "100 sub-files do not fit in 144 bytes"},
        {"FIRST.BIN", with(4, 16), "sub-file 0 starts inside the entry table"},
        {"BACK.BIN", with(16, 64), "entry 3 goes back"},
        {"LONG.BIN", mkdisc::Bytes(good.begin(), good.end() - 16),
         "its data ends at 144, beyond its 128 bytes"},
        {"LABEL.BIN", with(8 + 4 * 5 + 4, 6), "label 1 starts at sub-file 6 of 5"},
    };
    for (const Case& c : cases) files.disc[c.name] = text(c.bytes);
    // Taken once before the first load, so a block left behind by any case shows up in the
    // comparisons after it.
    const s32 freeBefore = x_TotalMemoryFree();
    for (const Case& c : cases) {
        files.printed.clear();
        void* f = fm.loadFile(c.name);
        EXPECT_EQ(f != nullptr, c.fault == nullptr) << c.name;
        std::string expected = std::string("filename ") + c.name + "\nfileMem ";
        // Only the start is compared, because the address printed after fileMem is not known
        // beforehand.
        EXPECT_EQ(files.printed.rfind(expected, 0), 0u) << files.printed;
        if (c.fault) {
            EXPECT_NE(files.printed.find(std::string("FileManager: ERROR: ") + c.name +
                                         " is damaged: " + c.fault + "\n"),
                      std::string::npos)
                << files.printed;
        }
        x_free(f);
        // For a refused file f is null, so equal free memory means loadFile gave its own block
        // back.
        EXPECT_EQ(x_TotalMemoryFree(), freeBefore) << c.name;
    }
    files.printed.clear();
    // A file that is not there gets a warning, not the damage error, and as its fileMem is 0 the
    // whole text can be compared.
    EXPECT_EQ(fm.loadFile("WORLD\\NONE.BIN"), nullptr);
    EXPECT_EQ(files.printed,
              "filename WORLD\\NONE.BIN\nfileMem 0\nFileManager: WARNING: WORLD\\NONE.BIN does not exist!\n");
}

// Every damaged copy is refused with a line, or every sub-file, label and length it answers lies inside it.
TEST_F(FileManager, DamagedCopiesAreRefusedOrAnswerInsideTheBlock) {
    const mkdisc::Bytes good = sampleFile();
    // The words the damage aims at: the count at byte 0, then the six entries and five label words
    // from byte 4 up to the data at 48.
    std::vector<kvtest::Field> fields = {{0, 4}};
    for (u32 i = 0; i < 6 + 5; ++i) fields.push_back({4 + 4 * i, 4}); // entries, then label words
    const kvtest::MutationStats st = kvtest::runMutations(
        "packed file", kvtest::Mutator(good, 18, fields), kvtest::mutationCount(2000), [&](u8* f, u32 size) {
            // Returning false reports the copy as refused; the walk below is only for copies that
            // passed the check.
            if (!fm.checkPackedFile(f, size, "copy")) return false;
            const u8* end = f + size;
            const u32 n = fm.getSubFileCount(f);
            for (u32 i = 0; i < n; ++i) {
                const u8* p = static_cast<u8*>(fm.loadSubFile(f, i));
                const s32 len = fm.getSubFileLength(f, i);
                // The length is tested for a negative value before it is added to p. A failure is
                // recorded and the walk goes on, as gtest's ASSERT macros cannot be used in a
                // function that returns a value.
                EXPECT_TRUE(p && len >= 0 && p + len <= end) << "sub-file " << i;
            }
            // Twelve goes well past the sample's four labels, so padding words and labels beyond
            // the table are asked for as well.
            for (u32 l = 0; l < 12; ++l) {
                const u32 count = fm.getSubfileCountForLabel(f, l);
                // The sum must stay within the count, or the loop below would ask for sub-files
                // the copy does not have.
                EXPECT_LE(fm.getLabelIndex(f, l) + count, n) << "label " << l;
                for (u32 k = 0; k < count; ++k) {
                    const u8* p = static_cast<u8*>(fm.loadSubFileLabel(f, l, k));
                    EXPECT_TRUE(p && p <= end); // an empty last sub-file starts at the end
                }
            }
            return true;
        });
    // A refused copy that printed nothing would count as silent; firstSilent helps to find it.
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.taken, 100u); // the loop also covers copies the check lets through
}

} // namespace
