// File hooks: a stdio-like layer whose every operation forwards to a replaceable hook, so the storage
// behind it can change without touching a caller. x_InitSTDIO installs the disc file layer (read-only)
// and the console print hooks. x_LoadFile loads a whole file into one heap block.
#pragma once
#include "base/x_types.h"

// Whatever the open hook returns; callers test it only against null.
struct X_FILE;

struct X_STDIO_HOOKS {
    X_FILE* (*FnOpen)(const char* name, const char* mode);
    void (*FnClose)(X_FILE* file);
    s32 (*FnRead)(void* buffer, s32 size, s32 count, X_FILE* file);        // elements read
    s32 (*FnWrite)(const void* buffer, s32 size, s32 count, X_FILE* file); // elements written
    s32 (*FnSeek)(X_FILE* file, s32 offset, s32 whence);                   // whence 0 start, 1 here, 2 end
    s32 (*FnTell)(X_FILE* file);                                           // position in bytes
    s32 (*FnEOF)(X_FILE* file);                                            // 1 at the end of the file
    void (*FnPrint)(const char* text);
    void (*FnPrintAt)(const char* text, s32 x, s32 y);
};

// The one hook table; every entry is null until x_InitSTDIO. Replace entries to redirect storage or output.
extern X_STDIO_HOOKS x_StdioHooks;

// Only the first call installs the defaults; later calls change nothing.
void x_InitSTDIO();

X_FILE* x_fopen(const char* name, const char* mode);
void x_fclose(X_FILE* file);
s32 x_fread(void* buffer, s32 size, s32 count, X_FILE* file); // 0 without a call when size x count is 0
s32 x_fwrite(const void* buffer, s32 size, s32 count, X_FILE* file); // likewise
s32 x_fseek(X_FILE* file, s32 offset, s32 whence);

// The whole file in a new heap block (the zero-size sentinel for an empty file), or null when it cannot
// be opened, sized, allocated or read in full. The length is not returned; callers know their formats.
void* x_LoadFile(const char* name);
