// The sound driver stand-in's answers to addresses its callers hand it: IOP ranges past the 2 MiB, sound
// memory past its end and main-memory words outside console memory are refused with a console line and
// touch nothing.
#include "platform/ee/ee_memory.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/iopheap_control.h"
#include "platform/iop/sdremote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SoundDriverGuards, RangesOutsideTheirMemoriesAreRefused) {
    const uint8_t bytes[64] = {1, 2, 3};
    const uint32_t top = iop::kIopMemSize;
    const struct {
        const void* src;
        uint32_t iop, size;
        int result;
    } copies[] = {{bytes, 0x1000, 64, 0}, {bytes, top - 64, 64, 0},         {bytes, top - 32, 64, -1},
                  {bytes, top, 1, -1},    {bytes, 0x1000, 0xFFFFFFF0u, -1}, {nullptr, 0x1000, 16, -1}};
    for (const auto& c : copies) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(sceSdTransToIOP(c.src, c.iop, c.size, 1), c.result) << std::hex << c.iop << " + " << c.size;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("refused") != std::string::npos, c.result != 0) << said;
    }

    ASSERT_EQ(sceSdRemote(1, 0x8000, 0), 0);
    const struct {
        uint32_t iop, spu, size;
        int result;
        const char* says;
    } transfers[] = {{0x1000, 0x6000, 64, 0, ""},
                     {top - 32, 0x6000, 64, -1, "outside IOP memory"},
                     {0x1000, 0x200000 - 32, 64, -1, "past sound memory"},
                     {0x1000, 0xFFFFFFF0u, 64, -1, "past sound memory"}};
    for (const auto& t : transfers) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(sceSdRemote(1, 0x80D0, 0, 0, t.iop, t.spu, t.size), t.result) << std::hex << t.spu;
        const std::string said = testing::internal::GetCapturedStderr();
        if (*t.says) { EXPECT_NE(said.find(t.says), std::string::npos) << said; }
    }

    const struct { uint32_t iop, count; } batches[] = {{top - 8, 2}, {top, 1}, {0x1000, 0x20000000u}};
    for (const auto& b : batches) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(sceSdRemote(1, 0x80B0, b.iop, 0, b.count), -1) << std::hex << b.iop << " x " << b.count;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("outside IOP memory"), std::string::npos);
    }
}

// Record 6 writes 1 to a main-memory word: an address outside console memory, zero or not a word's is
// skipped with a line, and the batch goes on.
TEST(SoundDriverGuards, ABatchWordOutsideConsoleMemoryIsSkipped) {
    ASSERT_EQ(sceSdRemote(1, 0x8000, 0), 0);
    for (const uint32_t at : {ee::kConsoleLimit, ee::kConsoleLimit + 0x100u, 0u, 0x1002u}) {
        const uint32_t record[2] = {6u | (0xFFFFu << 16), at};
        void* block = sceSifAllocIopHeap(16);
        ASSERT_NE(block, nullptr);
        const uint32_t iop = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
        ASSERT_EQ(sceSdTransToIOP(record, iop, 8, 1), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(sceSdRemote(1, 0x80B0, iop, 0, 1), 0) << std::hex << at;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not known; skipped"), std::string::npos)
            << std::hex << at;
        sceSifFreeIopHeap(block);
    }
}

} // namespace
