// The career standings screen (2) and the series arithmetic it runs on a career slot. s is a series index
// (track type x 3 + difficulty, 0..11); rows the table's rows (5 Baja, 7 Indoor and Outdoor, 8 Freestyle).
#pragma once
#include "base/x_types.h"

class CGameOptions;
class CareerData;

extern s8 xpressed;     // 1 while the series message is up
extern s8 totalplayers; // rows of the standings
extern s32 FrontendRacerPlace[8];

// floor((9 - p)^2 / (p + 5)) for the places 1..8: 10, 7, 4, 2, 1, 0, 0, 0; any other place earns nothing.
int CareerStandings_PointsForPlace(int place);
// Computer riders of series s's track type: 4 Baja, 6 Indoor and Outdoor, 7 Freestyle; else cpuRiders.
int CareerStandings_RidersFor(int s, int cpuRiders);
// Credits the race in go to rows 0..rows-1 and moves the series to its next race, or ends it (race 0,
// xpressed 1). A freestyle name not among the eight results, and a place outside 1..8, earn nothing.
void CareerStandings_AwardRace(CareerData& c, int s, const CGameOptions& go, int rows);
// playersorted from player (row 0 named savename): by name before the run's first race, else by points,
// best first.
void CareerStandings_SortTable(CareerData& c, int s, int rows);
// The player heads the sorted table.
bool CareerStandings_SeriesWon(const CareerData& c, int s);
// A finished series: won (first win: one ability point; the next difficulty opens), then the series'
// points cleared and its race set back to 1.
void CareerStandings_RecordOutcome(CareerData& c, int s, int rows);
