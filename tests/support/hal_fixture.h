// Shared set-up of the engine-layer tests: a fresh engine start (as the program's entry does it) on the
// virtual clock, and a recorder of what the GS receives.
#pragma once
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct GsPiece {
    int path;
    std::vector<uint32_t> words;
};

class HalTest : public ::testing::Test {
  public:
    static inline std::vector<GsPiece> sent;

  protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout(); // start-up talks (unregistered VU1 programs)
        kvEngineInit(0, nullptr);
        ::testing::internal::GetCapturedStdout();
        kvEngineSetMaxFPS(0); // the pacing state outlives a start-up, as on the console
        kvDisplaySetVSyncBeginCallback(nullptr);
        sent.clear();
        gs::setTransferObserver(
            [](void*, int path, const void* q, uint32_t qwc) {
                GsPiece p{path, std::vector<uint32_t>(qwc * 4)};
                std::memcpy(p.words.data(), q, qwc * 16);
                sent.push_back(std::move(p));
            },
            nullptr);
    }
    // The pieces live on the system heap (global new), which the next start-up empties: freed here, not
    // by the next test's clear().
    void TearDown() override {
        gs::setTransferObserver(nullptr, nullptr);
        std::vector<GsPiece>().swap(sent);
    }

    // Whole frames (begin, end) until n more vertical blanks have passed.
    static void runFields(u32 n) {
        const u32 end = kvDisplayVSyncCounter + n;
        while (kvDisplayVSyncCounter < end) {
            kvEngineBeginFrame();
            kvEngineEndFrame();
        }
    }
    static void pumpUntilComplete() {
        while (!kvDmaTasksAreComplete()) ee::pump();
    }
    template <class F> static std::string consoleOf(F fn) {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
};

inline u32 floatBits(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return u;
}
