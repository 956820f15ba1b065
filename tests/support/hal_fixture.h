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
#include "platform/gs/gs_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
    static constexpr int kFrameW = 640, kFrameH = 448;
    using FrameImage = std::vector<uint32_t>;

    // One frame drawn by draw() in the default view (640 x 448, r in the low byte); returns the frame once
    // its packets have run.
    static FrameImage drawFrame(const std::function<void()>& draw) {
        kvEngineBeginFrame();
        kvDisplayActivateView(&defaultEngineView);
        draw();
        kvEngineEndFrame();
        kvEngineBeginFrame(); // the packets of the frame before go out now
        pumpUntilComplete();
        FrameImage img(kFrameW * kFrameH);
        const gs::Layout& l = *gs::layoutOf(gs::PSMCT32);
        for (int y = 0; y < kFrameH; ++y)
            for (int x = 0; x < kFrameW; ++x)
                img[y * kFrameW + x] = gs::readPixel(gs::localMemory(), gs::PSMCT32,
                                                     gs::pixelAddress(l, kvFrameFBP * 32, kvFrameFBW,
                                                                      uint32_t(x), uint32_t(y))) &
                                       0xFFFFFF;
        kvEngineEndFrame();
        return img;
    }

    template <class F> static std::string consoleOf(F body) {
        ::testing::internal::CaptureStdout();
        body();
        return ::testing::internal::GetCapturedStdout();
    }
};

inline u32 floatBits(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return u;
}
