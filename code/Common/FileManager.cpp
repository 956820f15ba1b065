/*
 * Loads packed files whole, checks them once, and answers lookups by pointer arithmetic on the
 * block's leading words. Word 0 is the sub-file count N, words 1 to N + 1 are the entries, and the
 * label words start at word 2 + N. The lookups keep no state: each takes the block, tests its
 * arguments through the have... helpers, then reads the tables directly. They do not test the
 * tables again, so a block must have passed checkPackedFile first.
 */
#include "Common/FileManager.h"

#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"

CFileManager* CFileManager::fileManagerPtr = nullptr;

namespace {

const u32* words(const void* file) { return static_cast<const u32*>(file); }
// The low 4 bits of an entry are a padding count, not part of the offset: entry 0x125 means offset
// 0x120 with 5 padding bytes. i may be N, the closing entry.
u32 offsetOf(const u32* w, u32 i) { return w[1 + i] & ~15u; }
// Words of the label table: from the end of the entry table to the first sub-file (the checked file's
// data starts there, so the table and its padding lie between).
u32 labelWords(const u32* w) { return (offsetOf(w, 0) - (8 + 4 * w[0])) / 4; }

bool haveFile(const void* file, const char* op) {
    if (file) return true;
    x_printf("FileManager: %s of no file\n", op);
    return false;
}
// Index N is refused although entry N exists, because that entry only closes the data.
bool haveSubFile(const u32* w, u32 fileID, const char* op) {
    if (fileID < w[0]) return true;
    x_printf("FileManager: %s: sub-file %u of a file of %u\n", op, fileID, w[0]);
    return false;
}
// The padding after the label table counts as label words here, so passing proves the read is in
// bounds, not that the label is a real one.
bool haveLabel(const u32* w, u32 label, const char* op) {
    if (label < labelWords(w)) return true;
    x_printf("FileManager: %s: label %u beyond the label table\n", op, label);
    return false;
}

} // namespace

void* CFileManager::loadFile(const char* fileName) {
    x_printf("filename %s\n", fileName);
    void* block = x_LoadFile(fileName);
    x_printf("fileMem %d\n", static_cast<s32>(ee_addr(block)));
    if (!block) {
        x_printf("FileManager: WARNING: %s does not exist!\n", fileName);
        return nullptr;
    }
    // An empty file is the heap's zero-size sentinel, which has no block header.
    const u32 size = ee_addr(block) == X_ZERO_SIZE_SENTINEL ? 0 : static_cast<u32>(x_HeapUserSize(block));
    if (!checkPackedFile(block, size, fileName)) {
        x_free(block);
        return nullptr;
    }
    return block;
}

// The order of the tests matters, as each makes the reads of the next one legal: room for the
// header, room for the entries, then the entries' values, and only then the label words.
s32 CFileManager::checkPackedFile(const void* worldFile, u32 size, const char* fileName) {
    if (!worldFile || size < 8) {
        x_printf("FileManager: ERROR: %s is damaged: %u bytes hold no tables\n", fileName,
                 worldFile ? size : 0);
        return 0;
    }
    const u32* w = words(worldFile);
    const u32 n = w[0];
    // Dividing the size keeps a huge n from wrapping 8 + 4 * n. With 24 bytes, (24 - 8) / 4 = 4
    // sub-files at most.
    if (n > (size - 8) / 4) {
        x_printf("FileManager: ERROR: %s is damaged: %u sub-files do not fit in %u bytes\n", fileName, n,
                 size);
        return 0;
    }
    // labelWords subtracts the entry table's size from this offset, unsigned, so a smaller offset
    // would wrap to a huge label count.
    if (offsetOf(w, 0) < 8 + 4 * n) {
        x_printf("FileManager: ERROR: %s is damaged: sub-file 0 starts inside the entry table\n", fileName);
        return 0;
    }
    for (u32 i = 0; i < n; ++i)
        if (offsetOf(w, i + 1) < offsetOf(w, i)) {
            x_printf("FileManager: ERROR: %s is damaged: entry %u goes back\n", fileName, i + 1);
            return 0;
        }
    // As the offsets never fall, this one test bounds them all, and with them the label table,
    // which ends at sub-file 0.
    if (offsetOf(w, n) > size) {
        x_printf("FileManager: ERROR: %s is damaged: its data ends at %u, beyond its %u bytes\n", fileName,
                 offsetOf(w, n), size);
        return 0;
    }
    const u32* first = w + 2 + n;
    for (u32 l = 0; l < labelWords(w); ++l)
        if (first[l] > n) {
            x_printf("FileManager: ERROR: %s is damaged: label %u starts at sub-file %u of %u\n", fileName, l,
                     first[l], n);
            return 0;
        }
    return 1;
}

u32 CFileManager::getSubFileCount(void* worldFile) {
    return haveFile(worldFile, "getSubFileCount") ? words(worldFile)[0] : 0;
}

void* CFileManager::loadSubFile(void* worldFile, u32 fileID) {
    if (!haveFile(worldFile, "loadSubFile")) return nullptr;
    const u32* w = words(worldFile);
    if (!haveSubFile(w, fileID, "loadSubFile")) return nullptr;
    return static_cast<u8*>(worldFile) + offsetOf(w, fileID);
}

s32 CFileManager::getSubFileLength(void* worldFile, u32 fileID) {
    if (!haveFile(worldFile, "getSubFileLength")) return 0;
    const u32* w = words(worldFile);
    if (!haveSubFile(w, fileID, "getSubFileLength")) return 0;
    // Entries sharing this offset share its data: the run's last entry holds the padding count.
    u32 last = fileID;
    while (last + 1 < w[0] && offsetOf(w, last + 1) == offsetOf(w, fileID)) ++last;
    const s32 length =
        static_cast<s32>(offsetOf(w, last + 1) - offsetOf(w, fileID)) - static_cast<s32>(w[1 + last] & 15);
    return length > 0 ? length : 0;
}

u32* CFileManager::getLabelTable(void* worldFile) {
    if (!haveFile(worldFile, "getLabelTable")) return nullptr;
    return static_cast<u32*>(worldFile) + 2 + words(worldFile)[0];
}

// The result can be N, which names no sub-file, and the 0 given on failure is also a valid index.
u32 CFileManager::getLabelIndex(void* worldFile, u32 label) {
    if (!haveFile(worldFile, "getLabelIndex")) return 0;
    const u32* w = words(worldFile);
    if (!haveLabel(w, label, "getLabelIndex")) return 0;
    return w[2 + w[0] + label];
}

void* CFileManager::loadSubFileLabel(void* worldFile, u32 label, u32 offset) {
    if (!haveFile(worldFile, "loadSubFileLabel")) return nullptr;
    const u32* w = words(worldFile);
    if (!haveLabel(w, label, "loadSubFileLabel")) return nullptr;
    const u32 first = w[2 + w[0] + label];
    // Subtracting avoids the wrap that first + offset could have. With 10 sub-files and first = 8,
    // offsets 0 and 1 pass; with first = 10 none does.
    if (offset >= w[0] - first) { // first <= N in a checked file
        x_printf("FileManager: loadSubFileLabel: sub-file %u of label %u is beyond the file's %u\n", offset,
                 label, w[0]);
        return nullptr;
    }
    return static_cast<u8*>(worldFile) + offsetOf(w, first + offset);
}

u32 CFileManager::getSubfileCountForLabel(void* worldFile, u32 label) {
    if (!haveFile(worldFile, "getSubfileCountForLabel")) return 0;
    const u32* w = words(worldFile);
    // The zero test comes first because labelWords(w) - 1 would wrap when there are no label
    // words.
    if (labelWords(w) == 0 || label >= labelWords(w) - 1) { // first[label + 1] is needed too
        x_printf("FileManager: getSubfileCountForLabel: label %u beyond the label table\n", label);
        return 0;
    }
    const u32* first = w + 2 + w[0];
    // Catches the closing entry being asked for as a label when zero padding follows it. With N =
    // 7 and words 0, 3, 7, 0, label 1 gives 7 - 3 = 4, while label 2 finds 0 below 7 and gives 0.
    if (first[label + 1] < first[label]) {
        x_printf("FileManager: getSubfileCountForLabel: label %u has no closing entry\n", label);
        return 0;
    }
    return first[label + 1] - first[label];
}
