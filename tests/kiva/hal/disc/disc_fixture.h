// A small disc folder in a temporary directory, made fresh for each test and booted through the disc layer.
//
//   <tmp>/outside.bin                 a file next to the disc, never reachable from it
//   <tmp>/disc/A/B.BIN                300 bytes
//   <tmp>/disc/COMMON/BIG.BIN         100000 bytes
//   <tmp>/disc/FRONTEND/FE_game.exp   5000 bytes
//   <tmp>/disc/SYSTEM/IOPRP22.IMG, SIO2MAN.IRX
//   <tmp>/disc/LINKIN.BIN  -> COMMON/BIG.BIN    (a link that stays inside)
//   <tmp>/disc/LINKOUT.BIN -> ../outside.bin    (a link that leaves)
//   <tmp>/disc/DIROUT      -> ..                (a linked folder)
#pragma once
#include "hal/hardware/ps2cd.h"
#include "platform/iop/folders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace disctest {

namespace fs = std::filesystem;

// Bytes that differ from sector to sector and file to file, so a misplaced copy shows.
inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

inline void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DiscFolder : public ::testing::Test {
  protected:
    fs::path tmp, root;
    std::string savedDisc;
    std::vector<uint8_t> small = pattern(300, 1), big = pattern(100000, 2), fe = pattern(5000, 3);

    void SetUp() override {
        char tmpl[] = "/tmp/kvdisc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        root = tmp / "disc";
        writeFile(tmp / "outside.bin", pattern(4000, 9));
        writeFile(root / "A/B.BIN", small);
        writeFile(root / "COMMON/BIG.BIN", big);
        writeFile(root / "FRONTEND/FE_game.exp", fe);
        writeFile(root / "SYSTEM/IOPRP22.IMG", pattern(64, 4));
        writeFile(root / "SYSTEM/SIO2MAN.IRX", pattern(64, 5));
        fs::create_symlink("COMMON/BIG.BIN", root / "LINKIN.BIN");
        fs::create_symlink("../outside.bin", root / "LINKOUT.BIN");
        fs::create_directory_symlink("..", root / "DIROUT");
        savedDisc = iop::discFolder();
        iop::setDiscFolder(root.string().c_str());
        boot();
    }
    void TearDown() override {
        iop::setDiscFolder(savedDisc.c_str());
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    // The boot sequence's share of the disc layer; re-reads the folder.
    static void boot() {
        PS2CD_Boot();
        PS2CD_Init();
    }
    static PS2CD_FILE* open(const char* name) {
        return PS2CD_Open(const_cast<char*>(name), const_cast<char*>("rb"));
    }
};

} // namespace disctest
