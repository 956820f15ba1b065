// Built twice: against game's variant sources (KV_TEST_GAME_ALT 0) and game-alt's (1).
#include "unplugStrings.h"

#include <gtest/gtest.h>

#if KV_TEST_GAME_ALT
// The suite name carries the variant, so results of the two builds can be told apart; TEST expands
// this macro before forming the test's name.
#define VARIANT_SUITE GameAltVariant
#else
#define VARIANT_SUITE GameVariant
#endif

TEST(VARIANT_SUITE, FrenchControllerRemovedRequest) {
    // An ordinary if on the macro, so both branches compile in either build and only the matching
    // one runs.
    if (KV_TEST_GAME_ALT) {
        EXPECT_STREQ(unplugStrings[4][5], "Veuillez brancher");
        EXPECT_STREQ(unplugStrings[4][6], "une manette.");
    } else {
        EXPECT_STREQ(unplugStrings[4][5], "Veuillez brancher une manette.");
        EXPECT_STREQ(unplugStrings[4][6], "");
    }
    EXPECT_STREQ(unplugStrings[4][2], "Manette");
    EXPECT_STREQ(unplugStrings[4][3], "De#branche#e.");
}

// The other languages are the same in both programs.
TEST(VARIANT_SUITE, OtherLanguagesAlike) {
    const char* english[8] = {"", "", "Controller", "Removed.", "", "Please Insert", "A Controller.", ""};
    // Row 0 is compared in full, with the streamed index naming a differing entry; rows 1 to 3 are
    // sampled at one entry each.
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(unplugStrings[0][i], english[i]) << i;
    EXPECT_STREQ(unplugStrings[1][6], "el mando de control.");
    EXPECT_STREQ(unplugStrings[2][5], "Inserisci un controller.");
    EXPECT_STREQ(unplugStrings[3][6], "Controller ein.");
}
