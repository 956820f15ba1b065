// Shared between the memory-card library's own sources only: the card's state, the outstanding
// request, and the host-folder operations that carry the requests out.
#pragma once
#include "platform/common/host_alloc.h"
#include "platform/iop/libmc.h"
#include "platform/iop/libmc_control.h"

#include <cstdint>

namespace iop::mc::detail {

constexpr int kUserClusters = 8135; // free 1 KiB clusters of an empty 8 MiB card
constexpr int kClusterBytes = 1024;
constexpr int kMaxFiles = 8;

enum : int {
    kResNewCard = -1,
    kResNoFormat = -2,
    kResFull = -3,
    kResNoEntry = -4,
    kResDenied = -5,
    kResNotEmpty = -6,
    kResUpLimitHandle = -7,
    kResNoCard = -12,
};

struct File {
    bool used = false;
    bool readable = false, writable = false;
    bool dirty = false;  // content differs from the disk
    bool failed = false; // a write failed: close drops the changes
    host::string hostPath;
    host::vector<uint8_t> data;
    uint32_t diskClusters = 0; // what the file took on the card when it was opened
    std::size_t pos = 0;
};

struct Card {
    bool present = true;
    bool formatted = true;
    bool reported = false; // the status has been given since the card last changed
    bool full = false;
    bool writeError = false;
    bool hostIoError = false;
    host::string cwd = "/";
};

struct Request {
    Call call;
    int port, slot;
    host::string name;
    int fd, size, flags, offset, origin, maxent;
    unsigned mode;
    void* buffer;
    const void* source;
    char* curDir;
    int *type, *free, *format;
    sceMcTblGetDir* table;
};

struct Injected {
    bool active = false;
    bool refuse = false;
    int result = 0;
    int after = 0; // requests of the call still carried out before the result is given
};

struct Library {
    bool started = false;
    host::string root;
    Card card;
    File files[kMaxFiles];
    bool pending = false;
    bool done = false;
    Request request{};
    int result = 0;
    Injected injected[0x11];
};

// The library's state, made on first use.
Library& lib();
// Forgets the state (reset).
void dropLibrary();

// --- the host folder (libmc_folder.cpp) ---

// Takes the card's folder (creating it) the first time; slot 1 is empty when it cannot be made.
void start();
int freeOnCard();
// Closes every descriptor, dropping unsaved changes.
void dropFiles();
// Carries out a request on the card; its result as sceMcSync gives it.
int execute(const Request& r);
// A write that completed with fewer bytes than asked (or an error) left its file incomplete: the
// descriptor is marked failed, so its close drops the changes and the file on the card stays as it was.
void settleWrite(const Request& r, int result);

// --- the request queue (libmc_queue.cpp) ---

// Queues a request; non-zero when it is refused.
int submit(Request r);
Request make(Call call);

} // namespace iop::mc::detail
