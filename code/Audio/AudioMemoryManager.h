// The sound system's mover of sample bytes between main, IOP and sound-processor memory: places data in
// sound memory (IOP memory when sound memory is full), frees it, and fetches stretches of stored sounds
// into audio buffers. The console's manager is CPS2AudioMemoryManager.
#pragma once
#include "base/x_types.h"

class CAudioBuffer;

class CAudioMemoryManager {
  public:
    // Queues a copy of len bytes from position pos of sound id into dest.
    virtual void fetchIntoBuffer(int id, CAudioBuffer& dest, unsigned int pos, unsigned int len) = 0;
    // The bytes a fetch adds before (front) and after (back) the wanted stretch.
    virtual void getPadLengths(int id, const CAudioBuffer& buffer, unsigned int pos, unsigned int len,
                               unsigned int& front, unsigned int& back) const = 0;
    // Places len bytes; returns their address and adds the location flag (0x30 sound memory, 0x40 IOP).
    virtual u32 allocateSoundMemory(char* data, int len, unsigned int& flags) = 0;
    virtual void freeSoundMemory(char* address, int len, unsigned int flags) = 0;

  protected:
    ~CAudioMemoryManager() {} // never deleted through the interface
};
