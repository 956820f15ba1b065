// The console's memory-card library on the host. The card in slot 1 (port 0, slot 0) is a host folder
// (iop::memcardFolder(), folders.h, created when missing); every other place has no card. The card holds 8
// MiB and reports 8135 free 1 KiB clusters when empty; each file takes its size rounded up to whole clusters,
// each folder one cluster.
//
// Every call but sceMcInit is a request: it returns 0 when accepted (non-zero: refused, for example
// while another request is outstanding) and completes 1 ms later on the I/O processor (an ee::schedule
// event); sceMcSync collects the result and pumps while it is not there yet.
//
// Files opened for writing are written as a whole when they are closed: their content is kept in memory,
// then written to a temporary file beside the real one, flushed to the disk and renamed over it. A write
// that failed (card full, write error) or completed short of its size makes the close discard the
// descriptor's changes and fail, so a save that goes wrong, or a process killed half-way, never damages
// the file that was there before.
//
// Names are card paths: "/" separates folders, a leading "/" starts at the card's root, anything else at
// the card's current directory (set by sceMcChdir, kept until the card is changed or formatted). A name
// that would leave the card (".." above the root, a host symbolic link on the way) names nothing on the
// card: it is refused as a missing entry (-4).
//
// Results (the layer maps them): 0 or more success (descriptor, byte count, position, entry count);
// -1 new formatted card; -2 unformatted card; -3 card full; -4 no such entry (also: a name outside the
// card, entry exists for mkdir, bad descriptor, failed close); -5 not allowed (write error, not a file);
// -6 folder not empty; -7 too many open files (8); -12 no card.
#pragma once
#include <cstdint>

struct sceMcStDateTime {
    uint8_t Resv2;
    uint8_t Sec, Min, Hour, Day, Month;
    uint16_t Year;
};

// One directory record of sceMcGetDir, 64 bytes.
struct sceMcTblGetDir {
    sceMcStDateTime _Create;
    sceMcStDateTime _Modify;
    uint32_t FileSizeByte;
    uint16_t AttrFile; // 0x1 read 0x2 write 0x4 execute 0x10 file 0x20 folder 0x80 closed 0x8000 exists
    uint16_t Reserve1;
    uint32_t Reserve2;
    uint32_t PdaAplNo;
    uint8_t EntryName[32];
};
static_assert(sizeof(sceMcTblGetDir) == 64);

// Open flags.
enum {
    SCE_RDONLY = 0x0001,
    SCE_WRONLY = 0x0002,
    SCE_RDWR = 0x0003,
    SCE_CREAT = 0x0200, // an existing file is opened empty (truncated), as with SCE_TRUNC
    SCE_TRUNC = 0x0400,
};

int sceMcInit();
// type (PS2 card 2, none 0), free (clusters) and format (1 formatted) are filled when given.
// Result: 0 same card as the last call, -1 a new formatted card, -2 a new unformatted card, -12 none.
int sceMcGetInfo(int port, int slot, int* type, int* free, int* format);
// mode 0 waits, 1 polls. Returns 1 with cmd (function number) and result when the request completed,
// 0 while it runs, -1 when nothing is outstanding.
int sceMcSync(int mode, int* cmd, int* result);
int sceMcOpen(int port, int slot, const char* name, int flags);
int sceMcClose(int fd);
// origin 0 start, 1 current, 2 end; result the new position.
int sceMcSeek(int fd, int offset, int origin);
int sceMcRead(int fd, void* buffer, int size);
int sceMcWrite(int fd, const void* buffer, int size);
// curDir, when given, receives the previous current directory (at most 256 bytes with the zero).
int sceMcChdir(int port, int slot, const char* newDir, char* curDir);
int sceMcMkdir(int port, int slot, const char* name);
// Files, and folders that are empty.
int sceMcDelete(int port, int slot, const char* name);
// Erases the card; it is formatted afterwards.
int sceMcFormat(int port, int slot);
// name: a folder lists its entries; a last part with * or ? lists the entries it matches; a file gives
// its own entry. All entries come with mode 0 (a later call with mode 1 gives 0). Sorted by name.
int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, sceMcTblGetDir* table);
