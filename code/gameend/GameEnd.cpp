/*
 * Draws the screen shown after a race and records its results in the game options. The constructor
 * loads pictures and fonts, initEndGameStats switches the screen on and hands the players'
 * controllers to its menu, and render then redraws it each frame. render picks the upper list by
 * track type and number of players, adds the menu, and fills the lower part with track bonuses or
 * the two-player table. Drawing also advances the animations and writes results, so those writes
 * either repeat the same values or are guarded by a flag.
 */
#include "gameend/GameEnd.h"

#include "Bases/MODEL/model.h"
#include "Common/PackTexture.h"
#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "Models/HavokBike.h"
#include "PauseMenu.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "Stats/TrackBonus.h"
#include "gameend/GameEndObj.h"
#include "hal/control.h"
#include "hal/display.h"
#include "particle/random.h"
#include "util/font/font.h"

#include <cmath>
#include <cstdio>

namespace {

// A float holds this value exactly, so shownTime can compare with ==.
constexpr f32 kNotFinished = 100000000.0f; // finishTime until the racer finishes
constexpr f32 kRetiredAfter = 30.0f;       // s behind racer 0, one player

// Counted in draws of an earned bonus, not in seconds.
s32 restDelay() { return static_cast<s32>(GetRandomNumber(20.0f, 100.0f)); }

// Null for an index outside the race, so callers test the result and not the index.
HavokBike* racer(u32 i) { return i < 8 && i < CRqGame::numOfTotalRacers ? CRqGame::bike[i] : nullptr; }

// A racer still on the way is listed with the running race time.
f32 shownTime(const CStats& s) { return s.finishTime == kNotFinished ? s.raceTime : s.finishTime; }

// Row r of a 1-based race position; a position outside 1..8 is drawn on row 0.
s32 rowOf(HavokBike* b) {
    const s32 pos = b->bikeStats.getRacePosition();
    return pos >= 1 && pos <= 8 ? pos - 1 : 0;
}

// The callers pass 1 to 8, so numbers such as 11 or 21 need no case of their own.
void ordinal(_font* f, s32 x, s32 y, s32 n) {
    if (!f) return;
    if (n == 1)
        kvFontPrintfXY(f, x, y, "%ist", n);
    else if (n == 2)
        kvFontPrintfXY(f, x, y, "%ind", n);
    else if (n == 3)
        kvFontPrintfXY(f, x, y, "%ird", n);
    else
        kvFontPrintfXY(f, x, y, "%ith", n);
}

void text(_font* f, s32 x, s32 y, const char* s) {
    if (f) kvFontPrintfXY(f, x, y, "%s", s);
}

s32 language() {
    const CGameOptions* o = CRqGame::gameOptions;
    // Limited to 0..4 because the title tables have five entries; callers turn -1 into no title.
    return o && o->_language >= 0 && o->_language <= 4 ? o->_language : -1;
}

void title(_font* f, const char* s) {
    if (!f || !s) return;
    kvFontSetHorizontalAlignment(f, 1);
    kvFontPrintfXY(f, 0, -185, "%s", s);
    // The font is shared with the lists, which are drawn with alignment 0.
    kvFontSetHorizontalAlignment(f, 0);
}

} // namespace

void formatRaceTime(char* out, u32 size, f32 t, const char* prefix) {
    f32 mf = std::floor(t / 60.0f);
    // The seconds are taken before the minutes are capped, so 6000 s shows as 99.00.00, not as 99
    // minutes and the remaining time.
    f32 s = t - 60.0f * mf;
    // Written as a negated range so that a value that is not a number fails it as well; the cast
    // to an integer below needs a value in range.
    if (!(mf >= 0.0f && mf <= 99.0f)) mf = 99.0f; // also a time that is not a number
    if (!(s <= 99.99f)) s = 99.99f;
    const s32 m = static_cast<s32>(mf);
    const double sd = static_cast<double>(s);
    // The leading zeros are literal text, because %2.2f never pads a number with two decimals:
    // 65.25 s becomes 01.05.25 and 75.5 s becomes 01.15.50.
    if (s < 10.0f && m < 10)
        std::snprintf(out, size, "%s0%i.0%2.2f", prefix, m, sd);
    else if (s < 10.0f)
        std::snprintf(out, size, "%s%i.0%2.2f", prefix, m, sd);
    else if (m < 10)
        std::snprintf(out, size, "%s0%i.%2.2f", prefix, m, sd);
    else
        std::snprintf(out, size, "%s%i.%2.2f", prefix, m, sd);
}

CGameEnd::CGameEnd(_kv_view* view, void* packedFile, int*, int endObjectId, int hudId)
    : C3DViewObject(endObjectId, -1), gameEndData{}, _gameEndView(view), hud_id(hudId) {
    for (s32 i = 0; i < 5; ++i) {
        _trophyDelayCounter[i] = 0;
        _trophyFrame[i] = 0;
        // A random start for each slot keeps the earned bonuses from turning in step.
        _trophyRotDelay[i] = restDelay();
    }
    _pulseCounter = 0;
    _pulseIncer = 8;
    _twoPlayerInited = 0;
    _perfectCountBit = 0;
    gameEndData.oldActiveObj = -1;
    _CGameEndData& d = gameEndData;
    // Set before the early return, so that without a pack the ids say "no picture"; the fonts are
    // then null, which the text helpers test.
    for (s32* id : {&d.resultScreenFrameID, &d.resultScreenBarID, &d.placeIconID, &d.placeIconID2,
                    &d.perfectID, &d.buttonHId})
        *id = -1;
    for (s32& id : d.bonusIDS) id = -1;
    if (!packedFile) return;
    d.resultScreenFrameID = addPackTexture(packedFile, 225);
    d.resultScreenBarID = addPackTexture(packedFile, 224);
    d.placeIconID = addPackTexture(packedFile, 181);
    d.placeIconID2 = addPackTexture(packedFile, 182);
    d.perfectID = addPackTexture(packedFile, 189);
    for (u32 i = 0; i < 6; ++i) d.bonusIDS[i] = addPackTexture(packedFile, 183 + i);
    d.buttonHId = addPackTexture(packedFile, 200);
    d.statFont18 = overlayFont(packedFile, 11, "uni18.fnt");
    d.statFont25 = overlayFont(packedFile, 15, "uni25yel.fnt");
    d.font18Yellow = overlayFont(packedFile, 14, "uni18yel.fnt");
}

void CGameEnd::initEndGameStats() {
    // Just the first call may pass: a second one would store this screen's own object id as
    // oldActiveObj and lose the one to go back to.
    if (!getGameEndInited()) setGameEndInited(1);
}

void CGameEnd::setGameEndInited(unsigned int on) {
    // A 0 is ignored, so this call cannot switch the screen off.
    if (!on) return;
    gameEndData.gameEndOnOff = 1;
    for (u32 i = 0; i < CRqGame::numOfHumanRacers && i < 2; ++i) {
        CRQGameController* c = CRqGame::controller[i];
        if (!c) continue;
        c->setState(STATE_ENDGAME);
        gameEndData.oldActiveObj = c->_activeObject;
        // From here on the controller's active object is the end menu.
        c->_activeObject = modelObjectId;
    }
    if (CGameOptions* o = CRqGame::gameOptions)
        for (u32 i = 0; i < 8; ++i)
            if (HavokBike* b = racer(i)) {
                o->sInfo[i].riderPos = b->bikeStats.getRacePosition();
                o->sInfo[i].isHuman = b->isCPU;
            }
    kvControlUnlockPads();
}

void CGameEnd::renderSprite(short x, short y, unsigned short halfWidth, unsigned short halfHeight,
                            kv_texture_handle*, int texId, int pulse) {
    // Each call moves the pulse on, also for a sprite that does not use it, so the pulse speed
    // depends on how many sprites a frame draws.
    stepPulse(_pulseCounter, _pulseIncer);
    const f32 cx = static_cast<f32>(x + gameEndData.menuPosX),
              cy = static_cast<f32>(y + gameEndData.menuPosY);
    drawOverlayQuad(texId, cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight, 128, 128, 128,
                    pulse ? static_cast<u32>(_pulseCounter + 64) : 128);
}

void CGameEnd::drawCurrentBonusPic(int earned, int, int slot) {
    if (slot < 0 || slot > 4) return;
    s32 tex = gameEndData.bonusIDS[0];
    if (earned) {
        // The picture is chosen before the counters move, so a change shows on the next draw.
        tex = gameEndData.bonusIDS[_trophyFrame[slot]];
        if (_trophyRotDelay[slot] > 0) {
            --_trophyRotDelay[slot];
        } else if (_trophyDelayCounter[slot] < 3) {
            // Three draws count up and the fourth moves on, so each picture lasts four draws and a
            // turn of six takes 24. After picture 5 the slot returns to picture 0 and rests again.
            ++_trophyDelayCounter[slot];
        } else {
            _trophyDelayCounter[slot] = 0;
            if (++_trophyFrame[slot] > 5) {
                _trophyFrame[slot] = 0;
                _trophyRotDelay[slot] = restDelay();
            }
        }
    }
    // Rows are 27 apart: slot 2 runs from 94 to 119.
    const f32 top = static_cast<f32>(40 + 27 * slot), bottom = static_cast<f32>(65 + 27 * slot);
    if (earned)
        drawOverlayQuad(tex, -230, top, -190, bottom, 96, 96, 64, 128);
    else
        drawOverlayQuad(tex, -230, top, -190, bottom, 128, 128, 128, 32);
    const _TrackBonusAward& a = CTrackBonus::trackBonusAwards[slot];
    if (_font* f = gameEndData.statFont18)
        kvFontPrintfXY(f, -180, 25 + 27 * slot, "%.99s", earned ? a.bonusFlavorRecText : a.bonusFlavorText);
}

void CGameEnd::render(C3DView*) {
    if (!gameEndData.gameEndOnOff) return;
    // Brought up to date before the lists below read the race positions.
    if (HavokBike* b = racer(0)) b->bikeStats.updateRacePosition();
    if (_gameEndView) kvDisplayActivateView(_gameEndView);
    _CGameEndData& d = gameEndData;
    d.resultScreenFrameTex = drawOverlayQuad(d.resultScreenFrameID, -320, -224, 320, 224, 128, 128, 128, 128);
    d.resultScreenBarTex = drawOverlayQuad(d.resultScreenBarID, -310, -162, 310, -150, 128, 128, 128, 128);
    drawOverlayQuad(d.resultScreenBarID, -310, 39, 310, 27, 128, 128, 128, 128); // upside down
    const CGameOptions* o = CRqGame::gameOptions;
    if (!o) return;
    const bool freestyle = o->trackType == TRACKTYPE_FREESTYLE;
    const bool onePlayer = o->numHumanPlayers == 1;
    // A race uses the same list for one or two players; in freestyle the two-player list also
    // serves tag mode.
    if (!freestyle)
        raceResults();
    else if (onePlayer)
        freestyleRanking();
    else
        twoPlayerScores(o->tagMode == 1);
    endMenu();
    // Two players in freestyle get neither part, as their scores are already in the upper list.
    if (onePlayer)
        trackBonuses();
    else if (!freestyle)
        twoPlayerTable();
}

void CGameEnd::raceResults() {
    CGameOptions* o = CRqGame::gameOptions;
    _CGameEndData& d = gameEndData;
    const char* titles[5] = {"RACE RESULTS", "RESULTADOS DE LA CARRERA", "RISULTATI DELLA GARA",
                             "RENNERGEBNISSE", "RESULTATS"};
    const s32 l = language();
    title(d.statFont25, l >= 0 ? titles[l] : nullptr);
    text(d.font18Yellow, -216, -147, "RANK");
    text(d.font18Yellow, -120, -147, "NAME");
    text(d.font18Yellow, 72, -147, "TIME");
    text(d.font18Yellow, 168, -147, "BEST LAP");
    HavokBike* first = racer(0);
    // Racer 0's time is the measure for who counts as retired.
    const f32 firstTime = first ? shownTime(first->bikeStats) : 0.0f;
    for (u32 i = 0; i < 8; ++i) {
        HavokBike* b = racer(i);
        if (!b) continue;
        const s32 pos = b->bikeStats.getRacePosition();
        // Indexed by racer and rewritten each frame, so it ends up with the last positions shown.
        if (o->isCareer) o->FrontendRacerToRiderInitMap[i] = pos;
        const s32 r = rowOf(b);
        const s32 y = -147 + 20 * r;
        ordinal(d.statFont18, -216, y, r + 1);
        if (d.statFont18) kvFontPrintfXY(d.statFont18, -120, y, "%.19s", b->playerName);
        const f32 t = shownTime(b->bikeStats);
        // With racer 0 at 95 s, a racer at 125 s still shows a time and one at 125.5 s is retired.
        // Racer 0 never is, and with two players nobody is.
        const bool retired = o->numHumanPlayers == 1 && i != 0 && t > firstTime + kRetiredAfter;
        char shown[96];
        if (retired)
            std::snprintf(shown, sizeof shown, "Retired%64s", "");
        else
            formatRaceTime(shown, sizeof shown, t, "");
        text(d.statFont18, 72, y, shown);
        // A sprite's y is its centre while a text's is not, hence the 20 units between -127 and
        // -147 for the same row.
        if (i == 0)
            renderSprite(-248, static_cast<short>(-127 + 20 * r), 16, 16, nullptr, d.placeIconID, 1);
        else if (i == 1 && o->numHumanPlayers == 2)
            renderSprite(-248, static_cast<short>(-127 + 20 * r), 16, 16, nullptr, d.placeIconID2, 1);
        if (!retired) {
            formatRaceTime(shown, sizeof shown, b->bikeStats.fastestLapTime, "/");
            text(d.statFont18, 158, y, shown);
        }
    }
}

void CGameEnd::freestyleRanking() {
    CGameOptions* o = CRqGame::gameOptions;
    _CGameEndData& d = gameEndData;
    title(d.statFont25, "FREESTYLE");
    text(d.font18Yellow, -216, -147, "RANK");
    text(d.font18Yellow, -120, -147, "NAME");
    text(d.font18Yellow, 104, -147, "SCORE");
    CModel* m = CModel::modelPtr;
    // The cast gives null if hud_id names an object of another type; then just the headings are
    // drawn.
    const CHudModel* hud = m && hud_id >= 0 && static_cast<size_t>(hud_id) < m->objects.size()
                               ? dynamic_cast<const CHudModel*>(m->objects[static_cast<size_t>(hud_id)])
                               : nullptr;
    if (!hud) return;
    for (s32 r = 0; r < 8; ++r) {
        const s32 y = -147 + 20 * r;
        ordinal(d.statFont18, -216, y, r + 1);
        if (d.statFont18) {
            kvFontPrintfXY(d.statFont18, -120, y, "%.19s", hud->_freeStyleRankNames[r]);
            kvFontPrintfXY(d.statFont18, 104, y, "%i", hud->_freeStyleRankScores[r]);
        }
        // Names, scores and the player's place are copied to the game options, from where the
        // front end can read them.
        std::snprintf(o->_freeStyleToFrontEndNames[r], sizeof o->_freeStyleToFrontEndNames[r], "%.19s",
                      hud->_freeStyleRankNames[r]);
        o->_freeStyleToFrontEndScores[r] = hud->_freeStyleRankScores[r];
    }
    const s32 pos = hud->_freeStylePlayerPos;
    o->_freeStyleToFrontEndPlayerPos = pos;
    // A place outside the eight rows gets no marker.
    if (pos >= 0 && pos < 8)
        renderSprite(-248, static_cast<short>(-127 + 20 * pos), 16, 16, nullptr, d.placeIconID, 1);
}

void CGameEnd::twoPlayerScores(bool tag) {
    _CGameEndData& d = gameEndData;
    const char* titles[5] = {"TAG MODE", "MODO TU LA LLEVAS", "MODALITA A INSEGUIMENTO", "TAG-MODUS",
                             "MODE TAG"};
    const s32 l = language();
    title(d.statFont25, tag ? (l >= 0 ? titles[l] : nullptr) : "FREESTYLE");
    text(d.font18Yellow, -216, -147, "RANK");
    text(d.font18Yellow, -120, -147, "NAME");
    text(d.font18Yellow, 104, -147, "SCORE");
    HavokBike* b[2] = {racer(0), racer(1)};
    if (!b[0] || !b[1]) return;
    s32 score[2];
    for (s32 p = 0; p < 2; ++p) {
        const CStats& s = b[p]->bikeStats;
        // In tag mode a totalTimeIt of 12.5 with a stunt score of 300 gives 1250 + 300 = 1550.
        score[p] =
            tag ? static_cast<s32>(100.0f * s.totalTimeIt + static_cast<f32>(s.stuntScore)) : s.stuntScore;
    }
    const s32 order[2] = {score[1] < score[0] ? 0 : 1, score[1] < score[0] ? 1 : 0}; // a tie: player 2 first
    for (s32 r = 0; r < 2; ++r) {
        const s32 p = order[r];
        const s32 y = -147 + 20 * r;
        // Player 2's picture is taken as the id after placeIconID, so the constructor has to add
        // the two one after the other. The test keeps a missing picture at -1, where adding 1
        // would give the valid id 0.
        renderSprite(-248, static_cast<short>(-127 + 20 * r), 16, 16, nullptr,
                     d.placeIconID < 0 ? -1 : d.placeIconID + p, 1);
        ordinal(d.statFont18, -216, y, r + 1);
        if (d.statFont18) kvFontPrintfXY(d.statFont18, -120, y, "%.19s", b[p]->playerName);
        if (d.statFont18) kvFontPrintfXY(d.statFont18, 104, y, "%i", score[p]);
    }
}

void CGameEnd::endMenu() {
    _CGameEndData& d = gameEndData;
    CModel* m = CModel::modelPtr;
    const s32 id = modelObjectId;
    const CGameEndObj* menu = m && id >= 0 && static_cast<size_t>(id) < m->objects.size()
                                  ? dynamic_cast<const CGameEndObj*>(m->objects[static_cast<size_t>(id)])
                                  : nullptr;
    // Without the menu object the first entry is shown as selected.
    const s32 selected = menu ? menu->currentSelected : 0;
    _font* f = d.statFont18;
    if (f) kvFontSetHorizontalAlignment(f, 1);
    // Drawn before the two strings, so that the highlight lies behind them.
    renderSprite(selected == 0 ? -110 : 110, 194, 124, 10, nullptr, d.buttonHId, 1);
    if (f) {
        kvFontPrintfXY(f, -110, 169, "%.29s", EGMenuString[0]);
        kvFontPrintfXY(f, 110, 169, "%.29s", EGMenuString[1]);
        kvFontSetHorizontalAlignment(f, 0);
    }
}

void CGameEnd::trackBonuses() {
    CGameOptions* o = CRqGame::gameOptions;
    HavokBike* b = racer(0);
    s32 n = CTrackBonus::getNumTrackBonusAwards();
    // The screen has five slots, numbered 0 to 4.
    if (n > 5) n = 5;
    s32 counted = 0;
    for (s32 i = 0; i < n; ++i) {
        const s32 type = CTrackBonus::trackBonusAwards[i].bonusType;
        // The range test keeps the shift within the 32 bits of the mask.
        const bool byBike = b && type >= 0 && type < 32 && (b->trackBonus.awardRecieved & (1u << type));
        const bool earned = byBike || o->trackBonusAwardsFinished[i] != 0;
        // While bonusAwardDirtyBit is set, each bonus is shown as not earned and nothing is
        // recorded.
        if (earned && o->bonusAwardDirtyBit == 0) {
            drawCurrentBonusPic(1, type, i);
            // Recorded so that the bonus still counts as earned when the bike no longer has the
            // bit.
            o->trackBonusAwardsFinished[i] = 1;
            ++counted;
        } else {
            drawCurrentBonusPic(0, type, i);
        }
    }
    // Needs five awards on the track, all earned. The flag then stays set, so the picture remains
    // on later frames.
    if (counted == 5) _perfectCountBit = 1;
    if (_perfectCountBit)
        renderSprite(P_TEMP_X, P_TEMP_Y, P_TEMP_W, P_TEMP_H, nullptr, gameEndData.perfectID, 0);
}

void CGameEnd::twoPlayerTable() {
    CGameOptions* o = CRqGame::gameOptions;
    _CGameEndData& d = gameEndData;
    text(d.font18Yellow, -216, 53, "NAME");
    text(d.font18Yellow, -56, 53, "WINS");
    text(d.font18Yellow, 8, 53, "LOSSES");
    text(d.font18Yellow, 104, 53, "STUNT SCORE");
    HavokBike* b[2] = {racer(0), racer(1)};
    if (!b[0] || !b[1]) return;
    // render comes here each frame, but a game may count once. The flag is set after the test for
    // both bikes, so a frame without them does not use up the count.
    if (!_twoPlayerInited) {
        _twoPlayerInited = 1;
        for (s32 p = 0; p < 2; ++p) {
            // A position other than 1 counts as a loss.
            if (b[p]->bikeStats.getRacePosition() == 1)
                ++o->_twoPlayerWins[p];
            else
                ++o->_twoPlayerLoses[p];
            // Keeps the best score, not the sum: 500 after 800 leaves 800.
            if (b[p]->bikeStats.stuntScore > o->_twoPlayerStuntScores[p])
                o->_twoPlayerStuntScores[p] = b[p]->bikeStats.stuntScore;
        }
    }
    _font* f = d.statFont18;
    // Tested after the counting, so the results are recorded even without a font.
    if (!f) return;
    for (s32 p = 0; p < 2; ++p) {
        const s32 y = 53 + 20 * p;
        kvFontPrintfXY(f, -216, y, "%.19s", b[p]->playerName);
        kvFontPrintfXY(f, -56, y, "%i", o->_twoPlayerWins[p]);
        kvFontPrintfXY(f, 8, y, "%i", o->_twoPlayerLoses[p]);
        kvFontPrintfXY(f, 104, y, "%i", o->_twoPlayerStuntScores[p]);
    }
}
