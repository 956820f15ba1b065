// Shared set-up of the front-end tests: a fresh engine on the virtual clock with sound, pads and an empty
// memory card of its own (a folder below the test's temporary folder), the sample disc's master pack and
// menu resource, and helpers that build a front end, run its frames and feed pad events into its queue.
#pragma once
#include "Common/FileManager.h"
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "hal/control.h"
#include "hal/hardware/Hmemcard.h"
#include "hal/hardware/ps2sound.h"
#include "platform/iop/folders.h"
#include "platform/iop/libmc_control.h"
#include "platform/iop/libpad_control.h"
#include "support/hal_fixture.h"
#include "util/viza/E_InputQ.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

class FrontendTest : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr); // menus send too much to keep
        static int n = 0;
        baseCard_ = iop::memcardFolder();
        card = std::filesystem::path(::testing::TempDir()) /
               ("fe_card_" + std::to_string(getpid()) + "_" + std::to_string(++n));
        std::filesystem::remove_all(card);
        iop::setMemcardFolder(card.string().c_str());
        said += consoleOf([] {
            soundSystemInitialized = 0; // its tables were on the emptied heap
            kvSoundSetMaxSamples(120);
            kvSoundInit();
            iop::mc::reset();
            memCardInitialized = 0;
            pCard = nullptr;
            kvMemCardInit();
            iop::pad::setInput(0, iop::pad::Input{});
        });
        // The engine's start-up emptied the heap and the font pool: what a front end keeps for the process
        // is made again.
        f_fe = fh_fe = b_fe = nullptr;
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        said += consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        ASSERT_NE(pack, nullptr);
    }
    void TearDown() override {
        said += consoleOf([&] { fe.reset(); });
        delete bluebar; // kept for the process by the front end; a test's process goes on
        bluebar = nullptr;
        if (pack) x_free(pack);
        pack = nullptr;
        kvMemCardUnmount();
        iop::setMemcardFolder(baseCard_.c_str());
        std::filesystem::remove_all(card);
        HalTest::TearDown();
    }

    // A front end on the given first screen over the disc's menu resource; its console goes to said.
    CFrontend& build(int screen) {
        said += consoleOf([&] {
            fe.reset();
            auto* menu = static_cast<unsigned char*>(x_LoadFile("frontend\\FE_game.exp"));
            fe = std::make_unique<CFrontend>(&options, screen, menu, pack);
        });
        return *fe;
    }
    // n front-end frames (fewer when the front end finishes first).
    void frames(int n) {
        said += consoleOf([&] {
            for (int i = 0; i < n && !fe->Frontend_done; ++i) fe->update();
        });
    }
    // Destroys the front end, keeping its console.
    void finish() {
        said += consoleOf([&] { fe.reset(); });
    }
    // A pad button event as the pad module queues it: gadget 427 + bit (6 Cross, 8 Select, 11 Start).
    static void press(int pad, int bit, bool down = true) {
        _input_event ev{};
        ev.DeviceType = INPUT_DEVICE_PS2PAD;
        ev.DeviceNum = static_cast<s16>(pad);
        ev.GadgetType = INPUT_GADGET_BUTTON;
        ev.GadgetID = static_cast<s16>(INPUT_PAD_BUTTON0 + bit);
        ev.Info = down ? 1 : 0;
        INPUTQ_EnQueue(&ev);
    }

    CGameOptions options;
    void* pack = nullptr;
    std::unique_ptr<CFrontend> fe;
    std::filesystem::path card;
    std::string said;

  private:
    std::string baseCard_;
};
