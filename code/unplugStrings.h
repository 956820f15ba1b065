// The controller-removed message the pause menu view draws while a pad is out: per language (English,
// Spanish, Italian, German, French) eight lines of up to 49 characters, empty lines included. The one
// text in which game and game-alt differ, so its source is built once per program
// (unplugStrings_variant.cpp).
#pragma once

extern char unplugStrings[5][8][50];
