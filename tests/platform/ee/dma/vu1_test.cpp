#include "dma_fixture.h"
#include "platform/ee/vu1_control.h"
#include "platform/ee/vif1_control.h"

#include "platform/ee/libdma.h"

namespace {

using vif1::unpackCode;
using vif1::vifCode;

struct Start {
    uint32_t pc, top, tops, itop;
};
std::vector<Start> g_starts;

// Test program: records each start; entry 0 asks MSCNT to continue at 8; at TOP it finds a GIF packet
// (unpacked there by the chain) and kicks it.
void testProgram(vu1::State& vu, uint32_t pc) {
    g_starts.push_back({pc, vu.top, vu.tops, vu.itop});
    if (pc == 0) vu.tpc = 8;
    if (pc == 3) vu1::xgkick(vu.top);
}
constexpr uint32_t kTestId = 0x7E57;

alignas(16) uint32_t chain[64][4];
alignas(16) uint32_t work[16][4];

class Vu1 : public DmaTest {
  protected:
    void SetUp() override {
        DmaTest::SetUp();
        g_starts.clear();
        vu1::registerProgram(kTestId, "testProgram", testProgram);
        sceDmaGetChan(1)->chcr.TTE = 1;
    }
    static void send(const void* tag) { ASSERT_EQ(sceDmaSend(sceDmaGetChan(1), tag), 0); }
    // One cnt tag whose data is the given VIF words (padded with NOPs to whole qwords), ending the chain.
    static void sendWords(std::vector<uint32_t> w) {
        std::memset(work, 0, sizeof work);
        while (w.size() % 4) w.push_back(0);
        putTag(work[0], dmaTag(DMA_TAG_END, uint32_t(w.size() / 4), 0));
        std::memcpy(work[1], w.data(), w.size() * 4);
        send(work[0]);
    }
};

TEST_F(Vu1, ProgramChainSetsUpTheVifAndMakesTheProgramResident) {
    const uint32_t constants[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint32_t bytes = vu1::buildProgramChain(chain, kTestId, 168, 428, constants, 20, 2);
    EXPECT_EQ(bytes, vu1::programChainBytes(2));
    send(chain);
    EXPECT_EQ(vu1::residentProgram(), kTestId);
    EXPECT_EQ(vif1::readReg(0x40), 0x0404u);      // CYCLE
    EXPECT_EQ(vif1::readReg(0x100), 0x3F800000u); // ROW = 1.0
    EXPECT_EQ(vu1::state().base, 168u);
    EXPECT_EQ(vu1::state().ofst, 428u);
    EXPECT_EQ(vu1::state().tops, 168u);
    EXPECT_EQ(vu1::state().qw(21)[3], 8u);
}

TEST_F(Vu1, TopsFlipsAtEveryStartAndMscntContinuesWhereTheProgramSaid) {
    vu1::buildProgramChain(chain, kTestId, 20, 502);
    send(chain);
    sendWords({vifCode(vif1::VIF_ITOP, 0, 5), vifCode(vif1::VIF_MSCAL, 0, 0), vifCode(vif1::VIF_MSCNT),
               vifCode(vif1::VIF_MSCALF, 0, 1), vifCode(vif1::VIF_OFFSET, 0, 502), vifCode(vif1::VIF_MSCNT)});
    ASSERT_EQ(g_starts.size(), 4u);
    const Start want[] = {{0, 20, 522, 5}, {8, 522, 20, 5}, {1, 20, 522, 5}, {1, 20, 522, 5}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_starts[i].pc, want[i].pc);
        EXPECT_EQ(g_starts[i].top, want[i].top);
        EXPECT_EQ(g_starts[i].tops, want[i].tops);
        EXPECT_EQ(g_starts[i].itop, want[i].itop);
    }
    EXPECT_EQ(vu1::state().dbf, 1u);
    EXPECT_EQ(vif1::readReg(0x00) >> 7 & 1, 1u); // STAT.DBF
}

TEST_F(Vu1, XgkickSendsThePacketAtTopToTheGsAsPath1) {
    vu1::buildProgramChain(chain, kTestId, 20, 502);
    send(chain);
    // A+D packet of two registers, unpacked TOPS-relative, then the program's kick entry
    const uint32_t packet[3][4] = {{0x8002, 0x10000000, 0xE, 0}, {0x11, 0, 0x4C, 0}, {0x22, 0, 0x4E, 0}};
    std::vector<uint32_t> w{unpackCode(0x0C, 3, 0, true)};
    for (auto& q : packet) w.insert(w.end(), q, q + 4);
    w.push_back(vifCode(vif1::VIF_MSCAL, 0, 3));
    sendWords(w);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, 1);
    EXPECT_EQ(sent[0].words, std::vector<uint32_t>(&packet[0][0], &packet[0][0] + 12));
    EXPECT_EQ(g_starts.at(0).top, 20u);
}

TEST_F(Vu1, XgkickReadsWrapAtTheEndOfDataMemory) {
    uint32_t* t = vu1::state().qw(1023);
    t[0] = 0x8001, t[1] = 0x10000000, t[2] = 0xE, t[3] = 0; // EOP, one A+D qword at address 0
    vu1::state().qw(0)[0] = 0x99;
    vu1::xgkick(1023);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words.size(), 8u);
    EXPECT_EQ(sent[0].words[4], 0x99u);
}

TEST_F(Vu1, XgkickOfAKnownLengthSendsWhatTheTagWalkSends) {
    // A one-tag packet (EOP, two A+D qwords) in place, ending at the last qword, and across the end
    for (const uint32_t at : {0u, 1021u, 1022u, 1023u}) {
        SCOPED_TRACE(at);
        for (uint32_t a = 0; a < vu1::kMemQwords; ++a)
            for (uint32_t k = 0; k < 4; ++k) vu1::state().qw(a)[k] = a * 4 + k;
        uint32_t* t = vu1::state().qw(at);
        t[0] = 0x8002, t[1] = 0x10000000, t[2] = 0xE, t[3] = 0;
        vu1::xgkick(at);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<uint32_t> walked = sent[0].words;
        EXPECT_EQ(walked.size(), 12u);
        sent.clear();
        vu1::xgkick(at, 3);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].path, 1);
        EXPECT_EQ(sent[0].words, walked);
        sent.clear();
    }
}

TEST_F(Vu1, BadUploadsAndPacketsAreReportedAndNothingRuns) {
    // MPG of real microcode: no marker, no resident program
    auto lines = messagesOf([] {
        sendWords({0, vifCode(vif1::VIF_MPG, 2, 0), 1, 2, 3, 4, vifCode(vif1::VIF_MSCAL)});
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no native program marker"), std::string::npos);
    EXPECT_EQ(vu1::residentProgram(), 0u);

    // A marker naming a program nobody registered
    vu1::buildProgramChain(chain, 0x5151, 20, 502);
    lines = messagesOf([] {
        send(chain);
        sendWords({vifCode(vif1::VIF_MSCAL)});
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no native program is registered under id 20817"), std::string::npos);

    // A packet without EOP anywhere in memory
    for (uint32_t a = 0; a < vu1::kMemQwords; ++a) vu1::state().qw(a)[0] = 0, vu1::state().qw(a)[1] = 0;
    lines = messagesOf([] { vu1::xgkick(0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no end"), std::string::npos);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(g_starts.empty());
}

} // namespace
