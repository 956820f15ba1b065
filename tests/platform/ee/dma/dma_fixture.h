// Shared set-up of the DMA/VIF1/VU1 tests: clean controller, pump and VU1, and a recorder of every
// transfer the GS receives.
#pragma once
#include "platform/ee/dmac_control.h"
#include "platform/ee/ee_pump.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vif1_control.h"
#include "platform/ee/vu1.h"
#include "platform/ee/vu1_control.h"
#include "platform/gs/gs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct GsRecord {
    int path;
    std::vector<uint32_t> words;
};

class DmaTest : public ::testing::Test {
  public:
    static inline std::vector<GsRecord> sent;

  protected:
    void SetUp() override {
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        ee::dmac::reset(true);
        vif1::reset();
        vu1::reset();
        sent.clear();
        gs::setTransferObserver(
            [](void*, int path, const void* q, uint32_t qwc) {
                GsRecord r{path, std::vector<uint32_t>(qwc * 4)};
                std::memcpy(r.words.data(), q, qwc * 16);
                // Consecutive pieces of one path are one stream.
                if (!sent.empty() && sent.back().path == path) {
                    sent.back().words.insert(sent.back().words.end(), r.words.begin(), r.words.end());
                } else {
                    sent.push_back(std::move(r));
                }
            },
            nullptr);
    }
    void TearDown() override { gs::setTransferObserver(nullptr, nullptr); }

    // Console output of fn, as lines.
    template <class F> static std::vector<std::string> messagesOf(F fn) {
        ::testing::internal::CaptureStdout();
        fn();
        std::string out = ::testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < out.size()) {
            size_t nl = out.find('\n', at);
            if (nl == std::string::npos) nl = out.size();
            lines.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return lines;
    }
};

// A qword in console memory written as four words / as a tag.
inline void putQ(uint32_t* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    q[0] = a, q[1] = b, q[2] = c, q[3] = d;
}
inline void putTag(uint32_t* q, uint64_t tag, uint32_t vif0 = 0, uint32_t vif1 = 0) {
    q[0] = static_cast<uint32_t>(tag);
    q[1] = static_cast<uint32_t>(tag >> 32);
    q[2] = vif0;
    q[3] = vif1;
}
inline uint32_t addrOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
