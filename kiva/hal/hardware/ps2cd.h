// Disc file layer: the back end of the base runtime's file hooks. Read-only.
#pragma once
#include "base/x_types.h"

struct PS2CD_FILE;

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
