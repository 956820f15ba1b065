// The memory-card library on its host folder, called as the console library: a save whose write does not
// complete keeps the file that was there before.
#include "platform/ee/ee_pump.h"
#include "platform/iop/folders.h"
#include "platform/iop/libmc.h"
#include "platform/iop/libmc_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string hostFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int sync() {
    int cmd = 0, result = 0;
    EXPECT_EQ(sceMcSync(0, &cmd, &result), 1);
    return result;
}

class Libmc : public ::testing::Test {
  protected:
    void SetUp() override {
        static int n = 0;
        base_ = iop::memcardFolder();
        card_ = fs::path(base_) / ("libmc" + std::to_string(++n));
        fs::remove_all(card_);
        iop::setMemcardFolder(card_.string().c_str());
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        iop::mc::reset();
        ASSERT_EQ(sceMcInit(), 0);
    }
    void TearDown() override {
        iop::mc::reset();
        iop::setMemcardFolder(base_.c_str());
        fs::remove_all(card_);
    }
    // Opens name with flags, writes text, closes: the close's result (the open must succeed).
    int save(const char* name, int flags, const std::string& text) {
        EXPECT_EQ(sceMcOpen(0, 0, name, flags), 0);
        const int fd = sync();
        EXPECT_GE(fd, 0);
        EXPECT_EQ(sceMcWrite(fd, text.data(), static_cast<int>(text.size())), 0);
        sync();
        EXPECT_EQ(sceMcClose(fd), 0);
        return sync();
    }
    std::string base_;
    fs::path card_;
};

// A write that comes back with fewer bytes than asked, or with an error, leaves the descriptor's file
// incomplete: its close fails and the file saved before stays whole, whether the file was opened empty
// (create) or in place.
TEST_F(Libmc, CloseAfterAWriteThatDidNotCompleteKeepsTheEarlierFile) {
    const std::string first(5772, 'a'), second(5772, 'b');
    ASSERT_EQ(save("/career.dat", SCE_WRONLY | SCE_CREAT, first), 0);
    const int results[] = {0, 1, 5771, -3, -5};
    const int openFlags[] = {SCE_WRONLY | SCE_CREAT, SCE_WRONLY};
    for (int flags : openFlags) {
        for (int result : results) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " result " << result);
            iop::mc::injectResult(iop::mc::kWrite, result);
            EXPECT_EQ(save("/career.dat", flags, second), -4);
            EXPECT_EQ(hostFile(card_ / "career.dat"), first);
            EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()),
                      1); // no temporary
        }
    }
    // The next save on a fresh descriptor is whole again.
    EXPECT_EQ(save("/career.dat", SCE_WRONLY | SCE_CREAT, second), 0);
    EXPECT_EQ(hostFile(card_ / "career.dat"), second);
}

// A save made of several writes, cut short at its second: the first write's bytes are not kept either.
TEST_F(Libmc, SaveCutAtItsSecondWriteKeepsTheEarlierFile) {
    const std::string first(300, 'a'), second(300, 'b');
    ASSERT_EQ(save("/career.dat", SCE_WRONLY | SCE_CREAT, first), 0);
    iop::mc::injectResult(iop::mc::kWrite, 99, 1);
    ASSERT_EQ(sceMcOpen(0, 0, "/career.dat", SCE_WRONLY | SCE_CREAT), 0);
    const int fd = sync();
    ASSERT_GE(fd, 0);
    for (int part = 0; part < 2; ++part) {
        ASSERT_EQ(sceMcWrite(fd, second.data() + 150 * part, 150), 0);
        EXPECT_EQ(sync(), part == 0 ? 150 : 99);
    }
    ASSERT_EQ(sceMcClose(fd), 0);
    EXPECT_EQ(sync(), -4);
    EXPECT_EQ(hostFile(card_ / "career.dat"), first);
}

// A short write to a new file leaves no file at all.
TEST_F(Libmc, ShortWriteOfANewFileMakesNoFile) {
    iop::mc::injectResult(iop::mc::kWrite, 10);
    EXPECT_EQ(save("/options.dat", SCE_WRONLY | SCE_CREAT, std::string(168, 'o')), -4);
    EXPECT_FALSE(fs::exists(card_ / "options.dat"));
}

} // namespace
