// The career standings (screen 2): credits a finished race's points to the series' riders, moves the
// series on, shows the table and, after a series' last race, the won or lost message; the Accept after it
// records the outcome (won, ability point, next difficulty open) and resets the series for another run.
#include "Frontend/FECareerStandings.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

// The initial update works in a fixed order: rider counts, then the award, then the sort, since
// the table and the win test depend on the points just credited. The series' currentrace steers
// the rest: 1 means no race has been run yet, 0 that the last one is done. xpressed is 1 while the
// won or lost message waits; the first Accept clears it and uncovers the final table, and the next
// one records the outcome. Recording compares playersorted with player, so it needs a sorted table
// and points that are not yet reset.
s8 xpressed = 0;
s8 totalplayers = 0;
s32 FrontendRacerPlace[8] = {};

namespace {

// The player's row: red, opaque (font colour order: byte 0 red, 1 green, 2 blue, 3 alpha; 128 opaque).
// Green and blue rise a step a frame and fall back, so the row pulses a little.
constexpr u32 kRowRed = 0x802020FF;
// One addition raises the green and the blue byte by 1 each and leaves red and alpha alone.
constexpr u32 kRowPulseStep = 0x00010100;
u32 red = kRowRed;

_smdlhdr* finalrace = nullptr;
_smdlhdr* finalrace2 = nullptr;
_smdlhdr* standingsheaders[4] = {};

const char* const difficultyStr[3] = {"Amateur", "Pro", "Hardcore"};
const char* const trackTypeStr[4] = {"Baja", "Indoor", "Outdoor", "Freestyle"};

const char* const StringSpanish[12] = {
    "la Carrera Baja Amateur.",      "la Carrera Baja Pro.",      "la Carrera Baja Hardcore.",
    "la Carrera Indoor Amateur.",    "la Carrera Indoor Pro.",    "la Carrera Indoor Hardcore.",
    "la Carrera Outdoor Amateur.",   "la Carrera Outdoor Pro.",   "la Carrera Outdoor Hardcore.",
    "la Carrera Freestyle Amateur.", "la Carrera Freestyle Pro.", "la Carrera Freestyle Hardcore."};
const char* const StringFrench[12] = {
    "la Carrie\\re Amateur en Baja.",     "la Carrie\\re Pro en Baja.",
    "la Carrie\\re Hardcore en Baja.",    "la Carrie\\re Amateur en Indoor.",
    "la Carrie\\re Pro en Indoor.",       "la Carrie\\re Hardcore en Indoor.",
    "la Carrie\\re Amateur en Outdoor.",  "la Carrie\\re Pro en Outdoor.",
    "la Carrie\\re Hardcore en Outdoor.", "la Carrie\\re Amateur en Freestyle.",
    "la Carrie\\re Pro en Freestyle.",    "la Carrie\\re Hardcore en Freestyle."};
const char* const StringItalian[12] = {"la carriera da principiante di Baja.",
                                       "la carriera da professionista di Baja.",
                                       "la carriera da campione di Baja.",
                                       "la carriera da principiante al coperto.",
                                       "la carriera da professionista al coperto.",
                                       "la carriera da campione al coperto.",
                                       "la carriera da principiante all'esterno.",
                                       "la carriera da professionista all'esterno.",
                                       "la carriera da campione all'esterno.",
                                       "la carriera da principiante di Freestyle.",
                                       "la carriera da professionista di Freestyle.",
                                       "la carriera da campione di Freestyle."};
const char* const StringGerman[12] = {
    "du die Amateur Baja-Karriere gewinnst.",     "du die Profi Baja-Karriere gewinnst.",
    "du die Hardcore Baja-Karriere gewinnst.",    "du die Amateur Indoor-Karriere gewinnst.",
    "du die Profi Indoor-Karriere gewinnst.",     "die Hardcore Indoor-Karriere gewinnst.",
    "du die Amateur Outdoor-Karriere gewinnst.",  "du die Profi Outdoor-Karriere gewinnst.",
    "du die Hardcore Outdoor-Karriere gewinnst.", "du die Amateur Freestyle-Karriere gewinnst.",
    "du die Profi Freestyle-Karriere gewinnst.",  "du die Hardcore Freestyle-Karriere gewinnst."};

// The series in play, or -1 when the slot names none of the twelve.
int series() {
    const int s = FE_Career().currentseries;
    return s >= 0 && s < kNumSeries ? s : -1;
}

// The initial update sets playerx to 1, so there this equals totalplayers.
int tableRows() { return cpux + playerx; }

// A freestyle result name (20 characters, zero-terminated within them) against a standings name.
bool sameResultName(const char* result, const char* name) {
    // The names match when they agree up to a shared terminator. A result that fills all 20
    // characters without one does not match, and neither name is read further than that.
    for (int i = 0; i < 20; ++i) {
        if (result[i] != name[i]) return false;
        if (result[i] == 0) return true;
    }
    return false;
}

// The outcome comes from the sorted table for series s, while the difficulty and event type in the
// wording come from GO and fall back to 0 when out of range. The render handler calls this on each
// drawing pass while the message is up, with both fonts set to centred.
void printSeriesMessage(int s) {
    CGameOptions* go = GO;
    const int difficulty = go->difficulty >= 0 && go->difficulty < 3 ? go->difficulty : 0;
    const int type = go->trackType >= 0 && go->trackType < 4 ? go->trackType : 0;
    const bool won = CareerStandings_SeriesWon(FE_Career(), s);
    switch (go->_language) {
    case 0:
        if (won) {
            kvFontPrintfXY(f_fe, 320, 125, "CONGRATULATIONS!");
            kvFontPrintfXY(f_fe, 320, 150, "You have won the %s %s", difficultyStr[difficulty],
                           trackTypeStr[type]);
            if (difficulty == 2) {
                kvFontPrintfXY(f_fe, 320, 175, "series! You have unlocked a");
                kvFontPrintfXY(f_fe, 320, 200, "new bike and have been");
            } else {
                kvFontPrintfXY(f_fe, 320, 175, "series! You have unlocked new");
                kvFontPrintfXY(f_fe, 320, 200, "%s tracks and have been", trackTypeStr[type]);
            }
            kvFontPrintfXY(f_fe, 320, 225, "awarded a trophy!");
            // The run of blanks leaves room for the b_fe character, which is drawn separately at x
            // 260.
            kvFontPrintfXY(f_fe, 320, 250, "Press        to see the final");
            kvFontPrintfXY(f_fe, 320, 275, "series standings.");
            kvFontPrintfXY(b_fe, 260, 262, "3");
        } else {
            kvFontPrintfXY(f_fe, 320, 115, "Tough Luck!");
            kvFontPrintfXY(f_fe, 320, 140, "You did not win the %s", difficultyStr[difficulty]);
            kvFontPrintfXY(f_fe, 320, 165, "%s series! You need to come", trackTypeStr[type]);
            kvFontPrintfXY(f_fe, 320, 190, "in first place overall at the end of");
            kvFontPrintfXY(f_fe, 320, 215, "the series to advance. Try Again!");
            kvFontPrintfXY(f_fe, 320, 240, "Press      to see the final");
            kvFontPrintfXY(f_fe, 320, 265, "series standings.");
            kvFontPrintfXY(b_fe, 260, 252, "3");
        }
        return;
    case 1:
    case 2:
    case 3:
    case 4: break;
    default: return;
    }
    struct Texts {
        const char* heading;
        const char* const* phrases;
        const char* lost[3];
        const char* beforeWon;
        const char* beforeLost;
        const char* after;
    };
    static const Texts kTexts[4] = {
        {"@Felicidades! Has ganado",
         StringSpanish,
         {"Apesadumbrado!", "Usted perdio# la carrera.", "La vez pro#xima consigue primero!"},
         "Pulsa",
         "Pulsa",
         "para continuar."},
        {"Congratulazioni! Hai completato",
         StringItalian,
         {"Spiacente!!", "Avete perso la carriera.", "La volta prossima ottiene in primo luogo!"},
         "Premi",
         "Premi",
         "per continuare."},
        {"Glu*ckwunsch! Du hast die",
         StringGerman,
         {"Traurig!", "Sie verloren die Karriere.", "Folgendes Mal erhalten zuerst!"},
         "oder Dru*cke",
         "Dru*cke",
         ", um fortzufahren."},
        {"Fe#licitations ! Vous avez re#ussi",
         StringFrench,
         {"De#sole#!", "Vous avez de#truit la carrie\\re.", "La fois prochaine obtiennent d ~abord!"},
         "Appuyez sur",
         "Appuyez sur",
         "pour continuer."},
    };
    // Only languages 1 to 4 get past the switch, so the index is 0..3, in the order Spanish,
    // Italian, German, French.
    const Texts& t = kTexts[go->_language - 1];
    if (won) {
        kvFontPrintfXY(f_fe, 320, 125, "%s", t.heading);
        // The phrases run by event type and then by difficulty: Outdoor (2) at Pro (1) is entry 2
        // * 3 + 1 = 7.
        kvFontPrintfXY(f_fe, 320, 150, "%s", t.phrases[type * 3 + difficulty]);
    } else {
        for (int i = 0; i < 3; ++i) kvFontPrintfXY(f_fe, 320, 115 + 25 * i, "%s", t.lost[i]);
    }
    kvFontPrintfXY(f_fe, 320, 245, "%s", won ? t.beforeWon : t.beforeLost);
    kvFontPrintfXY(b_fe, 316, 287, "3");
    kvFontPrintfXY(f_fe, 320, 305, "%s", t.after);
}

void printTable(int s) {
    const CareerData& c = FE_Career();
    // After the last race currentrace is 0, so the race number and the number of races are left
    // out above the final table.
    if (c.currentrace[s] != 0) {
        kvFontPrintfXY(f_fe, 260, 123, "%i", c.currentrace[s]);
        kvFontPrintfXY(f_fe, 340, 123, "%i", c.numraces[s]);
    }
    const u32 saved = kvFontGetColor(f_fe);
    for (int i = 0; i < tableRows() && i < 8; ++i) {
        const int y = 184 + 22 * i;
        const CareerData::players& row = c.playersorted[i];
        // Sorting moves the player away from index 0, so his row is found again by the save name.
        if (x_strncmp(row.name, c.savename, sizeof row.name) == 0) {
            kvFontSetColor(f_fe, red);
            // The test comes after the colour is set, so green is still drawn at 0x80; it then
            // falls to 0x20 and steps at once. The cycle from 0x21 to 0x80 therefore takes 96
            // draws. The limit also keeps green from ever carrying into the blue byte.
            if (((red >> 8) & 0xFF) >= 0x80) red = kRowRed;
            red += kRowPulseStep;
        }
        kvFontPrintfXY(f_fe, 110, y, "%i", i + 1);
        kvFontPrintfXY(f_fe, 150, y, "%.31s", row.name);
        kvFontPrintfXY(f_fe, 430, y, "%i", row.points[s]);
        // Puts the font's own colour back, so the tint stays on the player's row and does not leak
        // into later text.
        kvFontSetColor(f_fe, saved);
    }
}

} // namespace

// ---- The table's sorts ------------------------------------------------------------------------------
// Hoare partitions over list[lo..hi], the first row the pivot, in series currentseries. A row exchange
// moves the first 16 characters of the names and the series' points; the other points stay in place.

namespace {

// Because only the points of s travel with the name, a row of the sorted list is meaningful for
// that series alone. The local buffer needs no terminator, since it is read back with the same
// limit of 16.
void exchangeRows(CareerData::players& a, CareerData::players& b, int s) {
    char name[16];
    x_strncpy(name, a.name, 16);
    x_strncpy(a.name, b.name, 16);
    x_strncpy(b.name, name, 16);
    const u16 p = a.points[s];
    a.points[s] = b.points[s];
    b.points[s] = p;
}

// An index outside the twelve falls back to 0, which keeps the points lookups of both sorts in
// bounds.
int sortSeries(const CareerData& c) {
    return c.currentseries >= 0 && c.currentseries < kNumSeries ? c.currentseries : 0;
}

} // namespace

// Sorts ascending; CareerStandings_SortTable then reverses the rows to put the highest first.
// Points 9, 5, 12 have pivot 9: j stops at the 5 and i at the 9, they change places, and the list
// 5, 9, 12 is split into its first row and the other two.
void CareerData::QuickSortPlayersByPoints(unsigned short lo, unsigned short hi, players* list) {
    // A range of one row or none is already sorted, and 7 is the last index of the eight-row
    // table.
    if (lo >= hi || hi > 7) return;
    const int s = sortSeries(*this);
    const u16 pivot = list[lo].points[s];
    // The indices are signed because i starts one below lo, which is -1 when lo is 0.
    s8 i = static_cast<s8>(lo - 1), j = static_cast<s8>(hi + 1);
    for (;;) {
        // The scans need no bounds of their own: the pivot value stands in the range on the first
        // pass, and after that the exchanged rows stop them. Equal points stop a scan as well.
        do --j;
        while (list[j].points[s] > pivot);
        do ++i;
        while (list[i].points[s] < pivot);
        if (i >= j) break;
        exchangeRows(list[i], list[j], s);
    }
    // With the first row as pivot, j ends below hi, so both parts are shorter than the range and
    // the recursion comes to an end.
    QuickSortPlayersByPoints(lo, static_cast<unsigned short>(j), list);
    QuickSortPlayersByPoints(static_cast<unsigned short>(j + 1), hi, list);
}

// Leaves the names in ascending order, and the caller does not reverse them. An exchange can put
// another name at lo, so unlike the points sort this one cannot rely on a fixed pivot to stop its
// scans.
void CareerData::QuickSortPlayersByName(unsigned short lo, unsigned short hi, players* list) {
    if (lo >= hi || hi > 7) return;
    const int s = sortSeries(*this);
    // The pivot is whatever name stands at lo at each comparison (so the scans are kept inside lo..hi).
    s8 i = static_cast<s8>(lo - 1), j = static_cast<s8>(hi + 1);
    for (;;) {
        do --j;
        while (j > lo && x_strncmp(list[j].name, list[lo].name, 32) > 0);
        do ++i;
        while (i < hi && x_strncmp(list[i].name, list[lo].name, 32) < 0);
        if (i >= j) break;
        exchangeRows(list[i], list[j], s);
    }
    QuickSortPlayersByName(lo, static_cast<unsigned short>(j), list);
    QuickSortPlayersByName(static_cast<unsigned short>(j + 1), hi, list);
}

// ---- The series arithmetic --------------------------------------------------------------------------

int CareerStandings_PointsForPlace(int place) {
    // Whole-number division gives places 1 to 8 the points 10, 7, 4, 2, 1, 0, 0, 0: second gets 49
    // / 7 = 7, sixth 9 / 11 = 0. A place outside 1..8, such as the 0 of a rider without a result,
    // earns nothing.
    if (place < 1 || place > 8) return 0;
    return (9 - place) * (9 - place) / (place + 5);
}

// Counts the computer riders only. The initial update adds the player, which makes tables of 5
// rows for Baja, 7 for Indoor and Outdoor and 8 for Freestyle.
int CareerStandings_RidersFor(int s, int cpuRiders) {
    switch (s / 3) {
    case TRACKTYPE_BAJA: return 4;
    case TRACKTYPE_INDOOR:
    case TRACKTYPE_OUTDOOR: return 6;
    case TRACKTYPE_FREESTYLE: return 7;
    default: return cpuRiders;
    }
}

// Adds one race's points to the first rows riders and then moves the race counter, so it must run
// once for each finished race and before the table is sorted. An invalid series changes nothing.
void CareerStandings_AwardRace(CareerData& c, int s, const CGameOptions& go, int rows) {
    if (s < 0 || s >= kNumSeries) return;
    if (rows > 8) rows = 8;
    if (go.trackType != TRACKTYPE_FREESTYLE) {
        // Outside freestyle the map in GO is read as places: entry i is the finishing place of
        // rider i, counted from 1.
        for (int i = 0; i < 8; ++i) FrontendRacerPlace[i] = go.FrontendRacerToRiderInitMap[i];
    }
    for (int i = 0; i < rows; ++i) {
        int place = 0; // no place: no points
        if (go.trackType == TRACKTYPE_FREESTYLE) {
            // The result names are compared within their 20-character fields.
            for (int k = 0; k < 8; ++k) {
                // Freestyle results are a list of names in finishing order, so the place is the
                // position of the rider's name plus 1. A name that is not in the list keeps place
                // 0.
                if (sameResultName(go._freeStyleToFrontEndNames[k], c.player[i].name)) {
                    place = 1 + k;
                    break;
                }
            }
        } else {
            place = FrontendRacerPlace[i];
        }
        c.player[i].points[s] =
            static_cast<u16>(c.player[i].points[s] + CareerStandings_PointsForPlace(place));
    }
    // Races count from 1. In a series of 5, the counter goes from 4 to 5 after the fourth race;
    // after the fifth it becomes 0, which marks the series as finished, and xpressed calls up the
    // message.
    if (c.currentrace[s] < c.numraces[s]) {
        ++c.currentrace[s];
    } else {
        c.currentrace[s] = 0;
        xpressed = 1;
    }
}

// Rebuilds playersorted from player on each call, so the standings keep their fixed rider order
// and the earlier sorted list does not matter.
void CareerStandings_SortTable(CareerData& c, int s, int rows) {
    for (int i = 0; i < 8; ++i) c.playersorted[i] = c.player[i];
    x_strncpy(c.playersorted[0].name, c.savename, sizeof c.savename);
    c.playersorted[0].name[sizeof c.savename] = 0;
    if (rows > 8) rows = 8;
    // With no valid series or no rows, the copy stays in rider order.
    if (rows < 1 || s < 0 || s >= kNumSeries) return;
    // Before the first race there are no results to rank by, so the table is alphabetical. The
    // finished state 0 takes the other branch and is ranked by points.
    if (c.currentrace[s] == 1) {
        c.QuickSortPlayersByName(0, static_cast<unsigned short>(rows - 1), c.playersorted);
    } else {
        c.QuickSortPlayersByPoints(0, static_cast<unsigned short>(rows - 1), c.playersorted);
        // Turns the ascending order round from both ends; with an odd number of rows the middle
        // one stays where it is.
        for (int i = 0, j = rows - 1; i < j; ++i, --j) exchangeRows(c.playersorted[i], c.playersorted[j], s);
    }
}

// Needs a table sorted for s. The player has won if the top row carries both his name and his
// points, so a tie for first counts only when the sort leaves his row on top.
bool CareerStandings_SeriesWon(const CareerData& c, int s) {
    if (s < 0 || s >= kNumSeries) return false;
    return x_strncmp(c.playersorted[0].name, c.player[0].name, sizeof c.player[0].name) == 0 &&
           c.playersorted[0].points[s] == c.player[0].points[s];
}

// Judges the win before it clears the points, because CareerStandings_SeriesWon reads them. Won or
// lost, the series is then set back to its first race.
void CareerStandings_RecordOutcome(CareerData& c, int s, int rows) {
    if (s < 0 || s >= kNumSeries) return;
    if (CareerStandings_SeriesWon(c, s)) {
        // The ability point comes with the first win only; winning the same series again leaves
        // status and abilitypoints alone.
        if (c.status[s] != 1) {
            c.status[s] = 1;
            ++c.abilitypoints;
        }
        // The third series of each event type (2, 5, 8, 11) has no harder one after it; without
        // this test, winning series 2 would open series 3 of the next type. Winning series 3 opens
        // series 4 if that is still locked, and a status of 0 or 1 there is kept.
        if ((s + 1) % 3 != 0) {
            if (c.status[s + 1] == -1) {
                c.status[s + 1] = 0;
                x_printf("A new series has been unlocked!\n");
            } else {
                x_printf("You've already completed this series!\n");
            }
        } else {
            x_printf("Unlock all Hardcore Series for even more bonusage!.\n");
        }
    } else {
        x_printf("You have failed to win this series.\n");
    }
    if (rows > 8) rows = 8;
    for (int i = 0; i < rows; ++i) c.player[i].points[s] = 0;
    // This also takes the series out of the finished state 0, so the next visit sorts by name
    // again.
    c.currentrace[s] = 1;
}

// ---- The screen ---------------------------------------------------------------------------------------

namespace {

s32 CareerStandings_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    // Must come before the award, which sets xpressed to 1 after the last race.
    xpressed = 0;
    finalrace = FE_Node(76);
    finalrace2 = FE_Node(66);
    FE_SetAlpha(finalrace, 0);
    FE_SetAlpha(finalrace2, 0);
    FE_StartTitle(60);
    const int s = series();
    if (s < 0)
        x_printf("Career standings: the slot's series %d is none of the twelve.\n",
                 FE_Career().currentseries);
    // A missing series is passed as -3, since -1 / 3 truncates to 0 and would count as Baja. -3 /
    // 3 is -1, which reaches the default case and keeps cpux as it is.
    cpux = static_cast<s8>(CareerStandings_RidersFor(s < 0 ? -3 : s, cpux));
    playerx = 1;
    totalplayers = static_cast<s8>(cpux + 1);
    CareerData& c = FE_Career();
    if (GO->gameEndState == GAME_END_RACE_FINISHED && inCareer) {
        CareerStandings_AwardRace(c, s, *GO, totalplayers);
        // Moving the state on keeps the same race from being credited again when the screen is
        // reopened.
        GO->gameEndState = GAME_END_RACE_NEXT;
    }
    static const s32 kHeaders[4] = {62, 64, 65, 63};
    for (int i = 0; i < 4; ++i) {
        standingsheaders[i] = FE_Node(kHeaders[i]);
        FE_SetAlpha(standingsheaders[i], 0);
    }
    if (s >= 0) {
        FE_SetAlpha(standingsheaders[s / 3], 255);
        // Of these two nodes one shows for a finished series and the other while races remain; the
        // render handler repeats the choice when it draws the table.
        FE_SetAlpha(finalrace, c.currentrace[s] == 0 ? 255 : 0);
        FE_SetAlpha(finalrace2, c.currentrace[s] == 0 ? 0 : 255);
    }
    CareerStandings_SortTable(c, s, tableRows());
    static const s16 kBanners[6] = {47, 49, 51, 53, 55, 57};
    FE_SetUpBanners(kBanners);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerStandings_OnRender(_smdlhdr*, s32, s32 pass, s32, s32) {
    // Pass 0 returns at once, without scrolling the banners, drawing or acknowledging.
    if (pass == 0) return 0;
    FE_ScrollBanners();
    const int s = series();
    if (s >= 0) {
        const CareerData& c = FE_Career();
        // Both conditions are needed: currentrace stays 0 after the message is closed, and
        // xpressed then tells the final table from the message. The nodes hidden here are shown
        // again by the other branch.
        if (xpressed == 1 && c.currentrace[s] == 0) {
            FE_SetAlpha(FE_Node(67), 0);
            FE_SetAlpha(standingsheaders[s / 3], 0);
            FE_SetAlpha(finalrace2, 0);
            FE_SetAlpha(finalrace, 0);
            kvFontSetHorizontalAlignment(f_fe, 1);
            kvFontSetHorizontalAlignment(b_fe, 1);
            fe_popup(popupboxtrans);
            printSeriesMessage(s);
            // The table is laid out by left edges, so both fonts go back to alignment 0 after the
            // centred message.
            kvFontSetHorizontalAlignment(f_fe, 0);
            kvFontSetHorizontalAlignment(b_fe, 0);
        } else {
            FE_SetAlpha(finalrace, c.currentrace[s] == 0 ? 255 : 0);
            FE_SetAlpha(finalrace2, c.currentrace[s] == 0 ? 0 : 255);
            FE_SetAlpha(standingsheaders[s / 3], 255);
            FE_SetAlpha(FE_Node(67), 255);
            printTable(s);
        }
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerStandings_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    const int s = series();
    // Closing the message changes no screen; the next render pass draws the final table.
    if (xpressed == 1) {
        xpressed = 0;
    } else if (s < 0 || FE_Career().currentrace[s] != 0) {
        FE_AcceptFade(This);
        SM_ScreenLink(5);
    } else {
        FE_AcceptFade(This);
        // Reached only with currentrace 0, which recording sets to 1, so a repeated Accept takes
        // the branch to the hub and does not record twice.
        CareerStandings_RecordOutcome(FE_Career(), s, totalplayers);
        SM_ScreenLink(6);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerStandings_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    // Cancel is passed on as an Accept, so neither button can leave the screen without the steps
    // above.
    SM_SendMessage(SM_GetCurScreen(), SM_MSG_ACCEPT, 0, 0, 0);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerStandings_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerStandings_OnStart(_smdlhdr*, s32, s32, s32, s32) {
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerStandingsMap[] = {
    {SM_MSG_INITIALUPDATE, 2, CareerStandings_OnInitialUpdate},
    {SM_MSG_CANCEL, 2, CareerStandings_OnCancel},
    {SM_MSG_RENDER, 2, CareerStandings_OnRender},
    {SM_MSG_ACCEPT, 2, CareerStandings_OnAccept},
    {SM_MSG_SYNC, 2, CareerStandings_OnSync},
    {SM_MSG_START, 2, CareerStandings_OnStart},
    {0, 0, nullptr},
};

} // namespace

s32 CareerStandingsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerStandingsMap, This, Msg, Param1, Param2, Param3);
}
