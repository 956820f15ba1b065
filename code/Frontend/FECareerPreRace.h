// The career hub (screen 5) and its save popup.
#pragma once
#include "base/x_types.h"

extern s8 modenum_prerace;  // highlighted item 0..6, kept across visits
extern s8 careerbackingout; // 1 while the leave-career prompt is up
extern s8 savec_cyclehold;  // render passes spent on a wait text, 0..2

// The three-letter world code of race n (1-based) of series s is racestrings[s][n - 1]; "" past the end.
extern const char racestrings[12][8][4];
