/*
 * Turns controller packets into a choice between two end-menu entries and carries out the
 * confirmed one. The constructor fills both texts in the options' language; doAction moves
 * currentSelected and, on CONFIRM, calls doSelectedAction. That step does not end or restart the
 * race itself: it looks up the pause object in the model by pauseID and sets a request field
 * there.
 */
#include "gameend/GameEndObj.h"

#include "Audio/SoundFactory.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "Network/packet.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "base/x_printf.h"

#include <cstdio>

char EGMenuString[2][30];

namespace {

void selectSound() { CSoundFactory::triggerStereoKivaSound(CRQSoundIDs::selectLId, CRQSoundIDs::selectRId); }

// With no options, or a language outside 0 to 4, the row keeps its old text. The five texts stand
// in language-number order, and snprintf cuts them to 29 bytes plus the NUL.
void setRow(int row, const char* const (&texts)[5]) {
    const CGameOptions* o = CRqGame::gameOptions;
    if (!o || o->_language < 0 || o->_language > 4) return;
    std::snprintf(EGMenuString[row], sizeof EGMenuString[row], "%s", texts[o->_language]);
}

} // namespace

void setEGMenuQuit() {
    const CGameOptions* o = CRqGame::gameOptions;
    if (o && o->isCareer)
        setRow(0, {"Continue", "Continu#a", "Continua", "Weiter", "Continuer"});
    else
        setRow(0, {"Quit To Main", "Menu# Principal", "Torna al menu", "Hauptmenu*", "Menu principal"});
}

void setEGMenuRestart() {
    setRow(1,
           {"Restart Race", "Reiniciar carrera", "Riavvia gara", "Rennen neu starten", "Recommencer course"});
}

CGameEndObj::CGameEndObj(int pauseObjectId) : pauseID(pauseObjectId) {
    setEGMenuQuit();
    setEGMenuRestart();
}

void CGameEndObj::doAction(const CPacket& pkt, float) {
    const s32 a = pkt._action;
    if (a & (1 << ENDGAMEACTION_LEFT)) {
        // With two entries, LEFT from 0 gives -1 and so wraps to 1. LEFT wins if both direction
        // bits are set.
        currentSelected = currentSelected - 1 < 0 ? endGameMaxSelections - 1 : currentSelected - 1;
        selectSound();
    } else if (a & (1 << ENDGAMEACTION_RIGHT)) {
        currentSelected = currentSelected + 1 > endGameMaxSelections - 1 ? 0 : currentSelected + 1;
        selectSound();
    }
    // Tested after the moves rather than as an else, so a packet with LEFT and CONFIRM carries out
    // the newly highlighted entry.
    if (a & (1 << ENDGAMEACTION_CONFIRM)) doSelectedAction();
}

void CGameEndObj::doSelectedAction() {
    const CGameOptions* o = CRqGame::gameOptions;
    if (o && o->numHumanPlayers == 1) {
        const s32 w = o->getWorldIndex(o->WorldFile);
        if (w < 0 || w >= END_WORLD_ENUMS) {
            x_printf("ERROR: %.24s is not a known world; its track bonuses are not stored\n", o->WorldFile);
        } else {
            // Only the low byte of each entry is kept (the saved record holds bytes).
            for (s32 i = 0; i < 5; ++i)
                OptionsFile.trackBonuses[w][i] = static_cast<s8>(o->trackBonusAwardsFinished[i] & 0xFF);
        }
    }
    CModel* m = CModel::modelPtr;
    CPauseObj* p = m && pauseID >= 0 && static_cast<size_t>(pauseID) < m->objects.size()
                       ? dynamic_cast<CPauseObj*>(m->objects[static_cast<size_t>(pauseID)])
                       : nullptr;
    // Without a pause object no request is made and no sound plays, but bonuses stored above stay
    // stored.
    if (!p) return;
    if (currentSelected == 0)
        p->pauseObjData.exitGame = 2;
    else
        p->pauseObjData.restartGame = 1;
    selectSound();
}
