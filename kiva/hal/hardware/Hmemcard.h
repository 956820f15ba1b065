// Memory-card layer: a small synchronous interface over the memory-card library. One status record per
// card place (two ports x four multitap slots; card n = port x 4 + slot, card 0 is the console's slot 1),
// exactly one place mounted at a time, the mounted card's status refreshed before every operation so that
// a swapped card is noticed, and every library request polled to completion. Results are the layer's
// codes below; 0 is success.
#pragma once
#include "base/x_types.h"

struct _MEMCARD_STATUS {
    int available; // the place can hold a card in the current multitap configuration
    int connected; // the last refresh found a card
    int formatted;
    int switched;   // the last refresh found a different card from the one seen before
    int freeBlocks; // 1024-byte units
};

struct _MemCardDate {
    u8 pad1;
    u8 second, minute, hour, day, month;
    u16 year;
};

struct _MemCardDirectoryEntry {
    _MemCardDate created;
    _MemCardDate modified;
    u32 size;       // bytes
    u32 attributes; // MEMCARD_ATTR_*
    u8 name[32];    // zero-terminated when shorter
};

struct _MEMCARD {
    _MEMCARD_STATUS status;
    u32 numDirEntries;
    u32 maxDirEntries;
    _MemCardDirectoryEntry* directory; // from the heap; null when there is none
    int port;                          // 0 or 1
    int slot;                          // 0 to 3
};

enum {
    MEMCARD_ATTR_READ = 0x1,
    MEMCARD_ATTR_WRITE = 0x2,
    MEMCARD_ATTR_EXECUTE = 0x4,
    MEMCARD_ATTR_PROTECTED = 0x8,
    MEMCARD_ATTR_CLOSED = 0x10,
    MEMCARD_ATTR_FOLDER = 0x20,
};

// kvMemCardOpen modes.
enum { MEMCARD_MODE_READ = 0x1, MEMCARD_MODE_WRITE = 0x2, MEMCARD_MODE_CREATE = 0x4 };

// Result codes.
enum {
    MEMCARD_OK = 0,
    MEMCARD_CHDIR_NO_ENTRY = 1, // change of directory: library -4
    MEMCARD_DENIED = 2,         // library -5: open, delete, directory read
    MEMCARD_FULL = 3,           // library -3: write, make directory
    MEMCARD_MKDIR_EXISTS = 4,   // make directory: library -4
    MEMCARD_NO_CARD = 5,        // nothing at the place, or an unexpected library result
    MEMCARD_UNFORMATTED = 6,    // library -2
    MEMCARD_NOT_MOUNTED = 7,
    MEMCARD_ALREADY_INIT = 8,
    MEMCARD_LIB_FAILED = 9,
    MEMCARD_STATUS_REFUSED = 10, // also a null card record
    MEMCARD_BAD_CARD_NUM = 11,
    MEMCARD_ALREADY_MOUNTED = 12,
    MEMCARD_FORMAT_REFUSED = 14,
    MEMCARD_DIR_REFUSED = 16,
    MEMCARD_DIR_NO_ENTRY = 17,
    MEMCARD_NO_DIR_CACHE = 18,
    MEMCARD_DIR_MISMATCH = 19,
    MEMCARD_DIR_EMPTY = 20,
    MEMCARD_MKDIR_REFUSED = 21,
    MEMCARD_CHDIR_REFUSED = 22,
    MEMCARD_OPEN_REFUSED = 24,
    MEMCARD_OPEN_BAD_MODE = 25,
    MEMCARD_NO_ENTRY = 26, // open: library -3 or -4; delete: -4
    MEMCARD_TOO_MANY_FILES = 27,
    MEMCARD_CLOSE_REFUSED = 28,
    MEMCARD_IO_NO_ENTRY = 29, // library -4: read, write, close
    MEMCARD_READ_REFUSED = 30,
    MEMCARD_WRITE_REFUSED = 31, // also library -8
    MEMCARD_WRITE_DENIED = 32,
    MEMCARD_READ_FULL = 33,
    MEMCARD_READ_DENIED = 34,
    MEMCARD_DELETE_REFUSED = 36,
    MEMCARD_NOT_EMPTY = 37,
    MEMCARD_SWITCHED = 40, // the mounted card was swapped; it is unmounted
    MEMCARD_NULL_NAME = 41,
    MEMCARD_NULL_BUFFER = 42,
};

enum { memCardNumPlaces = 8, memCardDirRecords = 128 };

extern _MEMCARD memCards[memCardNumPlaces];
extern _MEMCARD* pCard;
extern int memCardInitialized;
extern int memCardsLocked;
extern int memCardConnectionBits; // bit n card n connected, 8 / 9 multitap in card port 0 / 1
extern int currentError;          // code of the operation that ran last
extern char currentWorkingDirectory[256];
extern int directorySize;

int kvMemCardInit();
int kvMemCardMount(u32 cardNum);
int kvMemCardUnmount();
void kvMemCardLock();
void kvMemCardUnlock();
// Each output may be null; freeBytes = free blocks x 1024. On failure every given output is 0.
int kvMemCardGetStatus(int* connected, int* switched, int* formatted, int* freeBytes);
// mode: MEMCARD_MODE_* bits. The handle is opaque (the library's descriptor plus one); null on failure.
int* kvMemCardOpen(char* filename, int mode);
int kvMemCardRead(int* handle, void* buff, int size);  // bytes read, 0 on failure
int kvMemCardWrite(int* handle, void* buff, int size); // bytes written, 0 on failure
int kvMemCardClose(int* handle);
// Creates (or, with enableOverwrite, replaces) a whole file. Returns length when every byte was written
// and the file closed, else 0 with the failing step's code in currentError.
int kvMemCardWriteFile(char* filename, void* buffer, int length, int enableOverwrite);
int kvMemCardChDir(char* path);
int kvMemCardMkDir(char* path);
int kvMemCardRmDir(char* path);
int kvMemCardDelete(char* filename);
int kvMemCardFormat();

// Internal operations.
int kvMemCardReadStatus(_MEMCARD* m, int checkFree, int checkFormat, int readDir);
int kvMemCardReadDir(_MEMCARD* m, char* path);
int kvMemCardConvertDir(_MEMCARD* m);
struct sceMcTblGetDir;
void kvMemCardConvertDirEntry(_MemCardDirectoryEntry* d, const sceMcTblGetDir* s);
int kvMemCardFreeDir(_MEMCARD* m);
