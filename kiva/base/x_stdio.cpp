/*
 * Routes file and print operations through the x_StdioHooks table, whose default file entries only
 * cast between X_FILE and the disc layer's PS2CD_FILE. The wrappers look their hook up at the
 * moment of the call and fall back to null or 0 when it is unset, so a replaced entry takes effect
 * at once. A file must therefore be closed under the same hooks that opened it, as only they know
 * what the handle really points to.
 */
#include "base/x_stdio.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "hal/hardware/ps2cd.h"

#include <cstdio>
#include <cstring>

X_STDIO_HOOKS x_StdioHooks = {};

namespace {
s32 Initialized = 0;

// The disc layer takes writable names; hand it bounded copies so a caller's text is never modified.
X_FILE* cdOpen(const char* name, const char* mode) {
    char n[256], m[8];
    // A name of 256 characters or more is refused, not cut, since a cut name could open another
    // file; the mode is cut to 7 characters.
    if (!name || std::strlen(name) >= sizeof n) return nullptr;
    std::strcpy(n, name);
    std::snprintf(m, sizeof m, "%s", mode ? mode : "");
    return reinterpret_cast<X_FILE*>(PS2CD_Open(n, m));
}
void cdClose(X_FILE* f) { PS2CD_Close(reinterpret_cast<PS2CD_FILE*>(f)); }
s32 cdRead(void* b, s32 size, s32 count, X_FILE* f) {
    return PS2CD_Read(b, size, count, reinterpret_cast<PS2CD_FILE*>(f));
}
s32 cdWrite(const void* b, s32 size, s32 count, X_FILE* f) {
    return PS2CD_Write(b, size, count, reinterpret_cast<PS2CD_FILE*>(f));
}
s32 cdSeek(X_FILE* f, s32 offset, s32 whence) {
    return PS2CD_Seek(reinterpret_cast<PS2CD_FILE*>(f), offset, whence);
}
s32 cdTell(X_FILE* f) { return PS2CD_Tell(reinterpret_cast<PS2CD_FILE*>(f)); }
s32 cdEOF(X_FILE* f) { return PS2CD_EOF(reinterpret_cast<PS2CD_FILE*>(f)); }

void consolePrint(const char* text) { std::fputs(text, stdout); }
} // namespace

void x_InitSTDIO() {
    // Only the call that finds 0 goes on, so entries replaced after the first init survive a
    // repeated one.
    if (Initialized++) return;
    x_StdioHooks = {
        cdOpen, cdClose, cdRead, cdWrite, cdSeek, cdTell, cdEOF, consolePrint, xio_PSX2_DebugFontPrint};
}

X_FILE* x_fopen(const char* name, const char* mode) {
    return x_StdioHooks.FnOpen ? x_StdioHooks.FnOpen(name, mode) : nullptr;
}

void x_fclose(X_FILE* file) {
    if (x_StdioHooks.FnClose) x_StdioHooks.FnClose(file);
}

s32 x_fread(void* buffer, s32 size, s32 count, X_FILE* file) {
    if (size * count == 0 || !x_StdioHooks.FnRead) return 0;
    return x_StdioHooks.FnRead(buffer, size, count, file);
}

s32 x_fwrite(const void* buffer, s32 size, s32 count, X_FILE* file) {
    if (size * count == 0 || !x_StdioHooks.FnWrite) return 0;
    return x_StdioHooks.FnWrite(buffer, size, count, file);
}

s32 x_fseek(X_FILE* file, s32 offset, s32 whence) {
    return x_StdioHooks.FnSeek ? x_StdioHooks.FnSeek(file, offset, whence) : 0;
}

void* x_LoadFile(const char* name) {
    X_FILE* f = x_fopen(name, "rb");
    if (!f) return nullptr;
    // The position at the end is the length; the second seek goes back so that the read starts at
    // byte 0.
    x_fseek(f, 0, 2);
    const s32 length = x_StdioHooks.FnTell ? x_StdioHooks.FnTell(f) : -1;
    x_fseek(f, 0, 0);
    if (length < 0) {
        x_printf("x_LoadFile: cannot tell the length of %s\n", name);
        x_fclose(f);
        return nullptr;
    }
    void* block = x_fn_malloc(length, "", 0);
    if (!block) {
        x_fclose(f);
        return nullptr;
    }
    if (length != 0) {
        // A short read is a damaged or truncated file, not a good load.
        const s32 got = x_fread(block, 1, length, f);
        // With an element size of 1 the returned count is in bytes and compares directly with
        // length.
        if (got != length) {
            x_printf("x_LoadFile: read %d of %d bytes of %s\n", got, length, name);
            x_free(block);
            x_fclose(f);
            return nullptr;
        }
    }
    x_fclose(f);
    return block;
}
