#include "hal/hardware/ps2cd.h"

#include "platform/iop/sifboot.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define SECTOR_SIZE 2048
#define BUFFER_SECTORS 16
#define BUFFER_SIZE (SECTOR_SIZE * BUFFER_SECTORS)
#define SEARCH_TRIES 5
// The reboot is retried only a few times: a disc without the image would otherwise hang the boot.
#define REBOOT_TRIES 5
#define MEDIA_UNKNOWN 0xFF

static const char IopImage[] = "cdrom0:\\SYSTEM\\IOPRP22.IMG;1";
static const char DevicePrefix[] = "cdrom0:";

static PS2CD_FILE PS2File[PS2CD_MAX_FILES];

// Sector cache. Sectors 0-15 hold no file, so a tag of 0 means "nothing useful cached".
alignas(64) static u8 ReadBufferA[BUFFER_SIZE];
alignas(64) static u8 ReadBufferB[BUFFER_SIZE];
static u8* ReadBuffer[2] = {ReadBufferA, ReadBufferB};
static u32 RBufASector;
static u32 RBufBSector;
static u32* ReadBufferSector[2] = {&RBufASector, &RBufBSector};
static s32 LRUBuffer; // the buffer filled last

static s32 PS2CDInit;
static s32 LastKnownMediaType = MEDIA_UNKNOWN;
static s32 LastCDError;

static sceCdRMode ReadMode = {5, 1, 0, 0};

static xbool IsOpen(const PS2CD_FILE* file) {
    return file >= PS2File && file < PS2File + PS2CD_MAX_FILES && file->inUse;
}

void PS2CD_Boot() {
    sceSifInitRpc(0);
    sceCdInit(0);
    sceCdMmode(1);
    s32 tries = 0;
    while (!sceSifRebootIop(IopImage)) {
        if (++tries == REBOOT_TRIES) {
            printf("PS2CD: cannot reboot the IOP with %s\n", IopImage);
            break;
        }
    }
    while (!sceSifSyncIop()) {}
    sceSifInitRpc(0);
    sceCdInit(0);
    sceCdMmode(1);
    sceFsReset();
}

void PS2CD_Init() {
    PS2CDInit = 1;
    PS2CD_GetMediaType();
    for (s32 i = 0; i < PS2CD_MAX_FILES; i++) {
        PS2File[i].inUse = 0;
        PS2File[i].position = 0;
        PS2File[i].slot = i;
    }
    LRUBuffer = 0;
    ReadBuffer[0] = ReadBufferA;
    ReadBuffer[1] = ReadBufferB;
    RBufASector = 0;
    RBufBSector = 0;
    ReadBufferSector[0] = &RBufASector;
    ReadBufferSector[1] = &RBufBSector;
}

s32 PS2CD_GetMediaType() {
    if (!PS2CDInit) return MEDIA_UNKNOWN;
    LastKnownMediaType = sceCdGetDiskType();
    return LastKnownMediaType;
}

// The disc's form of a name: "frontend/FE_game.exp" -> "\FRONTEND/FE_GAME.EXP;1", "a//b.bin" -> "\A\B.BIN;1".
// False when the result would not fit in `out` (capacity bytes, with the terminator).
static xbool ConvertName(const char* name, char* out, s32 capacity) {
    s32 n = 0;
    if (name[0] != '\\' && name[0] != '/') out[n++] = '\\';
    for (const char* p = name; *p; p++) {
        if (n >= capacity - 3) return 0; // room for ";1" and the terminator
        char c = *p;
        if (c == '/' && p[1] == '/') {
            c = '\\';
            p++;
        }
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        out[n++] = c;
    }
    out[n++] = ';';
    out[n++] = '1';
    out[n] = 0;
    return 1;
}

PS2CD_FILE* PS2CD_Open(char* name, char*) {
    if (!name) return NULL;
    PS2CD_FILE* file = NULL;
    for (s32 i = 0; i < PS2CD_MAX_FILES; i++) {
        if (!PS2File[i].inUse) {
            file = &PS2File[i];
            break;
        }
    }
    if (!file) return NULL;

    char cdName[PS2CD_PATH_LENGTH - sizeof DevicePrefix + 1];
    if (!ConvertName(name, cdName, sizeof cdName)) {
        printf("PS2CD: name too long: %s\n", name);
        return NULL;
    }
    strcpy(file->path, DevicePrefix);
    strcat(file->path, cdName);

    sceCdDiskReady(0);
    for (s32 tries = 0; tries < SEARCH_TRIES; tries++) {
        if (sceCdSearchFile(&file->fileInfo, cdName) == 1) {
            file->inUse = 1;
            file->position = 0;
            return file;
        }
    }
    return NULL;
}

void PS2CD_Close(PS2CD_FILE* file) {
    if (!IsOpen(file)) return;
    file->inUse = 0;
    file->position = 0;
}

// Reads `sectors` sectors from `first` and copies `bytes` bytes, starting `offset` bytes into the first
// sector, to `dest`. Whole aligned sectors go straight to `dest`; anything else goes through the cache,
// 16 sectors at a time, copying one buffer while the disc fills the other. Every read's result is checked
// and a failed read untags its buffer, so bad data is neither returned nor served from the cache later.
static xbool ReadSectorsBuffered(u32 first, u32 sectors, u8* dest, sceCdRMode* mode, u32 offset, s64 bytes) {
    if (((uintptr_t)dest & 63) == 0 && offset == 0 && bytes == (s64)sectors * SECTOR_SIZE) {
        printf(" (pure aligned read)\n");
        s32 started = sceCdRead(first, sectors, dest, mode);
        sceCdSync(0);
        return started == 1;
    }

    s32 full = LRUBuffer;
    *ReadBufferSector[full] = 0;
    if (sceCdRead(first, BUFFER_SECTORS, ReadBuffer[full], mode) != 1 || sceCdSync(0) != 0) return 0;
    *ReadBufferSector[full] = first;

    u32 next = first + BUFFER_SECTORS;
    u32 remaining = sectors > BUFFER_SECTORS ? sectors - BUFFER_SECTORS : 0;
    const u8* src = ReadBuffer[full] + offset;
    s64 chunk = BUFFER_SIZE - offset;
    while (remaining) {
        LRUBuffer ^= 1;
        s32 filling = LRUBuffer;
        *ReadBufferSector[filling] = 0;
        s32 started = sceCdRead(next, BUFFER_SECTORS, ReadBuffer[filling], mode);
        memcpy(dest, src, chunk);
        dest += chunk;
        bytes -= chunk;
        if (started != 1 || sceCdSync(0) != 0) return 0;
        *ReadBufferSector[filling] = next;
        src = ReadBuffer[filling];
        chunk = BUFFER_SIZE;
        next += BUFFER_SECTORS;
        remaining = remaining > BUFFER_SECTORS ? remaining - BUFFER_SECTORS : 0;
    }
    memcpy(dest, src, bytes);
    return 1;
}

s32 PS2CD_Read(void* buffer, s32 size, s32 count, PS2CD_FILE* file) {
    if (!IsOpen(file) || !buffer || size <= 0 || count <= 0 || file->position < 0) return 0;
    s64 left = (s64)file->fileInfo.size - file->position;
    if (left <= 0) return 0;
    s64 bytes = (s64)size * count;
    if (bytes > left) bytes = left;

    u64 start = (u64)file->fileInfo.lsn * SECTOR_SIZE + file->position;
    u64 end = start + bytes;
    u32 first = (u32)(start / SECTOR_SIZE);
    u32 offset = (u32)(start % SECTOR_SIZE);
    u32 last = (u32)(end / SECTOR_SIZE);
    if (end % SECTOR_SIZE == 0) last--;

    u8* dest = (u8*)buffer;
    s64 wanted = bytes;
    for (s32 i = 0; i < 2; i++) {
        u32 tag = *ReadBufferSector[i];
        if (first < tag || first >= tag + BUFFER_SECTORS) continue;
        const u8* src = ReadBuffer[i] + (first - tag) * SECTOR_SIZE + offset;
        if (last < tag + BUFFER_SECTORS) {
            memcpy(dest, src, wanted);
            printf("PS2CD: Full cache hit\n");
            file->position += (s32)bytes;
            return (s32)(bytes / size);
        }
        s64 part = (s64)(tag + BUFFER_SECTORS - first) * SECTOR_SIZE - offset;
        memcpy(dest, src, part);
        printf("PS2CD: Partial cache hit [%ld of %ld]\n", (long)part, (long)bytes);
        dest += part;
        wanted -= part;
        first = tag + BUFFER_SECTORS;
        offset = 0;
    }

    if (!ReadSectorsBuffered(first, last - first + 1, dest, &ReadMode, offset, wanted)) return 0;
    LastCDError = sceCdSync(0);
    if (LastCDError) return 0;
    file->position += (s32)bytes;
    return (s32)(bytes / size);
}

s32 PS2CD_Write(const void*, s32, s32, PS2CD_FILE*) { return 0; }

// Positions before the start are refused (a read there would return other files' bytes); past the end is
// allowed and reads nothing.
s32 PS2CD_Seek(PS2CD_FILE* file, s32 offset, s32 whence) {
    if (!IsOpen(file)) return -1;
    s64 position;
    switch (whence) {
    case 0: position = offset; break;
    case 1: position = (s64)file->position + offset; break;
    case 2: position = (s64)file->fileInfo.size - offset; break;
    default: return -1;
    }
    if (position < 0 || position > INT32_MAX) {
        printf("PS2CD: seek to %lld outside %s\n", (long long)position, file->path);
        return -1;
    }
    file->position = (s32)position;
    return 0;
}

s32 PS2CD_Tell(PS2CD_FILE* file) { return IsOpen(file) ? file->position : -1; }

s32 PS2CD_EOF(PS2CD_FILE* file) { return !IsOpen(file) || file->position == (s64)file->fileInfo.size; }
