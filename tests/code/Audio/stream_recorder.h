// A recording stream server on number 2: every call's function and argument block, and the names of the
// last playlist as the server reads them from IOP memory.
#pragma once
#include "base/x_types.h"
#include "platform/iop/iopheap_control.h"
#include "platform/iop/sifrpc_control.h"
#include "platform/iop/stream_server.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest {

struct StreamCall {
    int function;
    std::vector<u8> data;
    u32 word(int i) const {
        u32 v = 0;
        std::memcpy(&v, data.data() + 4 * i, 4);
        return v;
    }
    f32 real(int i) const {
        f32 v = 0;
        std::memcpy(&v, data.data() + 4 * i, 4);
        return v;
    }
};
inline std::vector<StreamCall> streamCalls;
inline std::vector<std::string> streamPlaylist;

inline void recordStreamCall(void*, int function, const uint8_t* data, uint32_t size, uint8_t*, uint32_t) {
    streamCalls.push_back({function, std::vector<u8>(data, data + size)});
    if (function == 7) { // set playlist: nEntries, then the IOP block of 64-byte names
        streamPlaylist.clear();
        const u32 n = streamCalls.back().word(0);
        const char* table = reinterpret_cast<const char*>(iop::iopPtr(streamCalls.back().word(1), 64 * n));
        for (u32 i = 0; i < n; ++i) streamPlaylist.emplace_back(table + 64 * i, strnlen(table + 64 * i, 64));
    }
}

// Installs the recorder with empty logs; puts the real server back for the program's later users.
struct StreamRecorder {
    StreamRecorder() {
        streamCalls.clear();
        streamPlaylist.clear();
        iop::registerRpcServer(iop::kStreamServer, recordStreamCall, nullptr);
    }
    ~StreamRecorder() { iop::streamServerStart(); }
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;
};

} // namespace audiotest
