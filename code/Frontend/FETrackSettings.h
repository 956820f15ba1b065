// The track and race settings of a single race, one screen per event type: Baja (25), Freestyle (24),
// Outdoor (26), Indoor (27). Four rows of values (track, laps or time, computer riders or difficulty,
// difficulty or tag mode), the track's five bonuses with their trophies, and Accept starts the race.
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

extern s8 Baja_ItemCurrent[4], Indoor_ItemCurrent[4], Outdoor_ItemCurrent[4], Free_ItemCurrent[4];
extern s8 Baja_ItemCount[4], Indoor_ItemCount[4], Outdoor_ItemCount[4], Free_ItemCount[4];
extern s8 modenum_bajascreen, modenum_indoorscreen, modenum_OUTDOORscreen, modenum_freescreen;
extern s32 bTrackBonusTextOffset, iTrackBonusTextOffset, oTrackBonusTextOffset, fTrackBonusTextOffset;
extern s32 tagOn;                                     // Freestyle: 1 while the tag row is offered
extern s32 track;                                     // world index of the track shown
extern const char iWorldsBin[8][5], oWorldsBin[8][5]; // track codes in the Indoor and Outdoor menu order

// The five bonus names of the track shown: a master-pack sub-file of five 100-byte records.
extern const char* iBonuses;
extern s32 iBonusesLength; // bytes of the loaded sub-file
// Loads sub-file subFile of the master pack as the bonus texts (none for 0).
void FE_LoadBonusTexts(u32 subFile);
