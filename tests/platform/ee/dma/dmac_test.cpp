/*
 * Builds small DMA chains in a static block of quadwords, starts them on the VIF1 channel (1) or
 * the GIF channel (2), and checks what reached the GS, the channel registers and D_STAT. Each data
 * quadword is numbered by its place in the block, so the fixture's record of GS transfers turns
 * back into a list of indices that can be compared with the expected order. A transfer has
 * finished by the time sceDmaSend or the CHCR write returns, but completion handlers wait for
 * ee::pumpDue. Malformed chains must end with a single console line and leave the channel usable.
 */
#include "dma_fixture.h"

#include "platform/ee/kernel.h"
#include "platform/ee/libdma.h"

namespace {

// Tags and data share this block, one quadword per row. DMA addresses name whole quadwords, hence
// the alignment; static storage also lets the captureless build functions reach it.
alignas(16) uint32_t mem[128][4];
inline uint32_t A(int i) { return addrOf(mem[i]); }
// Data qword i carries its own index, so the GS record shows which qwords went out, in order.
constexpr uint32_t kData = 0xDA7A0000;
// Numbers by position in mem, not by call: data(10, 2) marks rows 10 and 11 as ids 10 and 11.
void data(int i, int n = 1) {
    for (int k = 0; k < n; ++k) putQ(mem[i + k], kData + i + k, 0, 0, 0);
}

// The fixture joins consecutive pieces of one path, so ids are taken per quadword (four words),
// not per record. A quadword that data() did not write gives a value far outside the block's
// indices, so stray output fails the comparison.
std::vector<uint32_t> deliveredIds(int path) {
    std::vector<uint32_t> ids;
    for (auto& r : DmaTest::sent) {
        if (r.path != path) continue;
        for (size_t w = 0; w < r.words.size(); w += 4) ids.push_back(r.words[w] - kData);
    }
    return ids;
}

} // namespace

class Dmac : public DmaTest {
  protected:
    // A zeroed quadword reads as a REFE tag with no data, so a chain that strays into unused rows
    // ends there.
    void SetUp() override {
        DmaTest::SetUp();
        std::memset(mem, 0, sizeof mem);
    }
};

// One chain: build writes it starting at row 0, tie goes into the channel's TIE bit, and expect
// lists the data rows in the order they must arrive.
struct TagCase {
    const char* name;
    void (*build)();
    bool tie;
    std::vector<uint32_t> expect;
};

TEST_F(Dmac, EveryTagKindMovesItsDataAndFindsTheNextTag) {
    const TagCase cases[] = {
        {"refe",
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_REFE, 2, A(10)));
             data(10, 2);
         },
         false,
         {10, 11}},
        {"cnt then end",
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_CNT, 1, 0));
             data(1);
             putTag(mem[2], dmaTag(DMA_TAG_END, 1, 0));
             data(3);
         },
         false,
         {1, 3}},
        {"next",
         [] {
             // NEXT sends the data behind its own tag, then takes the following tag from its
             // address, row 5. REF does the reverse: data from the address, next tag from the row
             // after it.
             putTag(mem[0], dmaTag(DMA_TAG_NEXT, 1, A(5)));
             data(1);
             putTag(mem[5], dmaTag(DMA_TAG_END, 0, 0));
         },
         false,
         {1}},
        {"ref then refe",
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_REF, 1, A(20)));
             data(20);
             putTag(mem[1], dmaTag(DMA_TAG_REFE, 1, A(21)));
             data(21);
         },
         false,
         {20, 21}},
        {"refs",
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_REFS, 2, A(30)));
             data(30, 2);
             putTag(mem[1], dmaTag(DMA_TAG_END, 0, 0));
         },
         false,
         {30, 31}},
        {"call and ret",
         [] {
             // CALL sends row 1, saves row 2 as the return address and jumps to 40. CNT sends 41
             // and goes on to 42, RET sends 43 and returns to row 2, and END sends 3.
             putTag(mem[0], dmaTag(DMA_TAG_CALL, 1, A(40)));
             data(1);
             putTag(mem[40], dmaTag(DMA_TAG_CNT, 1, 0));
             data(41);
             putTag(mem[42], dmaTag(DMA_TAG_RET, 1, 0));
             data(43);
             putTag(mem[2], dmaTag(DMA_TAG_END, 1, 0));
             data(3);
         },
         false,
         {1, 41, 43, 3}},
        {"call nested twice",
         [] {
             // With no data of their own, the two calls save rows 1 and 41. The RET at 50 sends 51
             // and returns to 41; the RET there returns to 1, whose END sends 2. This fills both
             // return slots.
             putTag(mem[0], dmaTag(DMA_TAG_CALL, 0, A(40)));
             putTag(mem[40], dmaTag(DMA_TAG_CALL, 0, A(50)));
             putTag(mem[50], dmaTag(DMA_TAG_RET, 1, 0));
             data(51);
             putTag(mem[41], dmaTag(DMA_TAG_RET, 0, 0));
             putTag(mem[1], dmaTag(DMA_TAG_END, 1, 0));
             data(2);
         },
         false,
         {51, 2}},
        {"ret with nothing pushed ends",
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_RET, 1, 0));
             data(1);
             // Must not be reached: id 3 in the result would show that the chain ran on past the
             // RET.
             putTag(mem[2], dmaTag(DMA_TAG_END, 1, 0));
             data(3);
         },
         false,
         {1}},
        {"IRQ with TIE ends",
         [] {
             // The same chain as in the next case, where only TIE differs: the tag's IRQ bit stops
             // the chain after its data only when TIE is set.
             putTag(mem[0], dmaTag(DMA_TAG_CNT, 1, 0, true));
             data(1);
             putTag(mem[2], dmaTag(DMA_TAG_END, 1, 0));
             data(3);
         },
         true,
         {1}},
        {"IRQ without TIE goes on",
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_CNT, 1, 0, true));
             data(1);
             putTag(mem[2], dmaTag(DMA_TAG_END, 1, 0));
             data(3);
         },
         false,
         {1, 3}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(mem, 0, sizeof mem);
        sent.clear();
        sceDmaChan* gif = sceDmaGetChan(2);
        // Written for every case, because the channel is not reset between them and the previous
        // case's TIE would otherwise remain.
        gif->chcr.TIE = c.tie;
        c.build();
        ASSERT_EQ(sceDmaSend(gif, mem[0]), 0);
        // The GIF channel reaches the GS by path 3; data sent by a VIF1 DIRECT code arrives on
        // path 2.
        EXPECT_EQ(deliveredIds(3), c.expect);
        EXPECT_EQ(gif->chcr.STR, 0u);
        // ASP counts the saved return addresses, so zero means that every CALL was matched by a
        // RET.
        EXPECT_EQ(gif->chcr.ASP, 0u);
        EXPECT_TRUE(ee::ioRead32(ee::reg::D_STAT) & 4);
    }
}

TEST_F(Dmac, TagTransferFeedsTheUpperWordsToVif1BeforeTheData) {
    sceDmaChan* vif = sceDmaGetChan(1);
    vif->chcr.TTE = 1;
    putTag(mem[0], dmaTag(DMA_TAG_CNT, 1, 0), vif1::vifCode(vif1::VIF_STMASK),
           0x12345678);       // STMASK + its word
    putQ(mem[1], 0, 0, 0, 0); // NOPs
    // DIRECT in the tag's VIF words, its qword the tag's data (as texture upload records send pixels)
    putTag(mem[2], dmaTag(DMA_TAG_REFE, 1, A(3)), 0, vif1::vifCode(vif1::VIF_DIRECT, 0, 1));
    data(3);
    ASSERT_EQ(sceDmaSend(vif, mem[0]), 0);
    EXPECT_EQ(ee::ioRead32(0x10003C70), 0x12345678u); // VIF1 MASK
    EXPECT_EQ(deliveredIds(2), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(ee::ioRead32(ee::reg::D_STAT) & 2);
}

TEST_F(Dmac, DStatClearsStatusAndTogglesMasksOnWrite) {
    using ee::reg::D_STAT;
    // The low half of D_STAT holds status bits, cleared by writing 1; the upper half holds masks,
    // flipped by writing 1. Channel n uses bits n and 16 + n, so channel 1 ends as 0x2, and
    // 0x20002 clears that and sets mask 1.
    putTag(mem[0], dmaTag(DMA_TAG_END, 0, 0));
    sceDmaSend(sceDmaGetChan(1), mem[0]);
    EXPECT_EQ(ee::ioRead32(D_STAT), 0x2u);
    ee::ioWrite32(D_STAT, 0x20002); // as the task queue does when the channel's mask is clear
    EXPECT_EQ(ee::ioRead32(D_STAT), 0x20000u);
    ee::ioWrite32(D_STAT, 0x40004); // clearing a clear status bit changes nothing; mask 2 toggles on
    EXPECT_EQ(ee::ioRead32(D_STAT), 0x60000u);
    // Writing the bit of a set mask clears it, leaving only mask 2.
    ee::ioWrite32(D_STAT, 0x20000);
    EXPECT_EQ(ee::ioRead32(D_STAT), 0x40000u);
}

// Every channel's registers answer at their own addresses (a written MADR reads back there and nowhere
// else); addresses between the channels, past a channel's last register or inside a word have none.
TEST_F(Dmac, EachChannelsRegistersAnswerAtItsOwnAddresses) {
    const uint32_t bases[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
    // All channels are written before any is read, with distinct nonzero values, so two channels
    // sharing a register would show.
    for (int ch = 0; ch < 10; ++ch) ee::ioWrite32(bases[ch] + 0x10, 0x100 * (ch + 1)); // MADR
    for (int ch = 0; ch < 10; ++ch) {
        EXPECT_EQ(ee::ioRead32(bases[ch] + 0x10), 0x100u * (ch + 1)) << ch;
        EXPECT_EQ(ee::dmac::channel(ch)->madr, 0x100u * (ch + 1)) << ch;
    }
    for (uint32_t a :
         {0x10007FF0u, 0x10008090u, 0x10008014u, 0x10008400u, 0x1000B490u, 0x1000D490u, 0x1000D800u})
        EXPECT_EQ(ee::ioRead32(a), 0u) << std::hex << a;
    for (int ch = 0; ch < 10; ++ch) EXPECT_EQ(ee::dmac::channel(ch)->madr, 0x100u * (ch + 1)) << ch;
}

namespace {
// Completions counted by channel number; three entries are enough for channels 1 and 2.
int g_done[3];
int onDone(int ch) {
    ++g_done[ch];
    return 1;
}
} // namespace

TEST_F(Dmac, CompletionInterruptRunsFromThePumpAndAChcrWriteStartsATransfer) {
    g_done[1] = g_done[2] = 0;
    AddDmacHandler(1, onDone, 0);
    EnableDmac(1);
    AddDmacHandler(2, onDone, -1);
    EnableDmac(2);
    putTag(mem[0], dmaTag(DMA_TAG_REFE, 1, A(1)));
    data(1);
    sceDmaSend(sceDmaGetChan(2), mem[0]);
    EXPECT_EQ(g_done[2], 0); // queued, not run inside the transfer
    ee::pumpDue();
    EXPECT_EQ(g_done[2], 1);

    putTag(mem[0], dmaTag(DMA_TAG_END, 0, 0));
    // TADR has to be in place first, since the CHCR write below runs the chain at once.
    ee::ioWrite32(ee::reg::D1_CHCR + 0x30, A(0)); // TADR
    ee::ioWrite32(ee::reg::D1_CHCR, 0x105);       // chain, from memory, STR
    EXPECT_EQ(sceDmaGetChan(1)->chcr.STR, 0u);
    ee::pumpDue();
    EXPECT_EQ(g_done[1], 1);
    // Neither the transfers nor the pump move the virtual clock.
    EXPECT_EQ(ee::cycles(), 0u);
}

// A faulty chain for channel ch; message is a part of the one console line it must produce.
struct BadCase {
    const char* name;
    int ch;
    void (*build)();
    const char* message;
};

TEST_F(Dmac, BadChainsStopWithOneMessageAndTheNextTransferWorks) {
    const BadCase cases[] = {
        {"tag naming itself", 2, [] { putTag(mem[0], dmaTag(DMA_TAG_NEXT, 0, A(0))); }, "names itself"},
        {"two-tag loop", 2,
         [] {
             // Neither tag names itself, so only the limit on the number of tags can end this
             // loop.
             putTag(mem[0], dmaTag(DMA_TAG_NEXT, 0, A(1)));
             putTag(mem[1], dmaTag(DMA_TAG_NEXT, 0, A(0)));
         },
         "65536 tags"},
        {"call three deep", 2,
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_CALL, 0, A(10)));
             putTag(mem[10], dmaTag(DMA_TAG_CALL, 0, A(20)));
             // The first two calls use up both return slots, so this third one is refused.
             putTag(mem[20], dmaTag(DMA_TAG_CALL, 0, A(30)));
         },
         "deeper than two"},
        {"data at an unmapped address", 2, [] { putTag(mem[0], dmaTag(DMA_TAG_REFE, 1, 0x100)); },
         "outside console memory"},
        {"next tag above console memory", 2, [] { putTag(mem[0], dmaTag(DMA_TAG_NEXT, 0, 0x0FFFFFF0)); },
         "outside console memory"},
        {"unknown VIF code", 1,
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_CNT, 1, 0), 0x08000000, 0);
             putTag(mem[2], dmaTag(DMA_TAG_END, 0, 0));
         },
         "unknown VIF code 0x08000000"},
        {"UNPACK longer than the transfer", 1,
         [] {
             putTag(mem[0], dmaTag(DMA_TAG_CNT, 0, 0), 0, vif1::vifCode(vif1::VIF_STCYCL, 0, 0x0404));
             // The UNPACK asks for four quadwords but the END tag brings only one, so the chain
             // ends with the code still waiting for data.
             putTag(mem[1], dmaTag(DMA_TAG_END, 1, 0), 0, vif1::unpackCode(0x0C, 4, 0));
         },
         "ended inside"},
    };
    AddDmacHandler(1, onDone, 0);
    EnableDmac(1);
    AddDmacHandler(2, onDone, 0);
    EnableDmac(2);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(mem, 0, sizeof mem);
        g_done[c.ch] = 0;
        sceDmaChan* chan = sceDmaGetChan(c.ch);
        // Channel 1 needs TTE because its cases put VIF codes in the tag's upper words; the GIF
        // channel must not send those words.
        chan->chcr.TTE = c.ch == 1;
        c.build();
        auto lines = messagesOf([&] { sceDmaSend(chan, mem[0]); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_EQ(chan->chcr.STR, 0u);
        ee::pumpDue();
        EXPECT_EQ(g_done[c.ch], 1); // the task queue still hears the end of the transfer

        std::memset(mem, 0, sizeof mem);
        sent.clear();
        // One good chain serves both channels: on channel 1 the DIRECT code carries row 1 to the
        // GS, on channel 2 the tag's upper half is not sent. After the unfinished UNPACK it also
        // shows that VIF1 no longer takes new words as that code's data.
        putTag(mem[0], dmaTag(DMA_TAG_END, 1, 0), 0, vif1::vifCode(vif1::VIF_DIRECT, 0, 1));
        data(1);
        EXPECT_TRUE(messagesOf([&] { sceDmaSend(chan, mem[0]); }).empty());
        EXPECT_EQ(deliveredIds(c.ch == 1 ? 2 : 3), (std::vector<uint32_t>{1}));
    }
}
