// Shared set-up of the menu library's tests: a fresh engine, the resource module started with preload (as
// the front end starts it), and resources made by the disc builder's menu generator.
#pragma once
#include "base/x_memory.h"
#include "menu_resource.h"
#include "support/hal_fixture.h"
#include "util/viza/SM_Imprt.h"

#include <cstring>
#include <string>
#include <thread>

inline const char* kTestFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The generator signals a refusal by an exception; it runs on a host thread of its own, because the tests
// run on the system's stack, where the address sanitizer cannot follow an unwinding exception.
struct BuiltMenu {
    mkdisc::MenuResource res;
    std::string error; // empty when built
};
inline BuiltMenu tryMenu(const std::string& text, const std::string& name = "test") {
    BuiltMenu out;
    std::thread t([&] {
        try {
            out.res = mkdisc::buildMenuResource(text, name, kTestFace);
        } catch (const mkdisc::MenuError& e) { out.error = e.what(); }
    });
    t.join();
    return out;
}
inline mkdisc::MenuResource makeMenu(const std::string& text) {
    BuiltMenu b = tryMenu(text);
    EXPECT_EQ(b.error, "");
    return std::move(b.res);
}

// A heap block of exactly the image's size, as x_LoadFile hands it over.
inline void* toHeap(const mkdisc::Bytes& b) {
    void* p = x_fn_malloc(static_cast<s32>(b.size()), "", 0);
    std::memcpy(p, b.data(), b.size());
    return p;
}

class MenuTest : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        SM_InitResourceModule();
        SM_PrepSetResourcePreload(-1);
    }
    void TearDown() override {
        if (Resource.Init) SM_KillResource();
        HalTest::TearDown();
    }
    // Imports the image (a heap copy); 1 on success. The console output is kept in log.
    s32 import(const mkdisc::Bytes& b, _progressBar* bar = nullptr) {
        void* p = toHeap(b);
        s32 ok = 0;
        log = consoleOf([&] { ok = SM_InitResourcePtr(p, 0, bar); });
        if (!ok) x_free(p);
        return ok;
    }
    // The node that the generator placed at file offset fileOffset, in its screen's block in memory.
    static _smdlhdr* nodeAt(const mkdisc::MenuResource& m, int screen, int id) {
        const u32 off = m.nodeAt.at({screen, id});
        const _sm_screen_element& s = Resource.Screen[screen];
        const u32 inBlock = off - u32(Resource.Header.ScreenData) - u32(s.Offset);
        return reinterpret_cast<_smdlhdr*>(static_cast<u8*>(host_ptr(s.pScreen)) + inBlock);
    }
    std::string log;
};
