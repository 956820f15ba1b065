// Determinism across processes: the test binary runs itself again with one test selected and an
// environment variable set, and reads the "HASH <hex>" line that test prints.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The hash printed by test `filter` of this same binary run with `env`=1; false when none was printed.
inline bool hashFromChildProcess(const char* filter, const char* env, uint64_t& hash) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = 0;
    setenv(env, "1", 1);
    const std::string cmd = std::string("'") + exe + "' --gtest_filter=" + filter + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    unsetenv(env);
    if (!f) return false;
    char line[256];
    unsigned long long child = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "HASH %llx", &child) == 1) found = true;
    pclose(f);
    hash = child;
    return found;
}
