// The game's named sounds: one global sound id per sample the race plays (-1 until a loader sets it),
// the table from a track's world sound indices to global ids, and the loaders of the three kinds of bank
// (master, indoor, world). Static members only; main thread.
#pragma once
#include "base/x_types.h"

class CAudioMemoryManager;

class CRQSoundIDs {
  public:
    // Global sound id of world sound 0 to 29; -1 outside that range or when none is loaded.
    static int getGlobalIdFromWorldId(int worldId);
    static void clearWorldSounds(); // every world sound -1
    // The loaders: each sample of the bank (the whole packed file in memory, freed by the caller) becomes
    // a stored sound and its global id goes to its named member or world entry. amm is not used.
    static void loadSounds(void* bank, CAudioMemoryManager& amm);       // master bank
    static void loadIndoorSounds(void* bank, CAudioMemoryManager& amm); // indoor bank
    // World bank: sub-files 0 .. N - 2 become world sounds 0 .. N - 2 (at most 30; a bank without
    // samples, or with more than the table takes, is reported).
    static void loadWorldSounds(void* bank, CAudioMemoryManager& amm);

    static constexpr s32 kWorldSounds = 30;
    static s32 worldToGlobal[kWorldSounds];

    // Engines, in the master bank's load order.
    static s32 idle125_1Id, rev125_1Id, rev125_2Id, accel125_1Id, accel125_2Id, accel125_1sId;
    static s32 accel125_2sId, decel125_1Id, decel125_4Id, sust125_1Id, sust125_2Id, sust125_3Id;
    static s32 sust125_4Id, sust125_5Id, sust125_6Id, sust125_7Id, idle250_2Id, rev250_1Id;
    static s32 rev250_2Id, accel250_1Id, accel250_2Id, accel250_1sId, accel250_2sId, decel250_2Id;
    static s32 decel250_3Id, sust250_1Id, sust250_2Id, sust250_3Id, sust250_4Id, sust250_5Id;
    static s32 idle400_1Id, idle400_2Id, rev400_1Id, rev400_2Id, accel400_1Id, accel400_2Id;
    static s32 accel400_1sId, accel400_2sId, decel400_1Id, decel400_4Id, sust400_1Id, sust400_2Id;
    static s32 sust400_3Id, sust400_4Id, sust400_5Id, sust400_6Id, sust400_7Id, sust400_8Id;
    static s32 decel250_4Id; // filled by no bank: stays -1
    // Rider, bike effects, race start, rewards and menus; L and R are the two sides of a stereo sound.
    static s32 grunt_1Id, grunt_2Id, grunt_3Id, grunt_4Id, grunt_5Id, grunt_6Id;
    static s32 grunt_7Id, grunt_8Id, landingId, collideId, riderfallId, riderslideId;
    static s32 bikefallId, checkpointLId, checkpointRId, holeshotLId, holeshotRId, brakeId;
    static s32 powerslideId, bonusId, nitroId, countLId, countRId, goLId;
    static s32 goRId, getNitroId, tbonusLId, tbonusRId, trophyLId, trophyRId;
    static s32 pauseLId, pauseRId, moveLId, moveRId, selectLId, selectRId;
    // Indoor bank: crowd cheers (stereo pairs) and the announcer.
    static s32 cheer_3LId, cheer_4LId, cheer_5LId, cheer_6LId, cheer_3RId, cheer_4RId;
    static s32 cheer_5RId, cheer_6RId, announcer_3Id, announcer_7Id, announcer_8Id;

    // Master bank: (sub-file, id) in load order, which is also the order of the global ids.
    struct BankEntry {
        u32 subFile;
        s32* id;
    };
    static const BankEntry masterBank[84];
    static const BankEntry indoorBank[11];
};
