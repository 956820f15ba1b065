// Disc file layer: the back end of the base runtime's file hooks. Read-only.
//
// Files are found with the disc library's directory search and read through a two-buffer sector cache
// (16 sectors, 32 KB, each) that keeps the last blocks read, so repeated and small sequential reads are
// served from memory. Main thread only.
#pragma once
#include "base/x_types.h"
#include "platform/iop/libcdvd.h"

#define PS2CD_MAX_FILES 8
#define PS2CD_PATH_LENGTH 256

struct PS2CD_FILE {
    sceCdlFILE fileInfo;          // from the directory search: first sector, size in bytes
    s32 position;                 // read position in bytes
    u32 inUse;                    // 1 while open
    char path[PS2CD_PATH_LENGTH]; // "cdrom0:" + the converted name, kept for reference
    u32 slot;                     // index in the record table, 0 to 7
};

void PS2CD_Boot();
void PS2CD_Init();
s32 PS2CD_GetMediaType();
PS2CD_FILE* PS2CD_Open(char* name, char* mode);
void PS2CD_Close(PS2CD_FILE* file);
s32 PS2CD_Read(void* buffer, s32 size, s32 count, PS2CD_FILE* file);
s32 PS2CD_Write(const void* buffer, s32 size, s32 count, PS2CD_FILE* file);
s32 PS2CD_Seek(PS2CD_FILE* file, s32 offset, s32 whence);
s32 PS2CD_Tell(PS2CD_FILE* file);
s32 PS2CD_EOF(PS2CD_FILE* file);
