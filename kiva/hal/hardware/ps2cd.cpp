// Placeholder until the disc file layer lands: no file is ever found.
#include "hal/hardware/ps2cd.h"

void PS2CD_Boot() {}
void PS2CD_Init() {}
s32 PS2CD_GetMediaType() { return 0xFF; }
PS2CD_FILE* PS2CD_Open(char*, char*) { return nullptr; }
void PS2CD_Close(PS2CD_FILE*) {}
s32 PS2CD_Read(void*, s32, s32, PS2CD_FILE*) { return 0; }
s32 PS2CD_Write(const void*, s32, s32, PS2CD_FILE*) { return 0; }
s32 PS2CD_Seek(PS2CD_FILE*, s32, s32) { return 0; }
s32 PS2CD_Tell(PS2CD_FILE*) { return 0; }
s32 PS2CD_EOF(PS2CD_FILE*) { return 1; }
