/*
 * Runs four settings screens with one set of functions, each working on a SettingsScreen record
 * that holds a screen's node ids, selections and resolved nodes. The initial update fills in the
 * selections and looks up the nodes; the later handlers use those pointers untested, so it has to
 * run first. Up and Down move the selected row, Left and Right change its value, and rendering
 * redraws the bonus panel from the current selection. Accept copies the selections into the race
 * globals. Message tables built from templates bind each screen to its record.
 */
#include "Frontend/FETrackSettings.h"

#include "Common/FileManager.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_string.h"
#include "util/font/font.h"

// Selected value index of each row: 0 track, 1 laps, 2 computer riders, 3 difficulty. These three
// arrays are overwritten from the defaults on each initial update, so a choice made here does not
// outlast the visit.
s8 Baja_ItemCurrent[4], Indoor_ItemCurrent[4], Outdoor_ItemCurrent[4];
s8 Free_ItemCurrent[4] = {0, 1, 1, 0}; // kept from one visit to the next
// Number of values each row may step through, copied from the count tables for the current number
// of players.
s8 Baja_ItemCount[4], Indoor_ItemCount[4], Outdoor_ItemCount[4];
// Also serves as the number of value nodes of each Freestyle row, so it must agree with the
// lengths of the kFree tables.
s8 Free_ItemCount[4] = {4, 4, 3, 2};
// First index is the number of players minus one, second the row. One player starts Baja with
// rider index 4, the last of five; two players start with index 0 of three.
s8 Baja_Defaults[2][4] = {{0, 0, 4, 1}, {0, 0, 0, 1}};
// Row 0 of the first index is also what nodeCount uses, so the one-player counts must cover all
// the value nodes a row has.
s8 Baja_Defaults_Count[2][4] = {{5, 4, 5, 3}, {5, 4, 3, 3}};
s8 Indoor_Defaults[2][4] = {{0, 0, 6, 1}, {0, 0, 0, 1}};
s8 Indoor_Defaults_Count[2][4] = {{8, 4, 7, 3}, {8, 4, 3, 3}};
s8 Outdoor_Defaults[2][4] = {{0, 0, 6, 1}, {0, 0, 0, 1}};
s8 Outdoor_Defaults_Count[2][4] = {{8, 4, 7, 3}, {8, 4, 3, 3}};
// The selected row of each screen, 0..3, set back to 0 by the initial update.
s8 modenum_bajascreen, modenum_indoorscreen, modenum_OUTDOORscreen, modenum_freescreen;
// Sub-file number of the bonus text of the event's first track; the track index is added to it. 0
// means there are no texts to load.
s32 bTrackBonusTextOffset, iTrackBonusTextOffset, oTrackBonusTextOffset, fTrackBonusTextOffset;
s32 tagOn = 0;
s32 track = 0;
// Indexed by the track row's value. The three-letter code serves twice: with ".bin" added it finds
// the world index, and on Accept it is copied into fn.
const char iWorldsBin[8][5] = {"i05", "i07", "i09", "i10", "i02", "i04", "i03", "i08"};
const char oWorldsBin[8][5] = {"o01", "o03", "o07", "o08", "o09", "o06", "o04", "o05"};
const char* iBonuses = nullptr;
s32 iBonusesLength = 0;
// Nodes of the screen shown last, replaced on each initial update. Gold and silver of the same
// index are alternatives: one has alpha 255 while the other has 0.
_smdlhdr* GoldTrophies[5];
_smdlhdr* SilverTrophies[5];

namespace {
constexpr s32 kBonusRecord = 100; // bytes of one bonus name

// The notice drawn instead of the bonus names when this race cannot win them, by language.
const char* const kUnavailable[5] = {"Bonus Unavailable", "Bono no disponible", "Bonus non disponibile",
                                     "Bonus nicht verfu*gbar", "Bonus non disponible"};

// One screen's identity: which of the four it is, its nodes and its state.
struct SettingsScreen {
    s32 screen;
    TrackType type;
    // The title's node; FE_StartTitle also takes the node numbered one lower as its companion.
    s16 title;
    s16 labelIds[4], barIds[4];
    const s16* valueIds[4]; // each row's value nodes in index order
    const s16* picIds;
    // goldId and silverId are the first of five consecutive node ids, one for each bonus.
    s16 loadingId, lockId, goldId, silverId;
    s8* current;
    s8* count;
    s8 (*defaults)[4]; // null on Freestyle
    // Row counts by number of players minus one; null on Freestyle like the defaults, so it may be
    // read only after isFree has been tested.
    s8 (*defaultCount)[4];
    s8* row; // the selected row
    s32* textOffset;
    // Nodes looked up by the initial update. Eight columns are enough for the longest row, the
    // eight Indoor or Outdoor tracks.
    _smdlhdr* values[4][8];
    _smdlhdr* pics[8];
    _smdlhdr* labels[4];
    _smdlhdr* bars[4];
    _smdlhdr* loading;
    _smdlhdr* locked;
};

// Position in each table is the value index, and track and picture tables run in parallel: Baja
// track 2 is node 1736 with picture 1737.
constexpr s16 kBajaTracks[] = {1730, 1733, 1736, 1739, 1742}, kBajaPics[] = {1731, 1734, 1737, 1740, 1743},
              kBajaLaps[] = {1749, 1751, 1753, 1755}, kBajaCpu[] = {1760, 1762, 1764, 1766, 1768},
              kBajaDif[] = {1773, 1775, 1777};
constexpr s16 kFreeTracks[] = {1643, 1646, 1649, 1652}, kFreePics[] = {1644, 1647, 1650, 1653},
              kFreeTime[] = {1659, 1661, 1663, 1665}, kFreeDiff[] = {1670, 1672, 1674},
              kFreeTag[] = {1705, 1703};
// Ids follow the menu order rather than their numbers, and that order must match iWorldsBin: index
// 4 is node 1938, picture 1939 and code "i02". The outdoor tables pair with oWorldsBin in the same
// way.
constexpr s16 kIndoorTracks[] = {1947, 1950, 1956, 1959, 1938, 1944, 1941, 1953},
              kIndoorPics[] = {1948, 1951, 1957, 1960, 1939, 1945, 1942, 1954},
              kIndoorLaps[] = {1966, 1968, 1970, 1972},
              kIndoorCpu[] = {1979, 1977, 1981, 1983, 1985, 1987, 1989}, kIndoorDif[] = {1994, 1996, 1998};
constexpr s16 kOutdoorTracks[] = {1826, 1829, 1841, 1844, 1847, 1838, 1832, 1835},
              kOutdoorPics[] = {1827, 1830, 1842, 1845, 1848, 1839, 1833, 1836},
              kOutdoorLaps[] = {1854, 1856, 1858, 1860},
              kOutdoorCpu[] = {1867, 1865, 1869, 1871, 1873, 1875, 1877}, kOutdoorDif[] = {1882, 1884, 1886};

// The initialisers are positional, so a field added to or moved within SettingsScreen needs the
// same change in all four records. The empty braces and nulls at the end are the node pointers
// that the initial update fills.
SettingsScreen bajaScreen = {25,
                             TRACKTYPE_BAJA,
                             1714,
                             {1728, 1747, 1758, 1771},
                             {1745, 1756, 1769, 1778},
                             {kBajaTracks, kBajaLaps, kBajaCpu, kBajaDif},
                             kBajaPics,
                             1802,
                             1803,
                             1784,
                             1790,
                             Baja_ItemCurrent,
                             Baja_ItemCount,
                             Baja_Defaults,
                             Baja_Defaults_Count,
                             &modenum_bajascreen,
                             &bTrackBonusTextOffset,
                             {},
                             {},
                             {},
                             {},
                             nullptr,
                             nullptr};
SettingsScreen freeScreen = {24,
                             TRACKTYPE_FREESTYLE,
                             1629,
                             {1641, 1657, 1668, 1701},
                             {1655, 1666, 1675, 1706},
                             {kFreeTracks, kFreeTime, kFreeDiff, kFreeTag},
                             kFreePics,
                             1699,
                             1700,
                             1681,
                             1687,
                             Free_ItemCurrent,
                             Free_ItemCount,
                             nullptr,
                             nullptr,
                             &modenum_freescreen,
                             &fTrackBonusTextOffset,
                             {},
                             {},
                             {},
                             {},
                             nullptr,
                             nullptr};
SettingsScreen indoorScreen = {27,
                               TRACKTYPE_INDOOR,
                               1919,
                               {1936, 1964, 1975, 1992},
                               {2017, 1973, 1990, 1999},
                               {kIndoorTracks, kIndoorLaps, kIndoorCpu, kIndoorDif},
                               kIndoorPics,
                               2024,
                               2025,
                               2005,
                               2011,
                               Indoor_ItemCurrent,
                               Indoor_ItemCount,
                               Indoor_Defaults,
                               Indoor_Defaults_Count,
                               &modenum_indoorscreen,
                               &iTrackBonusTextOffset,
                               {},
                               {},
                               {},
                               {},
                               nullptr,
                               nullptr};
SettingsScreen outdoorScreen = {26,
                                TRACKTYPE_OUTDOOR,
                                1810,
                                {1824, 1852, 1863, 1880},
                                {1850, 1861, 1878, 1887},
                                {kOutdoorTracks, kOutdoorLaps, kOutdoorCpu, kOutdoorDif},
                                kOutdoorPics,
                                1911,
                                1912,
                                1893,
                                1899,
                                Outdoor_ItemCurrent,
                                Outdoor_ItemCount,
                                Outdoor_Defaults,
                                Outdoor_Defaults_Count,
                                &modenum_OUTDOORscreen,
                                &oTrackBonusTextOffset,
                                {},
                                {},
                                {},
                                {},
                                nullptr,
                                nullptr};

bool isFree(const SettingsScreen& s) { return s.type == TRACKTYPE_FREESTYLE; }
// Limited to 1 or 2 because players() - 1 indexes the default tables, which have two entries.
s32 players() { return playerx == 2 ? 2 : 1; }

// The number of value nodes of a row: the one-player counts (Freestyle: its own).
s32 nodeCount(const SettingsScreen& s, s32 r) { return isFree(s) ? Free_ItemCount[r] : s.defaultCount[0][r]; }

// An index out of range reads as track 0 without changing the stored selection, so callers can use
// the result to index the track tables.
s32 trackIndex(const SettingsScreen& s) {
    const s32 k = s.current[0];
    return k >= 0 && k < s.count[0] ? k : 0;
}

// For Indoor and Outdoor only; the other two events number their tracks instead of using codes.
const char* menuCode(const SettingsScreen& s, s32 k) {
    return s.type == TRACKTYPE_INDOOR ? iWorldsBin[k] : oWorldsBin[k];
}

// Baja tracks are worlds 0 to 4 and Freestyle tracks follow from 5, so Freestyle track 2 is world
// 7. Indoor and Outdoor ask the game options by file name, for instance "i05.bin". Without game
// options the result is -1, which bonusWon treats as nothing won.
s32 worldIndex(const SettingsScreen& s) {
    const s32 k = trackIndex(s);
    if (s.type == TRACKTYPE_BAJA) return k;
    if (isFree(s)) return k + 5;
    char name[24];
    x_strcpy(name, menuCode(s, k));
    x_strcat(name, ".bin");
    return GO ? GO->getWorldIndex(name) : -1;
}

bool bonusWon(s32 world, s32 i) {
    // The range test comes first because worldIndex can return -1, which must not reach the array.
    return world >= 0 && world < kNumWorlds && OptionsFile.trackBonuses[world][i] == 1;
}

// Bonuses count only for one player's default race; difficulty and track are free.
bool bonusRule(const SettingsScreen& s) {
    // Freestyle needs one player and time index 1, the value reset also restores.
    if (isFree(s)) return s.current[1] == 1 && playerx == 1;
    // Lap index 0 and the last rider index of a one-player race. Two-player rows have only three
    // rider values, indices 0 to 2, so a two-player race cannot reach 4 or 6 and is excluded
    // without a test of its own.
    return s.current[1] == 0 && s.current[2] == (s.type == TRACKTYPE_BAJA ? 4 : 6);
}

// Progress 0, 1 or 2 of the event in the careers: the last slot with a won Amateur series decides.
s32 careerProgress(TrackType type) {
    s32 progress = 0;
    // Each event has three consecutive statuses, starting with Amateur: a type of 2 reads statuses
    // 6 and 7 here.
    const s32 series = type * 3;
    // A later slot replaces the result of an earlier one. If slot 0 has won both series and slot 1
    // only the Amateur one, the result is 1; slots without an Amateur win leave it alone.
    for (s32 i = 0; i < kNumCareerSlots; ++i)
        if (CareerFile[i].status[series] == 1) progress = CareerFile[i].status[series + 1] == 1 ? 2 : 1;
    return progress;
}

// Needs the lock node looked up and setUpLockedTracks already run for this event, which is why the
// initial update calls it after both.
void showLock(SettingsScreen& s) { s.locked->Alpha = unlockedTracks[s.type][trackIndex(s)] ? 0 : 255; }

void showPicture(SettingsScreen& s) {
    // All pictures are hidden before one is shown, so the previous track need not be known. The
    // limit of 8 is the size of the pics array.
    for (s32 k = 0; k < s.count[0] && k < 8; ++k) s.pics[k]->Alpha = 0;
    s.pics[trackIndex(s)]->Alpha = 255;
}

void showRow(SettingsScreen& s, s32 r) {
    // Hides by node count, not by the selectable count. With two players the Baja rider row offers
    // three values but has five nodes, and the last two must be hidden as well.
    for (s32 v = 0; v < nodeCount(s, r); ++v) s.values[r][v]->Alpha = 0;
    const s32 cur = s.current[r];
    if (cur >= 0 && cur < nodeCount(s, r)) s.values[r][cur]->Alpha = 255;
}

void loadBonuses(SettingsScreen& s) {
    // One sub-file per track: with a base of 40, track 3 loads sub-file 43. A base of 0 is passed
    // on as 0, which clears the texts instead of loading one.
    FE_LoadBonusTexts(*s.textOffset ? static_cast<u32>(*s.textOffset + trackIndex(s)) : 0);
}

// Without tag mode the fourth Freestyle row is left out of the wrap, so the selection cannot land
// on a hidden row.
s32 lastRow(const SettingsScreen& s) { return isFree(s) && !tagOn ? 2 : 3; }

s32 initialUpdate(SettingsScreen& s, _smdlhdr* This) {
    if (isFree(s)) {
        // Freestyle keeps its selections between visits, so they are only checked against the
        // counts here; an index out of range goes back to 0.
        for (s32 r = 0; r < 4; ++r)
            if (s.current[r] < 0 || s.current[r] >= s.count[r]) s.current[r] = 0;
        // The tag row needs both the cheat's bit in the cheat list and at least two players. It is
        // worked out on each visit, as either may have changed.
        tagOn = GO && (GO->_cheatList & (1u << CHEAT_TAG_MODE)) && playerx >= 2 ? 1 : 0;
    } else {
        // Selections and counts are taken from the same player entry, so each default lies within
        // its row's range.
        x_memcpy(s.current, s.defaults[players() - 1], 4);
        x_memcpy(s.count, s.defaultCount[players() - 1], 4);
    }
    const s32 progress = careerProgress(s.type);
    *s.textOffset = static_cast<s32>(getTrackBonusTextOffset(s.type));
    *s.row = 0;
    FE_StartTitle(s.title);
    // Looks up the nodes of the longer one-player rows even for two players, since showRow clears
    // that many.
    for (s32 r = 0; r < 4; ++r)
        for (s32 v = 0; v < nodeCount(s, r); ++v) s.values[r][v] = FE_Node(s.valueIds[r][v]);
    s.loading = FE_Node(s.loadingId);
    s.loading->Alpha = 0;
    for (s32 k = 0; k < s.count[0]; ++k) s.pics[k] = FE_Node(s.picIds[k]);
    for (s32 r = 0; r < 4; ++r) {
        s.bars[r] = FE_Node(s.barIds[r]);
        s.labels[r] = FE_Node(s.labelIds[r]);
    }
    // Pictures and values can be set only now that their nodes have been looked up above.
    showPicture(s);
    for (s32 r = 0; r < 4; ++r) showRow(s, r);
    // 127 is the dimmed state of a bar; the selected row's bar has 255. All are dimmed first and
    // row 0, the starting row, is lit below.
    for (s32 r = 0; r < 4; ++r) s.bars[r]->Alpha = 127;
    if (isFree(s)) {
        // Without the tag row its label and bar are hidden rather than dimmed.
        s.labels[3]->Alpha = tagOn ? 255 : 0;
        if (!tagOn) s.bars[3]->Alpha = 0;
    }
    s.bars[0]->Alpha = 255;
    // The focus starts on the label of row 0 so that it agrees with the row index set above.
    FE_SetDefaultFocus(This, s.labels[0]);
    loadBonuses(s);
    s.locked = FE_Node(s.lockId);
    // The career progress decides which tracks are open, and this has to be settled before
    // showLock reads unlockedTracks.
    setUpLockedTracks(s.type, progress);
    showLock(s);
    track = worldIndex(s);
    for (s32 i = 0; i < 5; ++i) {
        GoldTrophies[i] = FE_Node(s.goldId + i);
        SilverTrophies[i] = FE_Node(s.silverId + i);
        // Shows what has been won on this track whatever the settings; render applies the bonus
        // rule as well when it sets the trophies again.
        const bool won = bonusWon(track, i);
        GoldTrophies[i]->Alpha = won ? 255 : 0;
        SilverTrophies[i]->Alpha = won ? 0 : 255;
    }
    SM_AcknowledgeMsg();
    return 0;
}

// Rows wrap at both ends; the focus follows along the resource's links.
s32 changeRow(SettingsScreen& s, s32 dir) {
    // The last row depends on tag mode, so a stored row beyond it is first brought back to 0.
    const s32 last = lastRow(s);
    s32 r = *s.row;
    if (r < 0 || r > last) r = 0;
    s.bars[r]->Alpha = 127;
    // With last at 3, Down from row 3 goes to 0 and Up from row 0 goes to 3; with last at 2 the
    // wrap is between 2 and 0.
    r = dir < 0 ? (r == 0 ? last : r - 1) : (r >= last ? 0 : r + 1);
    *s.row = static_cast<s8>(r);
    s.bars[r]->Alpha = 255;
    FE_PlayCue(0, 1);
    // Returns without acknowledging the message, which leaves the focus move to the screen
    // manager.
    return 0;
}

s32 changeValue(SettingsScreen& s, s32 dir) {
    // Only the moment of the cue differs: Indoor and Outdoor play it before the change, Baja and
    // Freestyle after it.
    const bool cueFirst = s.type == TRACKTYPE_INDOOR || s.type == TRACKTYPE_OUTDOOR;
    if (cueFirst) FE_PlayCue(2, 3);
    const s32 r = *s.row >= 0 && *s.row <= 3 ? *s.row : 0;
    // The selectable count limits the step, while the node count guards access to the nodes; for
    // two players the first can be smaller.
    const s32 n = s.count[r];
    if (n > 0) {
        s32 v = s.current[r];
        if (v >= 0 && v < nodeCount(s, r)) s.values[r][v]->Alpha = 0;
        if (v < 0 || v >= n) v = 0;
        // Wraps at both ends. In a row of three, Right from 2 gives 0 and Left from 0 gives 2. An
        // index out of range has been made 0 beforehand, so the step starts from there.
        v = dir < 0 ? (v > 0 ? v - 1 : n - 1) : (v < n - 1 ? v + 1 : 0);
        s.current[r] = static_cast<s8>(v);
        if (v < nodeCount(s, r)) s.values[r][v]->Alpha = 255;
    }
    showLock(s);
    // The picture and the bonus names depend on the track alone, so the other rows skip the
    // reload.
    if (r == 0) {
        showPicture(s);
        loadBonuses(s);
    }
    if (!cueFirst) FE_PlayCue(2, 3);
    SM_AcknowledgeMsg();
    return 0;
}

s32 accept(SettingsScreen& s, _smdlhdr* This) {
    // Accept does nothing until the fade-in has all but finished, so a press carried over from the
    // previous screen cannot start a race.
    if (This->Alpha < 254) return 0;
    const s32 k = trackIndex(s);
    // A locked track plays the same cue as Cancel and leaves the race globals as they were.
    if (!unlockedTracks[s.type][k]) {
        FE_PlayCue(8, 9);
        return 0;
    }
    if (s.type == TRACKTYPE_BAJA || isFree(s)) {
        // Baja and Freestyle write the track number, counted from 1, as two digits: index 4 gives
        // "05". The first character of fn is not touched here.
        fn[1] = static_cast<char>('0' + (k + 1) / 10);
        fn[2] = static_cast<char>('0' + (k + 1) % 10);
    } else {
        // Copies the three letters of the code without its terminator.
        x_memcpy(fn, menuCode(s, k), 3);
    }
    if (isFree(s)) {
        // Freestyle has no computer riders and its second row is a time, so timeOrLapx is 0 and
        // durx holds the time index; in the other events timeOrLapx is 1 and durx is the lap
        // index.
        timeOrLapx = 0;
        cpux = 0;
        durx = s.current[1];
        diffx = s.current[2];
        // The tag selection outlives the visit, so it counts only while the row is offered;
        // otherwise an old choice would switch tag mode on.
        tagx = tagOn == 1 ? s.current[3] : 0;
    } else {
        durx = s.current[1];
        cpux = s.current[2];
        diffx = s.current[3];
        timeOrLapx = 1;
    }
    FE_PlayCue(6, 7);
    s.loading->Alpha = 255;
    inCareer = 0;
    Doneflag = 1;
    // Cleared only when the settings meet the bonus rule, the same test that decides what the
    // bonus panel shows.
    if (GO) GO->bonusAwardDirtyBit = bonusRule(s) ? 0 : 1;
    SM_AcknowledgeMsg();
    return 0;
}

// The bonus panel, drawn after the display lists.
s32 render(SettingsScreen& s, s32 Param1) {
    // Draws only when Param1 is set, and otherwise returns without acknowledging the message.
    if (!Param1) return 0;
    // Worked out again on each draw because Left and Right change the track without updating this
    // variable.
    track = worldIndex(s);
    const bool counts = bonusRule(s);
    const s32 lang = GO ? GO->_language : 0;
    for (s32 i = 0; i < 5; ++i) {
        // Lines are 28 apart, from 232 for the first bonus to 344 for the fifth.
        const s32 y = 232 + 28 * i;
        // With settings that cannot win bonuses all five trophies turn silver, even those already
        // won; going back to the default settings brings the gold ones back.
        const bool won = counts && bonusWon(track, i);
        GoldTrophies[i]->Alpha = won ? 255 : 0;
        SilverTrophies[i]->Alpha = won ? 0 : 255;
        // Without a menu font the names are skipped, but the trophies above are still kept up to
        // date.
        if (!f_fe) continue;
        if (counts) {
            char text[kBonusRecord];
            // Copies name i out of the loaded sub-file into a local buffer the size of one record.
            trackBonusText(iBonuses, iBonusesLength, i, text);
            kvFontPrintfXY(f_fe, 120, y, "%s", text);
        } else if (lang >= 0 && lang <= 4) {
            kvFontPrintfXY(f_fe, 120, y, "%s", kUnavailable[lang]);
        }
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 reset(SettingsScreen& s) {
    FE_PlayCue(8, 9);
    if (isFree(s)) {
        // Restores time and difficulty to index 1. The track and the tag choice stay as selected.
        s.current[1] = 1;
        s.current[2] = 1;
    } else {
        // Starts at row 1 to keep the chosen track, so picture, lock and bonus names need no
        // refresh.
        for (s32 r = 1; r < 4; ++r) s.current[r] = s.defaults[players() - 1][r];
    }
    for (s32 r = 1; r < 4; ++r) showRow(s, r);
    SM_AcknowledgeMsg();
    return 0;
}

// The message table holds plain function pointers with no room for a context, so the screen's
// record is bound as a template argument and each screen gets its own handlers.
template <SettingsScreen* S> s32 OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    return initialUpdate(*S, This);
}
s32 OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    // Left unacknowledged so that the screen manager goes back.
    FE_PlayCue(8, 9);
    return 0;
}
template <SettingsScreen* S> s32 OnAccept(_smdlhdr* This, s32, s32, s32, s32) { return accept(*S, This); }
template <SettingsScreen* S> s32 OnUp(_smdlhdr*, s32, s32, s32, s32) { return changeRow(*S, -1); }
template <SettingsScreen* S> s32 OnDown(_smdlhdr*, s32, s32, s32, s32) { return changeRow(*S, 1); }
template <SettingsScreen* S> s32 OnLeft(_smdlhdr*, s32, s32, s32, s32) { return changeValue(*S, -1); }
template <SettingsScreen* S> s32 OnRight(_smdlhdr*, s32, s32, s32, s32) { return changeValue(*S, 1); }
template <SettingsScreen* S> s32 OnRender(_smdlhdr*, s32, s32 Param1, s32, s32) { return render(*S, Param1); }
template <SettingsScreen* S> s32 OnCircle(_smdlhdr*, s32, s32, s32, s32) { return reset(*S); }

// Builds one screen's table. ID and SCREEN must belong together, since nothing checks that the
// record matches the screen number. Sync and Cancel need no record, so all four tables share those
// handlers.
#define SETTINGS_MAP(NAME, ID, SCREEN)                                                                       \
    const _sm_msgmapstruct NAME[] = {                                                                        \
        {SM_MSG_INITIALUPDATE, ID, OnInitialUpdate<&SCREEN>},                                                \
        {SM_MSG_SYNC, ID, FE_StandardSync},                                                                  \
        {SM_MSG_CANCEL, ID, OnCancel},                                                                       \
        {SM_MSG_ACCEPT, ID, OnAccept<&SCREEN>},                                                              \
        {SM_MSG_UP, ID, OnUp<&SCREEN>},                                                                      \
        {SM_MSG_DOWN, ID, OnDown<&SCREEN>},                                                                  \
        {SM_MSG_LEFT, ID, OnLeft<&SCREEN>},                                                                  \
        {SM_MSG_RIGHT, ID, OnRight<&SCREEN>},                                                                \
        {SM_MSG_RENDER, ID, OnRender<&SCREEN>},                                                              \
        {SM_MSG_CIRCLE, ID, OnCircle<&SCREEN>},                                                              \
        {0, 0, nullptr},                                                                                     \
    }
SETTINGS_MAP(kBajaMap, 25, bajaScreen);
SETTINGS_MAP(kFreeMap, 24, freeScreen);
SETTINGS_MAP(kIndoorMap, 27, indoorScreen);
SETTINGS_MAP(kOutdoorMap, 26, outdoorScreen);
#undef SETTINGS_MAP
} // namespace

void FE_LoadBonusTexts(u32 subFile) {
    // Cleared first, so that an early return or a failed load leaves null and 0 rather than the
    // previous track's names.
    iBonuses = nullptr;
    iBonusesLength = 0;
    if (!subFile || !masterFileCO) return;
    // Creates the shared file manager if nothing has done so yet.
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    iBonuses = static_cast<const char*>(CFileManager::fileManagerPtr->loadSubFile(masterFileCO, subFile));
    iBonusesLength = iBonuses ? CFileManager::fileManagerPtr->getSubFileLength(masterFileCO, subFile) : 0;
}

s32 BajaProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kBajaMap, This, Msg, Param1, Param2, Param3);
}
s32 FreeProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kFreeMap, This, Msg, Param1, Param2, Param3);
}
s32 IndoorProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kIndoorMap, This, Msg, Param1, Param2, Param3);
}
s32 OutdoorProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kOutdoorMap, This, Msg, Param1, Param2, Param3);
}
