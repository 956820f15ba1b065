// The career launch (screen 7): marks the race a career race and ends the front end; for the one frame
// still drawn it shows the track's picture, its five bonus texts and the bonus trophies earned on it.
#include "Frontend/FEFrontend.h"

#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"

#include "Common/FileManager.h"
#include "GameOptions.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

#include <initializer_list>

// On entry it turns the three-character code in fn into a track type, a picture index and a text
// position; the first two choose the group and picture to show, the third chooses a sub-file of
// the master pack. Rendering takes its texts from iBonuses, so the initial update has to run
// first. The trophies are keyed differently, by the world index of the code with ".bin" appended.
// The handlers share their state through the variables of the unnamed namespace, and the key
// handlers merely consume their message.
const u32 iBonMap[8] = {4, 6, 5, 0, 1, 7, 2, 3};
// Both tables are indexed by the picture index k and give the text position within the track type:
// i02 has k 0 and iBonMap gives 4, o09 has k 1 and oBonMap gives 4. Each holds 0 to 7 once, so two
// tracks of a type never share a text position.
const u32 oBonMap[8] = {0, 4, 1, 6, 7, 5, 2, 3};

namespace {

// Five bonus texts of 100 characters, a master-pack sub-file used in place.
struct TrackBonuses {
    // Laid straight over the loaded data, so the 500 bytes must match the sub-file; another field
    // or width would shift the texts and alter the length check.
    char names[5][100];
};

const TrackBonuses* iBonuses = nullptr;
s32 track = -1;
char name[10] = {};

_smdlhdr* BajaCGroup = nullptr;
_smdlhdr* IndoorCGroup = nullptr;
_smdlhdr* OutdoorCGroup = nullptr;
_smdlhdr* FreeCGroup = nullptr;
_smdlhdr* BajaChild[5] = {};
_smdlhdr* IndoorChild[8] = {};
_smdlhdr* OutdoorChild[8] = {};
_smdlhdr* FreeChild[4] = {};
_smdlhdr* GoldTrophies[5] = {};
_smdlhdr* SilverTrophies[5] = {};

// N is deduced from both arrays, so an id list of the wrong length does not compile. Every node is
// hidden here and the caller shows the chosen one.
template <int N> void find(_smdlhdr* (&nodes)[N], const s32 (&ids)[N]) {
    for (int i = 0; i < N; ++i) {
        nodes[i] = FE_Node(ids[i]);
        FE_SetAlpha(nodes[i], 0);
    }
}

// The picture child and the bonus texts' place in the quick-race order of a track code; false for a code
// that names no track of its type.
bool placeOf(const char* code, int* type, int* k, int* position) {
    const int d = code[2] - '0';
    // Codes are a letter and two digits, the first 0, except Indoor's "i10".
    const bool i10 = code[0] == 'i' && code[1] == '1' && d == 0;
    // A false return leaves the three outputs unwritten. "b12" and "o10" stop here.
    if ((code[1] != '0' && !i10) || d < 0 || d > 9) return false;
    switch (code[0]) {
    case 'b':
        if (d < 1 || d > 5) return false;
        *type = TRACKTYPE_BAJA, *k = d - 1, *position = d - 1;
        return true;
    case 'f':
        if (d < 1 || d > 4) return false;
        *type = TRACKTYPE_FREESTYLE, *k = d - 1, *position = d - 1;
        return true;
    case 'i':
        // There is no i01 or i06, so the remaining digits close up to k 0 to 7: i05 gives 3, i07
        // gives 4, i10 gives 7.
        if (i10)
            *k = 7;
        else if (d >= 2 && d <= 5)
            *k = d - 2;
        else if (d >= 7 && d <= 9)
            *k = d - 3;
        else
            return false;
        *type = TRACKTYPE_INDOOR, *position = static_cast<int>(iBonMap[*k] & 0xFF);
        return true;
    case 'o':
        // There is no o02, and o09 takes the k it leaves free, 1. The others use d - 1, so o03
        // gives 2 and o08 gives 7.
        if (d == 9)
            *k = 1;
        else if (d == 1 || (d >= 3 && d <= 8))
            *k = d - 1;
        else
            return false;
        *type = TRACKTYPE_OUTDOOR, *position = static_cast<int>(oBonMap[*k] & 0xFF);
        return true;
    default: return false;
    }
}

s32 CareerLaunch_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    inCareer = 1;
    playerx = 1;
    Doneflag = 1;
    BajaCGroup = FE_Node(451);
    IndoorCGroup = FE_Node(423);
    OutdoorCGroup = FE_Node(395);
    FreeCGroup = FE_Node(423);
    for (_smdlhdr* g : {BajaCGroup, IndoorCGroup, OutdoorCGroup, FreeCGroup}) FE_SetAlpha(g, 0);
    find(BajaChild, {452, 455, 458, 461, 464});
    find(IndoorChild, {424, 427, 430, 433, 436, 439, 442, 445});
    find(OutdoorChild, {396, 414, 399, 402, 417, 405, 408, 411});
    find(FreeChild, {471, 474, 477, 480});
    iBonuses = nullptr;
    track = -1;
    int type = 0, k = 0, position = 0;
    // By now the groups and pictures are hidden and iBonuses is null, so after a bad code the
    // render pass prints no texts.
    if (!placeOf(fn, &type, &k, &position)) {
        x_printf("Career launch: \"%.3s\" is no track code.\n", fn);
        SM_AcknowledgeMsg();
        return 0;
    }
    _smdlhdr* const groups[4] = {BajaCGroup, IndoorCGroup, OutdoorCGroup, FreeCGroup};
    // All four entries are evaluated whatever the type is, and k can be 7, so the modulo keeps the
    // shorter arrays in bounds; it changes nothing for a k of their own type. The order of both
    // arrays must follow the TRACKTYPE values.
    _smdlhdr* const child[4] = {BajaChild[k % 5], IndoorChild[k], OutdoorChild[k], FreeChild[k % 4]};
    FE_SetAlpha(groups[type], 255);
    FE_SetAlpha(child[type], 255);
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager();
    const u32 sub = getTrackBonusTextOffset(type) + static_cast<u32>(position);
    // A sub-file shorter than the struct would be read past its end, so it is not loaded and
    // iBonuses stays null.
    if (masterFileCO && CFileManager::fileManagerPtr->getSubFileLength(masterFileCO, sub) >=
                            static_cast<s32>(sizeof(TrackBonuses)))
        iBonuses =
            static_cast<const TrackBonuses*>(CFileManager::fileManagerPtr->loadSubFile(masterFileCO, sub));
    else
        x_printf("Career launch: no bonus texts in sub-file %u.\n", sub);
    static const s32 kGold[5] = {490, 491, 492, 493, 494};
    static const s32 kSilver[5] = {496, 497, 498, 499, 500};
    for (int i = 0; i < 5; ++i) {
        GoldTrophies[i] = FE_Node(kGold[i]);
        SilverTrophies[i] = FE_Node(kSilver[i]);
    }
    x_strncpy(name, fn, 3);
    // x_strncpy with a count of 3 copies no terminator from a longer code, and x_strcat needs one.
    // "b01" becomes "b01.bin", 8 of the 10 bytes with its terminator.
    name[3] = 0;
    x_strcat(name, ".bin");
    track = GO->getWorldIndex(name);
    // The index goes straight into trackBonuses, so an unknown world must be stopped here.
    if (track >= 0 && track < kNumWorlds) {
        for (int i = 0; i < 5; ++i) {
            // Any value other than 1 leaves both trophy nodes as they were.
            if (OptionsFile.trackBonuses[track][i] == 1) {
                FE_SetAlpha(GoldTrophies[i], 255);
                FE_SetAlpha(SilverTrophies[i], 0);
            }
        }
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerLaunch_OnRender(_smdlhdr*, s32, s32 pass, s32, s32) {
    if (pass == 0) return 0;
    if (iBonuses) {
        // The precision stops at 99 characters, so a slot without a terminator cannot run into the
        // next one. The rows fall at y 232, 260, 288, 316 and 344.
        for (int i = 0; i < 5; ++i) kvFontPrintfXY(f_fe, 120, 232 + 28 * i, "%.99s", iBonuses->names[i]);
    }
    SM_AcknowledgeMsg();
    return 0;
}

// No input leaves the screen: the front end ends at the end of this frame.
s32 CareerLaunch_OnCancel(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerLaunch_OnAccept(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerLaunch_OnDown(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerLaunch_OnUp(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerLaunch_OnRight(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }
s32 CareerLaunch_OnLeft(_smdlhdr*, s32, s32, s32, s32) { return FE_Consume(); }

// The walk is given no length, so the zero row has to stay last.
const _sm_msgmapstruct kCareerLaunchMap[] = {
    {SM_MSG_INITIALUPDATE, 7, CareerLaunch_OnInitialUpdate},
    {SM_MSG_CANCEL, 7, CareerLaunch_OnCancel},
    {SM_MSG_RENDER, 7, CareerLaunch_OnRender},
    {SM_MSG_ACCEPT, 7, CareerLaunch_OnAccept},
    {SM_MSG_DOWN, 7, CareerLaunch_OnDown},
    {SM_MSG_UP, 7, CareerLaunch_OnUp},
    {SM_MSG_RIGHT, 7, CareerLaunch_OnRight},
    {SM_MSG_LEFT, 7, CareerLaunch_OnLeft},
    {0, 0, nullptr},
};

} // namespace

s32 CareerLaunchProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerLaunchMap, This, Msg, Param1, Param2, Param3);
}
