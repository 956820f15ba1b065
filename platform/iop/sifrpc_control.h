// The IOP side of the RPC stand-in: servers register here under their numbers; the system calls only
// the SIF calls of sifrpc.h.
#pragma once
#include "platform/iop/sifrpc.h"

#include <cstdint>

namespace iop {

constexpr uint64_t kRpcLatencyCycles = 29491; // 100 microseconds of main-processor time

// A server handles one call: the argument block as sent, and a reply buffer of the caller's receive
// size (zeroed). Runs on the main thread, from the pump.
using RpcServerFn = void (*)(void* ctx, int function, const uint8_t* data, uint32_t size, uint8_t* reply,
                             uint32_t replySize);
void registerRpcServer(uint32_t serverNumber, RpcServerFn fn, void* ctx);

// Server numbers of the resident modules.
constexpr uint32_t kSoundDriverServer = 0x80000701; // the sound driver (sdrdrv)
constexpr uint32_t kStreamServer = 2;               // the ".STM" stream server

} // namespace iop
