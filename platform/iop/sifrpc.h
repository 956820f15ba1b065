// SIF remote procedure calls from the main processor to servers on the I/O processor.
//
// A call copies its argument block when it is made; the server runs as a pump event a short, fixed
// time later (kRpcLatencyCycles), its reply is copied into the caller's receive buffer, the client
// record stops being busy and the completion function (if any) runs. A waiting call pumps until then.
// Binding is immediate: a server number that the IOP side knows binds at once; others stay unbound
// (server 0) so that the caller's retry loop goes on.
#pragma once
#include <cstdint>

// The client record (40 bytes, in the caller's memory). Fields are ours; callers read only `server`
// (non-zero once bound).
struct sceSifClientData {
    uint32_t server;       // non-zero when bound: the server number's table slot + 1
    uint32_t serverNumber; // the number asked for at bind time
    uint32_t busy;         // 1 while a call is in flight
    uint32_t callId;       // id of the call in flight (host-side record)
    uint32_t lastFunction; // function number of the latest call
    uint32_t reserved[5];
};
static_assert(sizeof(sceSifClientData) == 40, "client record is 40 bytes");

enum : unsigned int { SIF_RPCM_NOWAIT = 0x01 };

using sceSifEndFunc = void (*)(void* param);

// mode: 0. Returns 0 (bound or not: check cd->server), -1 for a null record.
int sceSifBindRpc(sceSifClientData* cd, unsigned int serverNumber, int mode);
// send/recv are main-memory buffers (either may be null with size 0). A call on a client that is still
// busy first waits for the previous call. Returns 0, or -1 when the client is not bound.
int sceSifCallRpc(sceSifClientData* cd, int function, unsigned int mode, const void* send, int sendSize,
                  void* recv, int recvSize, sceSifEndFunc endFunc, void* endParam);
// 1 while the client's last call is in flight, else 0. Pumps once when busy, so polling loops progress.
int sceSifCheckStatRpc(sceSifClientData* cd);
