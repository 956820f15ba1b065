// The game's sound ids: which global sound each world sound of the loaded track is.
#pragma once

class CRQSoundIDs {
  public:
    // Global sound id of world sound 0 to 29; -1 outside that range or when none is loaded.
    static int getGlobalIdFromWorldId(int worldId);
};
