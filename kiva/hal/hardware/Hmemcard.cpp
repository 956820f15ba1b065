/*
 * Runs memory-card work as blocking calls: a request is issued to the library, polled to its end,
 * and its result translated into a MEMCARD code, which the file operations leave in currentError.
 * At most one card is mounted; pCard points at its entry in memCards. kvMemCardInit has to run
 * first because it fills in the port and slot of each place, then kvMemCardMount, then the file
 * calls. Directory listings arrive in one shared buffer and are converted into a cache owned by
 * the card's entry.
 */
#include "hal/hardware/Hmemcard.h"

#include "base/x_memory.h"
#include "hal/hardware/hcontrol.h"
#include "platform/iop/libmc.h"
#include "platform/iop/libmtap.h"

#include <cstdint>
#include <cstring>

_MEMCARD memCards[memCardNumPlaces];
_MEMCARD* pCard = nullptr;
int memCardInitialized = 0;
int memCardsLocked = 0;
int memCardConnectionBits = 0;
int currentError = 0;
char currentWorkingDirectory[256];
// Records now valid in directoryBuffer, or 0 for none; kvMemCardConvertDir compares it with the
// card's own count.
int directorySize = 0;

namespace {

alignas(64) sceMcTblGetDir directoryBuffer[memCardDirRecords];

// Card places per multitap configuration (bit 0: multitap at card port 0, bit 1: at card port 1).
constexpr u32 masks[4] = {0x11, 0x11F, 0x2F1, 0x3FF};

// Polls the outstanding request to completion; sceMcSync pumps while it waits.
int poll() {
    // The start value is in none of the code tables, so if the wait ends without a stored result,
    // codeOf yields MEMCARD_NO_CARD.
    int cmd = 0, result = INT32_MIN;
    while (sceMcSync(1, &cmd, &result) == 0) {}
    return result;
}

int fail(int code) {
    // Also called with MEMCARD_OK, which is how a success clears the previous error.
    currentError = code;
    return code;
}

// Start of every guarded operation: 0, or the code it fails with.
int guard() {
    if (!pCard) return MEMCARD_NOT_MOUNTED;
    int r = kvMemCardReadStatus(pCard, 0, 0, 0);
    if (r) return r;
    // A changed card is unmounted, since the cached directory describes the old one. This
    // operation gets MEMCARD_SWITCHED, and later ones MEMCARD_NOT_MOUNTED until the next mount.
    if (pCard->status.switched) {
        kvMemCardFreeDir(pCard);
        pCard = nullptr;
        return MEMCARD_SWITCHED;
    }
    return 0;
}

// Handles are the descriptor plus 1, so that descriptor 0 does not look like a null handle; a null
// handle comes back as -1.
int fdOf(int* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1; }

// Library results other than success, per operation; anything not listed is MEMCARD_NO_CARD.
struct ResultCode {
    int result;
    int code;
};
constexpr ResultCode kOpenCodes[] = {{-7, MEMCARD_TOO_MANY_FILES},
                                     {-5, MEMCARD_DENIED},
                                     {-4, MEMCARD_NO_ENTRY},
                                     {-3, MEMCARD_NO_ENTRY},
                                     {-2, MEMCARD_UNFORMATTED}};
constexpr ResultCode kReadCodes[] = {
    {-5, MEMCARD_READ_DENIED}, {-4, MEMCARD_IO_NO_ENTRY}, {-3, MEMCARD_READ_FULL}, {-2, MEMCARD_UNFORMATTED}};
constexpr ResultCode kWriteCodes[] = {{-8, MEMCARD_WRITE_REFUSED},
                                      {-5, MEMCARD_WRITE_DENIED},
                                      {-4, MEMCARD_IO_NO_ENTRY},
                                      {-3, MEMCARD_FULL},
                                      {-2, MEMCARD_UNFORMATTED}};
constexpr ResultCode kCloseCodes[] = {{-4, MEMCARD_IO_NO_ENTRY}, {-2, MEMCARD_UNFORMATTED}};
constexpr ResultCode kChdirCodes[] = {{-4, MEMCARD_CHDIR_NO_ENTRY}, {-2, MEMCARD_UNFORMATTED}};
constexpr ResultCode kMkdirCodes[] = {
    {-4, MEMCARD_MKDIR_EXISTS}, {-3, MEMCARD_FULL}, {-2, MEMCARD_UNFORMATTED}};
constexpr ResultCode kDeleteCodes[] = {
    {-6, MEMCARD_NOT_EMPTY}, {-5, MEMCARD_DENIED}, {-4, MEMCARD_NO_ENTRY}, {-2, MEMCARD_UNFORMATTED}};
// Zero is listed because this request returns a record count, and no records is reported as an
// empty directory.
constexpr ResultCode kGetDirCodes[] = {
    {0, MEMCARD_DIR_EMPTY}, {-5, MEMCARD_DENIED}, {-4, MEMCARD_DIR_NO_ENTRY}, {-2, MEMCARD_UNFORMATTED}};

template <std::size_t N> int codeOf(int result, const ResultCode (&table)[N]) {
    for (const ResultCode& c : table)
        if (c.result == result) return c.code;
    return MEMCARD_NO_CARD;
}

// Polls a request that returns 0 on success; refused: the request was not accepted.
template <std::size_t N> int finish(int refused, int refusedCode, const ResultCode (&table)[N]) {
    // The request was already issued in the caller's argument list; a refused one is not polled,
    // as it left nothing to wait for.
    if (refused) return fail(refusedCode);
    int r = poll();
    return fail(r == 0 ? MEMCARD_OK : codeOf(r, table));
}

// Read and write: the byte count, or 0 with the code in currentError.
int transfer(int* handle, void* buff, int size, bool write) {
    if (int code = guard()) return fail(code), 0;
    int fd = fdOf(handle);
    if (write ? sceMcWrite(fd, buff, size) : sceMcRead(fd, buff, size))
        return fail(write ? MEMCARD_WRITE_REFUSED : MEMCARD_READ_REFUSED), 0;
    int r = poll();
    // A short count still sets MEMCARD_OK. Since 0 is also the failure return, callers tell the
    // two apart by currentError.
    if (r >= 0) return fail(MEMCARD_OK), r;
    fail(write ? codeOf(r, kWriteCodes) : codeOf(r, kReadCodes));
    return 0;
}

void refreshAllAndUnmount() {
    for (int n = 0; n < memCardNumPlaces; ++n) {
        // Place 5 is port 1, slot 1. The pair is set before the status call, which builds its
        // request from it.
        memCards[n].port = n / 4;
        memCards[n].slot = n % 4;
        kvMemCardReadStatus(&memCards[n], 1, 1, 0);
    }
    kvMemCardUnmount();
}

} // namespace

int kvMemCardFreeDir(_MEMCARD* m) {
    if (!m) return MEMCARD_NOT_MOUNTED;
    if (m->directory) x_free(m->directory);
    m->directory = nullptr;
    m->numDirEntries = m->maxDirEntries = 0;
    return 0;
}

int kvMemCardReadStatus(_MEMCARD* m, int checkFree, int checkFormat, int readDir) {
    if (!m) return MEMCARD_STATUS_REFUSED;
    _MEMCARD_STATUS& s = m->status;
    // Only the values asked for are reset and read again; the others keep what an earlier call
    // found.
    if (checkFree) s.freeBlocks = 0;
    if (checkFormat) s.formatted = 0;
    s.connected = 0;
    s.switched = 0;
    int config = 0;
    if (controlMtapSupported) {
        if (sceMtapGetConnection(2)) config |= 1;
        if (sceMtapGetConnection(3)) config |= 2;
    }
    // Port 1, slot 2 is bit 6: clear in 0x11 but set in 0x2F1, so that place needs a multitap at
    // card port 1.
    s.available = (masks[config] >> (m->port * 4 + m->slot)) & 1;
    if (!s.available) {
        kvMemCardFreeDir(m);
        return MEMCARD_NO_CARD;
    }
    if (sceMcGetInfo(m->port, m->slot, nullptr, checkFree ? &s.freeBlocks : nullptr,
                     checkFormat ? &s.formatted : nullptr)) {
        kvMemCardFreeDir(m);
        return MEMCARD_STATUS_REFUSED;
    }
    switch (poll()) {
    case 0:
        s.connected = 1;
        s.switched = 0;
        if (readDir) kvMemCardReadDir(m, const_cast<char*>("."));
        return 0;
    // A switched card still returns 0, so callers have to look at the switched flag, as guard
    // does.
    case -1:
        s.connected = 1;
        s.switched = 1;
        kvMemCardFreeDir(m);
        return 0;
    case -2:
        // This result itself means an unformatted card, so the flag is cleared even when
        // checkFormat was 0.
        s.formatted = 0;
        s.connected = 1;
        s.switched = 1;
        kvMemCardFreeDir(m);
        return 0;
    default: kvMemCardFreeDir(m); return MEMCARD_NO_CARD;
    }
}

int kvMemCardInit() {
    int code = MEMCARD_OK;
    if (memCardInitialized) {
        code = MEMCARD_ALREADY_INIT;
    } else {
        if (sceMcInit() != 0) return fail(MEMCARD_LIB_FAILED);
        // Done on the first call only; a repeat would wipe directory pointers without freeing
        // them.
        std::memset(memCards, 0, sizeof memCards);
    }
    refreshAllAndUnmount();
    memCardInitialized = 1;
    return fail(code);
}

int kvMemCardMount(u32 cardNum) {
    if (pCard) return fail(MEMCARD_ALREADY_MOUNTED);
    if (cardNum >= memCardNumPlaces) {
        pCard = nullptr;
        return fail(MEMCARD_BAD_CARD_NUM);
    }
    pCard = &memCards[cardNum];
    // The result is not passed on: mounting an empty place succeeds, and kvMemCardGetStatus tells
    // whether a card is there.
    kvMemCardReadStatus(pCard, 1, 1, 0);
    return fail(MEMCARD_OK);
}

int kvMemCardUnmount() {
    if (pCard) kvMemCardFreeDir(pCard);
    pCard = nullptr;
    return fail(MEMCARD_OK);
}

void kvMemCardLock() {
    memCardsLocked = 1;
    int bits = 0;
    // Relies on the ports and slots set by kvMemCardInit. Cards in places 0 and 4 with a multitap
    // at card port 0 give 0x111. The refresh that follows leaves no card mounted.
    for (int n = 0; n < memCardNumPlaces; ++n) {
        kvMemCardReadStatus(&memCards[n], 0, 0, 0);
        if (memCards[n].status.connected) bits |= 1 << n;
    }
    if (controlMtapSupported) {
        if (sceMtapGetConnection(2)) bits |= 0x100;
        if (sceMtapGetConnection(3)) bits |= 0x200;
    }
    memCardConnectionBits = bits;
    refreshAllAndUnmount();
    currentError = 0;
}

void kvMemCardUnlock() { memCardsLocked = 0; }

int kvMemCardGetStatus(int* connected, int* switched, int* formatted, int* freeBytes) {
    int code = pCard ? kvMemCardReadStatus(pCard, freeBytes != nullptr, formatted != nullptr, 0)
                     : MEMCARD_NOT_MOUNTED;
    // On failure every output that was passed is set to 0. Free blocks become bytes, so 8 is
    // returned as 8192.
    const _MEMCARD_STATUS* s = code == 0 ? &pCard->status : nullptr;
    if (connected) *connected = s ? s->connected : 0;
    if (switched) *switched = s ? s->switched : 0;
    if (formatted) *formatted = s ? s->formatted : 0;
    if (freeBytes) *freeBytes = s ? s->freeBlocks * 1024 : 0;
    return fail(code);
}

int* kvMemCardOpen(char* filename, int mode) {
    int flags = 0;
    if (mode & MEMCARD_MODE_READ) flags |= SCE_RDONLY;
    if (mode & MEMCARD_MODE_WRITE) flags |= SCE_WRONLY;
    if (mode & (MEMCARD_MODE_READ | MEMCARD_MODE_WRITE)) flags |= SCE_RDWR;
    if (mode & MEMCARD_MODE_CREATE) flags |= SCE_CREAT;
    if (!flags) {
        fail(MEMCARD_OPEN_BAD_MODE);
        return nullptr;
    }
    if (int code = guard()) {
        fail(code);
        return nullptr;
    }
    if (sceMcOpen(pCard->port, pCard->slot, filename, flags)) {
        fail(MEMCARD_OPEN_REFUSED);
        return nullptr;
    }
    int r = poll();
    if (r >= 0) {
        fail(MEMCARD_OK);
        return reinterpret_cast<int*>(static_cast<intptr_t>(r) + 1);
    }
    fail(codeOf(r, kOpenCodes));
    return nullptr;
}

int kvMemCardRead(int* handle, void* buff, int size) { return transfer(handle, buff, size, false); }
int kvMemCardWrite(int* handle, void* buff, int size) { return transfer(handle, buff, size, true); }

int kvMemCardClose(int* handle) {
    if (int code = guard()) return fail(code);
    return finish(sceMcClose(fdOf(handle)), MEMCARD_CLOSE_REFUSED, kCloseCodes);
}

int kvMemCardWriteFile(char* filename, void* buffer, int length, int enableOverwrite) {
    if (!filename) return fail(MEMCARD_NULL_NAME), 0;
    if (!buffer) return fail(MEMCARD_NULL_BUFFER), 0;
    int* handle = kvMemCardOpen(filename, MEMCARD_MODE_WRITE | MEMCARD_MODE_CREATE);
    // The second try, without the create bit, is made only after MEMCARD_NO_ENTRY, which stands
    // for two library results in kOpenCodes.
    if (!handle && enableOverwrite && currentError == MEMCARD_NO_ENTRY)
        handle = kvMemCardOpen(filename, MEMCARD_MODE_WRITE);
    if (!handle) return 0;
    int written = kvMemCardWrite(handle, buffer, length);
    // Saved now because kvMemCardClose overwrites currentError. A write that stopped early without
    // an error, say 3000 of 4096 bytes, becomes MEMCARD_FULL.
    int code = currentError;
    if (code == MEMCARD_OK && written != length) code = MEMCARD_FULL;
    // Only a file written whole and closed is a save: a failed or short write is reported as nothing
    // written, and the file is still closed so that its descriptor is not lost (the library drops the
    // changes of a descriptor whose write did not complete, so the file saved before stays).
    int closeCode = kvMemCardClose(handle);
    if (code == MEMCARD_OK) code = closeCode;
    fail(code);
    return code == MEMCARD_OK ? written : 0;
}

int kvMemCardChDir(char* path) {
    if (int code = guard()) return fail(code);
    return finish(sceMcChdir(pCard->port, pCard->slot, path, currentWorkingDirectory), MEMCARD_CHDIR_REFUSED,
                  kChdirCodes);
}

int kvMemCardMkDir(char* path) {
    if (int code = guard()) return fail(code);
    return finish(sceMcMkdir(pCard->port, pCard->slot, path), MEMCARD_MKDIR_REFUSED, kMkdirCodes);
}

int kvMemCardDelete(char* filename) {
    if (!pCard) return fail(MEMCARD_NOT_MOUNTED);
    return finish(sceMcDelete(pCard->port, pCard->slot, filename), MEMCARD_DELETE_REFUSED, kDeleteCodes);
}

// Files and directories go through the same request; a directory that still has entries yields
// MEMCARD_NOT_EMPTY.
int kvMemCardRmDir(char* path) { return kvMemCardDelete(path); }

int kvMemCardFormat() {
    if (int code = guard()) return fail(code);
    // The table has an entry because an array cannot be empty. finish handles 0 itself, so any
    // failure of an accepted format becomes MEMCARD_NO_CARD.
    constexpr ResultCode none[] = {{0, MEMCARD_OK}};
    int code = finish(sceMcFormat(pCard->port, pCard->slot), MEMCARD_FORMAT_REFUSED, none);
    if (code == MEMCARD_OK) pCard->status.formatted = 1;
    return code;
}

int kvMemCardReadDir(_MEMCARD* m, char* path) {
    if (!m) return MEMCARD_NOT_MOUNTED;
    kvMemCardFreeDir(m);
    if (sceMcGetDir(m->port, m->slot, path, 0, memCardDirRecords, directoryBuffer)) {
        directorySize = 0;
        return MEMCARD_DIR_REFUSED;
    }
    int r = poll();
    int code;
    if (r > memCardDirRecords) {
        code = MEMCARD_DIR_MISMATCH; // more records than the buffer holds: none of them can be trusted
    } else if (r > 0) {
        // Set before the conversion, which requires it to equal maxDirEntries. If the allocation
        // below fails, maxDirEntries is 0, the conversion refuses, and the caller gets
        // MEMCARD_DIR_MISMATCH.
        directorySize = r;
        s32 bytes = r * static_cast<s32>(sizeof(_MemCardDirectoryEntry));
        m->directory = static_cast<_MemCardDirectoryEntry*>(x_fn_malloc(bytes, "", 0));
        m->numDirEntries = 0;
        m->maxDirEntries = m->directory ? static_cast<u32>(r) : 0;
        if (kvMemCardConvertDir(m) == 0) return 0;
        code = MEMCARD_DIR_MISMATCH;
    } else {
        code = codeOf(r, kGetDirCodes);
    }
    // Zeroed so that a later conversion cannot take records from the failed listing.
    directorySize = 0;
    kvMemCardFreeDir(m);
    return code;
}

int kvMemCardConvertDir(_MEMCARD* m) {
    if (!m) return MEMCARD_NOT_MOUNTED;
    int code = 0;
    // directoryBuffer holds only the latest listing, so this belongs right after the listing of
    // the same card. On a mismatch the cache is dropped rather than partly filled.
    if (!m->directory)
        code = MEMCARD_NO_DIR_CACHE;
    else if (directorySize == 0)
        code = MEMCARD_DIR_EMPTY;
    else if (m->maxDirEntries != static_cast<u32>(directorySize))
        code = MEMCARD_DIR_MISMATCH;
    if (code) {
        kvMemCardFreeDir(m);
        return code;
    }
    for (int i = 0; i < directorySize; ++i) kvMemCardConvertDirEntry(&m->directory[i], &directoryBuffer[i]);
    m->numDirEntries = static_cast<u32>(directorySize);
    return 0;
}

void kvMemCardConvertDirEntry(_MemCardDirectoryEntry* d, const sceMcTblGetDir* s) {
    if (!d) return;
    // Zeroed before the source is tested, so a null source gives an empty entry.
    std::memset(d, 0, sizeof *d);
    if (!s) return;
    auto date = [](_MemCardDate& to, const sceMcStDateTime& from) {
        to.second = from.Sec;
        to.minute = from.Min;
        to.hour = from.Hour;
        to.day = from.Day;
        to.month = from.Month;
        to.year = from.Year;
    };
    date(d->created, s->_Create);
    date(d->modified, s->_Modify);
    d->size = s->FileSizeByte;
    std::memcpy(d->name, s->EntryName, sizeof d->name);
    // The library's bits are translated one by one and unlisted ones dropped: 0x23 becomes read,
    // write and folder.
    u32 a = 0;
    if (s->AttrFile & 0x1) a |= MEMCARD_ATTR_READ;
    if (s->AttrFile & 0x2) a |= MEMCARD_ATTR_WRITE;
    if (s->AttrFile & 0x4) a |= MEMCARD_ATTR_EXECUTE;
    if (s->AttrFile & 0x8) a |= MEMCARD_ATTR_PROTECTED;
    if (s->AttrFile & 0x80) a |= MEMCARD_ATTR_CLOSED;
    if (s->AttrFile & 0x20) a |= MEMCARD_ATTR_FOLDER;
    d->attributes = a;
}
