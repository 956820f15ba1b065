/*
 * Carries remote calls out in-process. Binding turns a server number into a table slot; a call
 * packs its arguments into a heap record and schedules complete on the pump, which runs the
 * server's function, copies the reply out and frees the record. The client's busy flag joins the
 * two halves: the call sets it, completion clears it, and waiting loops must pump or it would
 * never drop.
 */
#include "platform/iop/sifrpc.h"
#include "platform/iop/sifrpc_control.h"

#include "platform/ee/ee_pump.h"
#include "platform/common/host_alloc.h"
#include "platform/iop/sdremote.h"
#include "platform/iop/sdremote_control.h"
#include "platform/iop/stream_server.h"

#include <cstdio>
#include <cstring>

namespace iop {
namespace {

struct Server {
    uint32_t number;
    RpcServerFn fn;
    void* ctx;
};

// Arguments are copied in, but cd and recv are the caller's own pointers, so both must stay valid
// until complete has run, even for a non-waiting call.
struct Call {
    uint32_t id;
    sceSifClientData* cd;
    uint32_t slot;
    int function;
    host::vector<uint8_t> send;
    host::vector<uint8_t> reply;
    void* recv;
    sceSifEndFunc endFunc;
    void* endParam;
};

struct Rpc {
    // Entries are replaced in place and not removed, so a slot held by a bound client stays valid.
    host::vector<Server> servers;
    host::vector<Call*> calls;
    uint32_t nextId = 1;
};

Rpc& rpc() {
    static Rpc* r = host::make<Rpc>();
    return *r;
}

int findServer(uint32_t number) {
    auto& s = rpc().servers;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].number == number) return static_cast<int>(i);
    return -1;
}

// The resident modules start when first bound to.
void startResident(uint32_t number) {
    if (findServer(number) >= 0) return;
    if (number == kSoundDriverServer)
        soundDriverStart();
    else if (number == kStreamServer)
        streamServerStart();
}

void complete(void* p) {
    Call* c = static_cast<Call*>(p);
    auto& r = rpc();
    if (c->slot < r.servers.size()) {
        const Server& s = r.servers[c->slot];
        s.fn(s.ctx, c->function, c->send.data(), static_cast<uint32_t>(c->send.size()), c->reply.data(),
             static_cast<uint32_t>(c->reply.size()));
    }
    if (c->recv && !c->reply.empty()) std::memcpy(c->recv, c->reply.data(), c->reply.size());
    // Binding again clears busy even with a call in flight. If call 5 is pending and call 6
    // follows such a bind, callId is 6, so finishing 5 leaves busy set for 6.
    if (c->cd->callId == c->id) c->cd->busy = 0;
    for (size_t i = 0; i < r.calls.size(); ++i)
        if (r.calls[i] == c) {
            r.calls.erase(r.calls.begin() + i);
            break;
        }
    // Saved before the record is destroyed. The callback runs last, with busy normally clear, so
    // it can call on the same client again.
    sceSifEndFunc fn = c->endFunc;
    void* param = c->endParam;
    host::destroy(c);
    if (fn) fn(param);
}

} // namespace

void registerRpcServer(uint32_t number, RpcServerFn fn, void* ctx) {
    int i = findServer(number);
    if (i >= 0)
        rpc().servers[i] = Server{number, fn, ctx};
    else
        rpc().servers.push_back(Server{number, fn, ctx});
}

} // namespace iop

int sceSifBindRpc(sceSifClientData* cd, unsigned int serverNumber, int) {
    if (!cd) return -1;
    iop::startResident(serverNumber);
    int slot = iop::findServer(serverNumber);
    cd->serverNumber = serverNumber;
    // Stored one up because 0 means unbound: slot 0 becomes 1, and the call subtracts it again.
    cd->server = slot >= 0 ? static_cast<uint32_t>(slot) + 1 : 0;
    cd->busy = 0;
    return 0;
}

int sceSifCallRpc(sceSifClientData* cd, int function, unsigned int mode, const void* send, int sendSize,
                  void* recv, int recvSize, sceSifEndFunc endFunc, void* endParam) {
    if (!cd || cd->server == 0) {
        std::fprintf(stderr, "sif: call of function %d on an unbound client\n", function);
        return -1;
    }
    while (cd->busy) ee::pump();
    auto& r = iop::rpc();
    iop::Call* c = host::make<iop::Call>();
    c->id = r.nextId++;
    c->cd = cd;
    c->slot = cd->server - 1;
    c->function = function;
    if (send && sendSize > 0) {
        const uint8_t* b = static_cast<const uint8_t*>(send);
        c->send.assign(b, b + sendSize);
    }
    // Null recv or a size of zero or less gives an empty reply, and complete then skips the copy.
    c->reply.assign(recv && recvSize > 0 ? recvSize : 0, 0);
    c->recv = recv;
    c->endFunc = endFunc;
    c->endParam = endParam;
    r.calls.push_back(c);
    cd->busy = 1;
    cd->callId = c->id;
    cd->lastFunction = static_cast<uint32_t>(function);
    ee::scheduleIn(iop::kRpcLatencyCycles, iop::complete, c);
    if (!(mode & SIF_RPCM_NOWAIT))
        while (cd->busy) ee::pump();
    return 0;
}

int sceSifCheckStatRpc(sceSifClientData* cd) {
    if (!cd || !cd->busy) return 0;
    ee::pump();
    return cd->busy ? 1 : 0;
}
