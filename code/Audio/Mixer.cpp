/*
 * Hands a fixed set of channel slots to sound readers one frame at a time. Slots hold borrowed
 * pointers claimed through allocateChannel, so claims must come before prepare. Because mix
 * empties the slots, a reader that wants to go on playing has to ask again for the next frame.
 */
#include "Audio/Mixer.h"

#include "Audio/SoundReader.h"

CMixer::CMixer(s32 channelCount, u32 type)
    : nChannels(channelCount < 0 ? 0 : channelCount), soundType(type & 0xF), channels(nChannels, nullptr),
      channelParams(nChannels) {}

s32 CMixer::findFreeChannel(CSoundReader* reader) {
    const s32 g = reader->group;
    const s32 limit = soundGroupLimits[g];
    s32 groupCount = 0, firstFree = -1, candidate = -1;
    // Priorities compare unsigned: a negative one (volume above 1) is the least important of all.
    u32 candidatePriority = static_cast<u32>(reader->priority);
    for (s32 i = 0; i < nChannels; ++i) {
        CSoundReader* r = channels[i];
        if (r == reader) return i;
        if (!r) {
            if (firstFree < 0) firstFree = i;
        } else if (r->group == g) {
            ++groupCount;
            // The strict comparison spares a holder of equal priority. With the group at its limit
            // and 500 asking, holders at 300 and 800 lose the 800 one; holders at 300 and 500 both
            // stay and the request fails.
            if (static_cast<u32>(r->priority) > candidatePriority) {
                candidatePriority = static_cast<u32>(r->priority);
                candidate = i;
            }
        }
    }
    if (groupCount < limit && firstFree >= 0) return firstFree;
    if (candidate >= 0) {
        channels[candidate]->stop();
        return candidate;
    }
    return -1;
}

s32 CMixer::allocateChannel(CSoundReader* reader) {
    const s32 c = findFreeChannel(reader);
    if (c >= 0) channels[c] = reader;
    return c;
}

void CMixer::releaseAllChannels() {
    for (CSoundReader*& r : channels) r = nullptr;
}

void CMixer::prepare() {
    locked = 1;
    for (s32 i = 0; i < nChannels; ++i)
        if (channels[i] && !channels[i]->finished()) channels[i]->preMaintenance(channelParams[i]);
}

void CMixer::mix() {
    for (s32 i = 0; i < nChannels; ++i)
        if (channels[i] && !channels[i]->finished()) channels[i]->postMaintenance();
    releaseAllChannels();
    locked = 0;
}
