// Placeholder until the graphics synthesizer lands.
#include "platform/gs/gs.h"

namespace gs {
namespace {
TransferObserver g_obs = nullptr;
void* g_obsCtx = nullptr;
} // namespace
void reset() {}
void gifTransfer(int path, const void* q, uint32_t n) {
    if (g_obs) g_obs(g_obsCtx, path, q, n);
}
void writePrivileged(uint32_t, uint64_t) {}
uint64_t readPrivileged(uint32_t) { return 0; }
bool readDisplay(host::vector<uint32_t>&, int& w, int& h) {
    w = h = 0;
    return false;
}
uint8_t* localMemory() { return nullptr; }
void setTransferObserver(TransferObserver fn, void* ctx) {
    g_obs = fn;
    g_obsCtx = ctx;
}
} // namespace gs
