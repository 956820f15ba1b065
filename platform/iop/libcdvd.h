// The disc library on the host. The disc is the folder iop::discFolder() (folders.h), read when sceCdInit
// runs (and on first use). Every regular file below it gets a place in a virtual sector layout:
//   - 2048-byte sectors; sectors 0 to 15 are the system area and hold zeros;
//   - files in ascending order of their upper-case disc path, the first at sector 16, each starting on a
//     sector of its own (at least one sector, also when empty), the rest of its last sector zero;
//   - past the last file the disc reads as zeros.
// So a read that runs past a file's end delivers the next file's bytes, as a console disc would.
//
// Names: "\" and "/" alike, empty components ignored, a ";N" version suffix dropped, matched without
// regard to case. A name with a ".." component is never found, and nothing is ever opened outside the
// folder: names are looked up in the table made at sceCdInit, never turned into host paths. Symbolic links
// count only when they end at a regular file inside the folder; linked folders are not entered.
//
// Reads complete in the pump: sceCdRead starts one, the data lands when its event runs.
#pragma once
#include <cstdint>

// The directory search's file record. `date`: [0] 0, [1] second, [2] minute, [3] hour, [4] day,
// [5] month (1-12), [6..7] year, little-endian (the host file's modification time, UTC).
struct sceCdlFILE {
    uint32_t lsn;  // first sector
    uint32_t size; // bytes
    char name[16]; // last path component, upper case, with ";1"; cut to 15 characters
    uint8_t date[8];
};

// Read mode. The host ignores it; the system passes retry 5, spindle 1, pattern 0 (2048-byte sectors).
struct sceCdRMode {
    uint8_t trycount;
    uint8_t spindlctrl;
    uint8_t datapattern;
    uint8_t pad;
};

constexpr int SCECdComplete = 0x02; // sceCdDiskReady: disc ready
constexpr int SCECdNotReady = 0x06; // sceCdDiskReady: no disc
constexpr int SCECdNODISC = 0x00;   // sceCdGetDiskType
constexpr int SCECdPS2DVD = 0x14;   // sceCdGetDiskType: the disc folder is there
constexpr int SCECdErREAD = 0x30;   // sceCdSync: a sector could not be read

// (Re)reads the disc folder and forgets a read in flight. Returns 1.
int sceCdInit(int mode);
// Media type (1 CD, 2 DVD). Returns 1.
int sceCdMmode(int media);
// SCECdComplete when the disc folder is there, else SCECdNotReady. Never waits.
int sceCdDiskReady(int mode);
// 1 and `file` filled when the name is on the disc, else 0 (`file` untouched).
int sceCdSearchFile(sceCdlFILE* file, const char* name);
// Starts reading `sectors` sectors from `lsn` into `buf`. 1 when accepted; 0 while another read runs, with
// no disc or no buffer. The bytes arrive when the read completes (sceCdSync).
int sceCdRead(uint32_t lsn, uint32_t sectors, void* buf, sceCdRMode* mode);
// mode 0: waits (pumping) for the read in flight; returns 0, or SCECdErREAD when the last read failed.
// mode 1: returns 1 while a read runs, else what mode 0 would.
int sceCdSync(int mode);
// SCECdPS2DVD when the disc folder is there, else SCECdNODISC.
int sceCdGetDiskType();
