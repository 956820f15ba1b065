// The audio memory manager and audio buffers: fetch padding figures, the bounded batch, copies that stay
// inside their destination, and the sound-memory bump allocation.
#include "Audio/AudioBuffer.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundStorage.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "audio_fixture.h"
#include "support/print_capture.h"

namespace {

using namespace audiotest;

class AudioMemory : public AudioTest {
  protected:
    // A stored sound whose bytes live where `location` says, at a 16-byte aligned block.
    s32 storedSound(u32 location, s32 bytes = 256) {
        // Byte i of the sound holds i modulo 256, so a copied byte tells which source offset it
        // came from.
        auto* s = new CSoundStorage;
        s->pSound = x_fn_malloc(bytes, "", 0);
        for (s32 i = 0; i < bytes; ++i) static_cast<u8*>(s->pSound)[i] = static_cast<u8>(i);
        s->soundFlags = 7 | location;
        owned.push_back(s->pSound);
        return CResourceStorage<CSoundStorage>::instance.add(s);
    }
    void TearDown() override {
        AudioTest::TearDown();
        // The blocks are freed only after the base teardown, so nothing it does can meet a sound
        // whose bytes are already gone.
        for (void* p : owned) x_free(p);
    }
    static void buffer(CAudioBuffer& b, s32 len) {
        b.len = len;
        b.nStreams = 1;
        b.data[0] = x_fn_malloc(len, "", 0);
        // The fill makes untouched bytes recognisable. The copies below take source bytes 4 to 115
        // at the furthest, so none of them can itself be 0xEE.
        x_memset(b.data[0], 0xEE, len);
    }
    std::vector<void*> owned;
};

TEST_F(AudioMemory, FetchPaddingFigures) {
    CPS2AudioMemoryManager amm;
    const s32 id = storedSound(CPS2AudioMemoryManager::LOC_SPU);
    CAudioBuffer dest;
    buffer(dest, 128);
    unsigned int front = 0, back = 0;
    // The start 6 is rounded down to 4, which gives 2 bytes in front. 2 + 100 = 102 is then
    // rounded up to 112, which leaves 10 at the back.
    amm.getPadLengths(id, dest, 6, 100, front, back);
    EXPECT_EQ(front, 2u);
    EXPECT_EQ(back, 10u);
    amm.fetchIntoBuffer(id, dest, 6, 100);
    // Fetching only queues a request. processRequests turns the queue into the batch, and
    // cleanupRequests empties it, so the three calls have to come in this order.
    ASSERT_EQ(amm.requests.size(), 1u);
    EXPECT_EQ(amm.requests[0].location, 0x30u);
    amm.processRequests();
    ASSERT_EQ(amm.batchCount, 1);
    const _ammSpuRequest& r = amm.spu_rpcData[0];
    EXPECT_EQ(r.size, 112u);
    EXPECT_EQ(r.loc, 0u);
    // The transfer starts at the rounded position 4, not at 6, so the wanted bytes begin 2 bytes
    // into the destination.
    EXPECT_EQ(r.spu_addr, ee_addr(CSoundFactory::getSoundById(id)->pSound) + 4);
    EXPECT_EQ(r.other_addr, ee_addr(dest.data[0]));
    amm.cleanupRequests();
    EXPECT_TRUE(amm.requests.empty());
}

TEST_F(AudioMemory, CopiesStayInsideTheDestination) {
    CPS2AudioMemoryManager amm;
    const s32 main = storedSound(CPS2AudioMemoryManager::LOC_MAIN);
    struct Case {
        s32 destLen, pos, len;
        // The padded size is cut to the destination. Position 6 with length 100 pads to 112, which
        // fits in 128 but is cut to 100 in the second row; length 200 is cut to 48 in the third.
        u32 copied;
    } cases[] = {{128, 6, 100, 112}, {100, 6, 100, 100}, {48, 0, 200, 48}};
    for (const Case& c : cases) {
        CAudioBuffer big;
        buffer(big, c.destLen + 32); // the alias below ends 32 bytes before the block does
        CAudioBufferAlias dest(big, 0, c.destLen);
        amm.fetchIntoBuffer(main, dest, static_cast<u32>(c.pos), static_cast<u32>(c.len));
        amm.processRequests();
        amm.cleanupRequests();
        const u8* b = static_cast<const u8*>(big.data[0]);
        const u32 from = static_cast<u32>(c.pos) & ~3u;
        for (u32 i = 0; i < c.copied; ++i)
            ASSERT_EQ(b[i], static_cast<u8>(from + i)) << c.destLen << " at " << i;
        // These 32 bytes belong to the underlying block but lie beyond the alias, so an overrun
        // shows up here instead of damaging the heap.
        for (s32 i = c.destLen; i < c.destLen + 32; ++i)
            ASSERT_EQ(b[i], 0xEE) << c.destLen << " past end at " << i;
    }
}

TEST_F(AudioMemory, BatchHoldsFortyAndAnEmptyQueueDoesNothing) {
    CPS2AudioMemoryManager amm;
    amm.processRequests();
    EXPECT_EQ(amm.batchCount, 0);
    const s32 id = storedSound(CPS2AudioMemoryManager::LOC_IOP);
    CAudioBuffer dest;
    buffer(dest, 64);
    // Five more than the batch takes, so entry 39 is the last one filled and the overflow has to
    // be reported.
    for (int i = 0; i < 45; ++i) amm.fetchIntoBuffer(id, dest, 0, 32);
    PrintCapture cap;
    amm.processRequests();
    EXPECT_EQ(amm.batchCount, 40);
    EXPECT_EQ(amm.spu_rpcData[39].loc, 1u);
    EXPECT_NE(cap.text.find("more than 40"), std::string::npos);
    amm.fetchIntoBuffer(99, dest, 0, 32); // no such sound
    EXPECT_NE(cap.text.find("not loaded"), std::string::npos);
}

TEST_F(AudioMemory, SoundMemoryIsABumpFromItsStart) {
    CPS2AudioMemoryManager amm;
    // The next free address is a static that the constructor sets, as the second manager at the
    // end of this test shows again.
    EXPECT_EQ(CPS2AudioMemoryManager::nextFreeSpuAddr, 0x15010u);
    std::vector<char> data(1001, 3);
    unsigned int flags = 0;
    EXPECT_EQ(amm.allocateSoundMemory(data.data(), 1001, flags), 0x15010u);
    EXPECT_EQ(flags, 0x30u);
    // 1001 bytes move the address by 0x3EA, or 1002, so the size is rounded up to an even number.
    EXPECT_EQ(CPS2AudioMemoryManager::nextFreeSpuAddr, 0x153FAu);
    // Only 1000 bytes remain below 0x1FFFFF, one too few. The sound must then get a block
    // elsewhere, marked by the other flag, and the bump address must not move.
    CPS2AudioMemoryManager::nextFreeSpuAddr = 0x1FFFFF - 1000;
    flags = 0;
    const u32 block = amm.allocateSoundMemory(data.data(), 1001, flags);
    EXPECT_EQ(flags, 0x40u);
    EXPECT_NE(block, 0u);
    EXPECT_EQ(CPS2AudioMemoryManager::nextFreeSpuAddr, 0x1FFFFFu - 1000);
    // The flags from the allocation are handed back, since they tell which kind of memory the
    // block came from.
    amm.freeSoundMemory(reinterpret_cast<char*>(static_cast<uintptr_t>(block)), 1001, flags);
    CPS2AudioMemoryManager again;
    EXPECT_EQ(CPS2AudioMemoryManager::nextFreeSpuAddr, 0x15010u);
}

TEST(AudioBuffers, AliasPointsIntoItsBufferAndFreesNothing) {
    CAudioBuffer b;
    b.len = 64;
    b.nStreams = 2;
    // Static arrays make a wrong free noticeable: an alias that released its data would hand the
    // heap a pointer it never gave out.
    static u8 l[64], r[64];
    b.data[0] = l, b.data[1] = r;
    {
        // A length of -1 means the rest of the buffer, here 64 - 16 = 48. The offset applies to
        // both streams.
        CAudioBufferAlias rest(b, 16, -1);
        EXPECT_EQ(rest.len, 48);
        EXPECT_EQ(rest.nStreams, 2);
        EXPECT_EQ(rest.data[0], l + 16);
        EXPECT_EQ(rest.data[1], r + 16);
        CAudioBufferAlias copy(rest);
        EXPECT_EQ(copy.data[1], r + 16);
        CAudioBufferAlias part(b, 0, 8);
        EXPECT_EQ(part.len, 8);
    }
    b.data[0] = b.data[1] = nullptr; // static blocks: not the heap's
}

} // namespace
