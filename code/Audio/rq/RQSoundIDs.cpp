/*
 * Holds the global ids of the game's samples and fills them from three sound banks. For the master
 * and indoor banks a table pairs each sub-file number with the address of the id it fills, so
 * loading is one loop over the table. World banks have no such list: their samples go by position
 * into worldToGlobal and are looked up by number. The engine sound objects copy the named ids when
 * they are made, so the master bank has to be loaded before them.
 */
#include "Audio/rq/RQSoundIDs.h"

#include "Audio/SoundFactory.h"
#include "Common/FileManager.h"
#include "Common/rqnew.h"
#include "base/x_printf.h"

// Indexed by a sample's position in the world bank. loadWorldSounds sets every entry to -1 before
// it fills the table.
s32 CRQSoundIDs::worldToGlobal[CRQSoundIDs::kWorldSounds] = {};

// The named ids start at -1, meaning not loaded, and the loaders write them through the bank
// tables' pointers. C125ccEngineSoundObject passes all sixteen 125 ids to build.
s32 CRQSoundIDs::idle125_1Id = -1;
s32 CRQSoundIDs::rev125_1Id = -1;
s32 CRQSoundIDs::rev125_2Id = -1;
s32 CRQSoundIDs::accel125_1Id = -1;
s32 CRQSoundIDs::accel125_2Id = -1;
s32 CRQSoundIDs::accel125_1sId = -1;
s32 CRQSoundIDs::accel125_2sId = -1;
s32 CRQSoundIDs::decel125_1Id = -1;
s32 CRQSoundIDs::decel125_4Id = -1;
s32 CRQSoundIDs::sust125_1Id = -1;
s32 CRQSoundIDs::sust125_2Id = -1;
s32 CRQSoundIDs::sust125_3Id = -1;
s32 CRQSoundIDs::sust125_4Id = -1;
s32 CRQSoundIDs::sust125_5Id = -1;
s32 CRQSoundIDs::sust125_6Id = -1;
s32 CRQSoundIDs::sust125_7Id = -1;
// The 250 set has five sustain samples where the 125 set has seven; EngineIds keeps them in a
// vector so that the number can differ by class.
s32 CRQSoundIDs::idle250_2Id = -1;
s32 CRQSoundIDs::rev250_1Id = -1;
s32 CRQSoundIDs::rev250_2Id = -1;
s32 CRQSoundIDs::accel250_1Id = -1;
s32 CRQSoundIDs::accel250_2Id = -1;
s32 CRQSoundIDs::accel250_1sId = -1;
s32 CRQSoundIDs::accel250_2sId = -1;
s32 CRQSoundIDs::decel250_2Id = -1;
s32 CRQSoundIDs::decel250_3Id = -1;
s32 CRQSoundIDs::sust250_1Id = -1;
s32 CRQSoundIDs::sust250_2Id = -1;
s32 CRQSoundIDs::sust250_3Id = -1;
s32 CRQSoundIDs::sust250_4Id = -1;
s32 CRQSoundIDs::sust250_5Id = -1;
s32 CRQSoundIDs::idle400_1Id = -1;
s32 CRQSoundIDs::idle400_2Id = -1;
s32 CRQSoundIDs::rev400_1Id = -1;
s32 CRQSoundIDs::rev400_2Id = -1;
s32 CRQSoundIDs::accel400_1Id = -1;
s32 CRQSoundIDs::accel400_2Id = -1;
s32 CRQSoundIDs::accel400_1sId = -1;
s32 CRQSoundIDs::accel400_2sId = -1;
s32 CRQSoundIDs::decel400_1Id = -1;
s32 CRQSoundIDs::decel400_4Id = -1;
s32 CRQSoundIDs::sust400_1Id = -1;
s32 CRQSoundIDs::sust400_2Id = -1;
s32 CRQSoundIDs::sust400_3Id = -1;
s32 CRQSoundIDs::sust400_4Id = -1;
s32 CRQSoundIDs::sust400_5Id = -1;
s32 CRQSoundIDs::sust400_6Id = -1;
s32 CRQSoundIDs::sust400_7Id = -1;
s32 CRQSoundIDs::sust400_8Id = -1;
s32 CRQSoundIDs::grunt_1Id = -1;
s32 CRQSoundIDs::grunt_2Id = -1;
s32 CRQSoundIDs::grunt_3Id = -1;
s32 CRQSoundIDs::grunt_4Id = -1;
s32 CRQSoundIDs::grunt_5Id = -1;
s32 CRQSoundIDs::grunt_6Id = -1;
s32 CRQSoundIDs::grunt_7Id = -1;
s32 CRQSoundIDs::grunt_8Id = -1;
s32 CRQSoundIDs::landingId = -1;
// CCollisionSound falls back to this sample when the object hit has no hit sound of its own.
s32 CRQSoundIDs::collideId = -1;
s32 CRQSoundIDs::riderfallId = -1;
s32 CRQSoundIDs::riderslideId = -1;
s32 CRQSoundIDs::bikefallId = -1;
// Ids that differ only in L and R are filled from neighbouring sub-files, the L one first: 58 and
// 59 here, 73 and 74 for holeshot, 8 and 9 for cheer_3 in the indoor bank.
s32 CRQSoundIDs::checkpointLId = -1;
s32 CRQSoundIDs::checkpointRId = -1;
s32 CRQSoundIDs::holeshotLId = -1;
s32 CRQSoundIDs::holeshotRId = -1;
s32 CRQSoundIDs::brakeId = -1;
s32 CRQSoundIDs::powerslideId = -1;
s32 CRQSoundIDs::bonusId = -1;
s32 CRQSoundIDs::nitroId = -1;
s32 CRQSoundIDs::countLId = -1;
s32 CRQSoundIDs::countRId = -1;
s32 CRQSoundIDs::goLId = -1;
s32 CRQSoundIDs::goRId = -1;
s32 CRQSoundIDs::getNitroId = -1;
s32 CRQSoundIDs::tbonusLId = -1;
s32 CRQSoundIDs::tbonusRId = -1;
s32 CRQSoundIDs::trophyLId = -1;
s32 CRQSoundIDs::trophyRId = -1;
s32 CRQSoundIDs::pauseLId = -1;
s32 CRQSoundIDs::pauseRId = -1;
s32 CRQSoundIDs::moveLId = -1;
s32 CRQSoundIDs::moveRId = -1;
s32 CRQSoundIDs::selectLId = -1;
s32 CRQSoundIDs::selectRId = -1;
// The deceleration pair of C250ccEngineSoundObject names this id, so a table row for it would give
// that engine a second deceleration sample.
s32 CRQSoundIDs::decel250_4Id = -1;
// The cheer and announcer ids come from indoorBank, so they stay at -1 until an indoor bank has
// been loaded.
s32 CRQSoundIDs::cheer_3LId = -1;
s32 CRQSoundIDs::cheer_4LId = -1;
s32 CRQSoundIDs::cheer_5LId = -1;
s32 CRQSoundIDs::cheer_6LId = -1;
s32 CRQSoundIDs::cheer_3RId = -1;
s32 CRQSoundIDs::cheer_4RId = -1;
s32 CRQSoundIDs::cheer_5RId = -1;
s32 CRQSoundIDs::cheer_6RId = -1;
s32 CRQSoundIDs::announcer_3Id = -1;
s32 CRQSoundIDs::announcer_7Id = -1;
s32 CRQSoundIDs::announcer_8Id = -1;

// Each row stands alone, so the order of rows is free, but the number must match the sample's
// place in the bank. Long and short acceleration samples alternate there: 0 and 2 are long, 1 and
// 3 short. The rows cover 0 to 91 without 5, 6, 9, 23, 26, 27, 41 and 42. Keep the array size
// equal to the number of rows: a missing row would be filled with a null id pointer, which
// loadSounds would write through.
const CRQSoundIDs::BankEntry CRQSoundIDs::masterBank[84] = {
    {8, &CRQSoundIDs::idle125_1Id},    {10, &CRQSoundIDs::rev125_1Id},    {11, &CRQSoundIDs::rev125_2Id},
    {0, &CRQSoundIDs::accel125_1Id},   {2, &CRQSoundIDs::accel125_2Id},   {1, &CRQSoundIDs::accel125_1sId},
    {3, &CRQSoundIDs::accel125_2sId},  {4, &CRQSoundIDs::decel125_1Id},   {7, &CRQSoundIDs::decel125_4Id},
    {12, &CRQSoundIDs::sust125_1Id},   {13, &CRQSoundIDs::sust125_2Id},   {14, &CRQSoundIDs::sust125_3Id},
    {15, &CRQSoundIDs::sust125_4Id},   {16, &CRQSoundIDs::sust125_5Id},   {17, &CRQSoundIDs::sust125_6Id},
    {18, &CRQSoundIDs::sust125_7Id},   {28, &CRQSoundIDs::idle250_2Id},   {29, &CRQSoundIDs::rev250_1Id},
    {30, &CRQSoundIDs::rev250_2Id},    {19, &CRQSoundIDs::accel250_1Id},  {21, &CRQSoundIDs::accel250_2Id},
    {20, &CRQSoundIDs::accel250_1sId}, {22, &CRQSoundIDs::accel250_2sId}, {24, &CRQSoundIDs::decel250_2Id},
    {25, &CRQSoundIDs::decel250_3Id},  {31, &CRQSoundIDs::sust250_1Id},   {32, &CRQSoundIDs::sust250_2Id},
    {33, &CRQSoundIDs::sust250_3Id},   {34, &CRQSoundIDs::sust250_4Id},   {35, &CRQSoundIDs::sust250_5Id},
    {44, &CRQSoundIDs::idle400_1Id},   {45, &CRQSoundIDs::idle400_2Id},   {46, &CRQSoundIDs::rev400_1Id},
    {47, &CRQSoundIDs::rev400_2Id},    {36, &CRQSoundIDs::accel400_1Id},  {38, &CRQSoundIDs::accel400_2Id},
    {37, &CRQSoundIDs::accel400_1sId}, {39, &CRQSoundIDs::accel400_2sId}, {40, &CRQSoundIDs::decel400_1Id},
    {43, &CRQSoundIDs::decel400_4Id},  {48, &CRQSoundIDs::sust400_1Id},   {49, &CRQSoundIDs::sust400_2Id},
    {50, &CRQSoundIDs::sust400_3Id},   {51, &CRQSoundIDs::sust400_4Id},   {52, &CRQSoundIDs::sust400_5Id},
    {53, &CRQSoundIDs::sust400_6Id},   {54, &CRQSoundIDs::sust400_7Id},   {55, &CRQSoundIDs::sust400_8Id},
    {65, &CRQSoundIDs::grunt_1Id},     {66, &CRQSoundIDs::grunt_2Id},     {67, &CRQSoundIDs::grunt_3Id},
    {68, &CRQSoundIDs::grunt_4Id},     {69, &CRQSoundIDs::grunt_5Id},     {70, &CRQSoundIDs::grunt_6Id},
    {71, &CRQSoundIDs::grunt_7Id},     {72, &CRQSoundIDs::grunt_8Id},     {75, &CRQSoundIDs::landingId},
    {60, &CRQSoundIDs::collideId},     {76, &CRQSoundIDs::riderfallId},   {77, &CRQSoundIDs::riderslideId},
    {78, &CRQSoundIDs::bikefallId},    {58, &CRQSoundIDs::checkpointLId}, {59, &CRQSoundIDs::checkpointRId},
    {73, &CRQSoundIDs::holeshotLId},   {74, &CRQSoundIDs::holeshotRId},   {56, &CRQSoundIDs::brakeId},
    {57, &CRQSoundIDs::powerslideId},  {79, &CRQSoundIDs::bonusId},       {80, &CRQSoundIDs::nitroId},
    {61, &CRQSoundIDs::countLId},      {62, &CRQSoundIDs::countRId},      {63, &CRQSoundIDs::goLId},
    {64, &CRQSoundIDs::goRId},         {81, &CRQSoundIDs::getNitroId},    {82, &CRQSoundIDs::tbonusLId},
    {83, &CRQSoundIDs::tbonusRId},     {84, &CRQSoundIDs::trophyLId},     {85, &CRQSoundIDs::trophyRId},
    {86, &CRQSoundIDs::pauseLId},      {87, &CRQSoundIDs::pauseRId},      {88, &CRQSoundIDs::moveLId},
    {89, &CRQSoundIDs::moveRId},       {90, &CRQSoundIDs::selectLId},     {91, &CRQSoundIDs::selectRId},
};

// These numbers count within the indoor bank and are independent of the master bank's: 8 is
// cheer_3LId here but idle125_1Id there. The size must match the rows here as well.
const CRQSoundIDs::BankEntry CRQSoundIDs::indoorBank[11] = {
    {8, &CRQSoundIDs::cheer_3LId},    {10, &CRQSoundIDs::cheer_4LId},   {16, &CRQSoundIDs::cheer_5LId},
    {18, &CRQSoundIDs::cheer_6LId},   {9, &CRQSoundIDs::cheer_3RId},    {11, &CRQSoundIDs::cheer_4RId},
    {17, &CRQSoundIDs::cheer_5RId},   {19, &CRQSoundIDs::cheer_6RId},   {2, &CRQSoundIDs::announcer_3Id},
    {6, &CRQSoundIDs::announcer_7Id}, {7, &CRQSoundIDs::announcer_8Id},
};

// -1 is also what getGlobalIdFromWorldId returns for a number outside the table, so callers see
// one value for both cases.
void CRQSoundIDs::clearWorldSounds() {
    for (s32& id : worldToGlobal) id = -1;
}

int CRQSoundIDs::getGlobalIdFromWorldId(int worldId) {
    // worldId counts from 0. The number may come straight from an object's type record, so it is
    // checked against the table before use.
    if (worldId < 0 || worldId >= kWorldSounds) return -1;
    return worldToGlobal[worldId];
}

void CRQSoundIDs::loadSounds(void* bank, CAudioMemoryManager&) {
    if (!bank) {
        x_printf("RQSoundIDs: no master sound bank; the race is silent\n");
        return;
    }
    // The row {8, &idle125_1Id}, for example, loads sub-file 8 and stores the global id it gets in
    // idle125_1Id. A second load overwrites the ids, while a null bank leaves them unchanged.
    for (const BankEntry& e : masterBank) *e.id = CSoundFactory::loadSound(bank, e.subFile, 0);
}

void CRQSoundIDs::loadIndoorSounds(void* bank, CAudioMemoryManager&) {
    if (!bank) return; // the indoor ids keep what they had
    for (const BankEntry& e : indoorBank) *e.id = CSoundFactory::loadSound(bank, e.subFile, 0);
}

void CRQSoundIDs::loadWorldSounds(void* bank, CAudioMemoryManager&) {
    // The sub-file count below is asked through this shared instance, so it is created here if
    // nothing has made it yet.
    if (!CFileManager::fileManagerPtr) {
        CFileManager::fileManagerPtr = new CFileManager;
        setFileAndLine(CFileManager::fileManagerPtr, __FILE__, __LINE__);
    }
    // Done before the bank is checked, so that every early return leaves the table empty and no id
    // of the previous world survives.
    clearWorldSounds();
    if (!bank) {
        x_printf("RQSoundIDs: no world sound bank; world sounds are silent\n");
        return;
    }
    const u32 n = CFileManager::fileManagerPtr->getSubFileCount(bank);
    // The last sub-file is not a sample. A count of 0 would wrap below; more than the table holds would
    // write past it.
    if (n == 0) {
        x_printf("RQSoundIDs: world sound bank has no sub-files\n");
        return;
    }
    // 41 sub-files give 40 samples, world ids 0 to 39. A bank with one sub-file gives none, and
    // the loop below does not run.
    u32 samples = n - 1;
    if (samples > static_cast<u32>(kWorldSounds)) {
        x_printf("RQSoundIDs: world sound bank has %d samples; the first %d are used\n",
                 static_cast<s32>(samples), kWorldSounds);
        // Samples beyond the table are not loaded, and a lookup of their numbers returns -1.
        samples = kWorldSounds;
    }
    // The world id is the sub-file number itself, so a type record with hitSoundId 1 plays
    // sub-file 0.
    for (u32 i = 0; i < samples; ++i) worldToGlobal[i] = CSoundFactory::loadSound(bank, i, 0);
}
