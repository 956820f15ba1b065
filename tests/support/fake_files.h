// A file layer in host memory behind the base runtime's hooks: named files, a capture of everything
// written, a count of every hook call, and reads that can be cut short.
#pragma once
#include "base/x_stdio.h"

#include <map>
#include <string>

struct FakeFiles {
    struct File {
        std::string name, data;
        long pos = 0;
        long shortBy = 0; // the read hook delivers this many bytes less than asked
    };
    std::map<std::string, std::string> disc;    // files that can be opened for reading
    std::map<std::string, std::string> written; // text written, by file name
    std::map<std::string, long> shortReads;     // name -> bytes a read comes up short
    std::string printed;
    int opens = 0, reads = 0, writes = 0, closes = 0, openFiles = 0;

    // Installs the hooks (after the defaults, so a later x_InitSTDIO changes nothing) and restores the
    // previous table when destroyed.
    FakeFiles();
    ~FakeFiles();
    static FakeFiles* current;

  private:
    X_STDIO_HOOKS saved_;
};
