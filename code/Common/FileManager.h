// The reader of packed files: a count N, N + 1 entries (offset with the low 4 bits holding the padding
// count up to the next sub-file; entry N closes the data), the label table first[L] with its closing
// entry, then the sub-files on 16-byte boundaries. A packed file is loaded whole and used in place: a
// sub-file is a pointer into the block, which belongs to whoever loaded it.
//
// loadFile checks a file once against its loaded size (entries rising, the data inside the file, label
// words naming sub-files) and refuses a damaged one whole. The sub-file operations then trust the block's
// tables but not their arguments: an index, label or block that names nothing gives null (0 for counts and
// lengths) with a console line.
//
// Entries that carry the same offset share their data (one geometry for several levels of detail): they
// give the same pointer and the same length, the length of the data under the last entry of the run.
#pragma once
#include "base/x_types.h"

class CFileManager {
  public:
    CFileManager() {}

    // The whole file in a new heap block (the caller frees it with delete), or null when it cannot be
    // opened or is not a sound packed file. File names are relative to the disc root ("COMMON\rq02dat.bin").
    void* loadFile(const char* fileName);
    // 1 when the size bytes at worldFile are a sound packed file, else 0 with a line naming the fault
    // (fileName in it). loadFile runs it; blocks made another way are checked with it before use.
    s32 checkPackedFile(const void* worldFile, u32 size, const char* fileName);

    u32 getSubFileCount(void* worldFile);
    void* loadSubFile(void* worldFile, u32 fileID);
    // Bytes of data of sub-file fileID (its padded extent minus its padding count).
    s32 getSubFileLength(void* worldFile, u32 fileID);
    u32* getLabelTable(void* worldFile);
    // first[label]: the sub-file where the label starts.
    u32 getLabelIndex(void* worldFile, u32 label);
    // Sub-file first[label] + offset. As in the plain addressing, an offset past the label's own sub-files
    // reaches into the next label: callers that may meet an empty label test its count first.
    void* loadSubFileLabel(void* worldFile, u32 label, u32 offset);
    u32 getSubfileCountForLabel(void* worldFile, u32 label);

    static CFileManager* fileManagerPtr; // created by its first user, never deleted
};
