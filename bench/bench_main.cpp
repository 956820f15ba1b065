// Benchmark entry: console memory and the virtual clock as the game sets them up.
#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"

#include <benchmark/benchmark.h>

namespace {
struct Args {
    int argc;
    char** argv;
};
int run(void* p) {
    auto* a = static_cast<Args*>(p);
    benchmark::Initialize(&a->argc, a->argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    ee::fixAddressLayout(argv);
    ee::memoryInit();
    ee::clockInit(ee::ClockMode::Virtual);
    Args a{argc, argv};
    return ee::runOnSystemStack(run, &a);
}
