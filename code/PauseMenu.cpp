/*
 * Draws the pause overlay: a textured plate, a pulsing bar behind the selected row, and centred
 * text. The constructor takes textures and font from the pack; render then finds the pause object
 * by its id on each call and picks the unplugged notice, the menu rows or the confirmation
 * question. The quad, pulse and font helpers keep no state of their own, so the pulse lives in the
 * menu's counters. A missing texture, font or language drops only the pieces that need it.
 */
#include "PauseMenu.h"

#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Common/PackTexture.h"
#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "unplugStrings.h"
#include "util/font/font.h"

#include <cstdio>

kv_texture_handle* drawOverlayQuad(s32 textureId, f32 x0, f32 y0, f32 x1, f32 y1, u32 r, u32 g, u32 b,
                                   u32 a) {
    CTexture* tex = CResourceStorage<CTexture>::instance.get(textureId);
    if (!tex) return nullptr; // the upload needs a real texture
    kv_texture_handle* h = kvTextureLoadTextureMem(&tex->fsBitmap);
    kvDisplaySetActiveTexture(h);
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    _kv_quad q{};
    // Both tables go round the quad in the same order, which puts texture corner (0, 0) on (x0,
    // y0) and (1, 1) on (x1, y1); change them together.
    const f32 xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    for (int i = 0; i < 4; ++i)
        *v[i] = _kv_vertex{xy[i][0], xy[i][1], 0, 1.0f, st[i][0], st[i][1], 1.0f, 0, r, g, b, a};
    kvPrimDrawQuad(&q);
    return h;
}

// A triangle wave: 28 with step 2 goes to 30, the step turns to -2, and the next call gives 28.
// The counter has to start inside the limits, since from 40 the step would flip on every call and
// the value would hover there.
s32 stepPulse(s32& counter, s32& step) {
    counter += step;
    if (counter >= 30 || counter <= -30) step = -step;
    return counter;
}

_font* overlayFont(void* packedFile, u32 label, const char* name) {
    CFileManager* fm = CFileManager::fileManagerPtr;
    // The label is counted before it is loaded, so a pack without the font ends in a message and
    // null, which centred() accepts.
    if (!packedFile || !fm || fm->getSubfileCountForLabel(packedFile, label) == 0) {
        x_printf("ERROR: the master pack has no font %s\n", name);
        return nullptr;
    }
    _font* f = kvFontCreateFromPointer(name, fm->loadSubFileLabel(packedFile, label, 0), 0, 0);
    if (f) kvFontSetSpacing(f, 0);
    return f;
}

namespace {

// Centred text on x 0 at y.
void centred(_font* f, s32 y, const char* text) {
    if (!f) return;
    kvFontSetHorizontalAlignment(f, 1);
    kvFontPrintfXY(f, 0, y, "%s", text);
    // The alignment is set on the font itself, so it goes back to 0 for whatever is printed with
    // it next.
    kvFontSetHorizontalAlignment(f, 0);
}

s32 languageOf() {
    const CGameOptions* o = CRqGame::gameOptions;
    // -1 stands for missing options as well as a value outside the five-language tables; callers
    // must test for it before indexing.
    return o && o->_language >= 0 && o->_language <= 4 ? o->_language : -1;
}

} // namespace

CPauseMenu::CPauseMenu(int pauseObjectId, _kv_view* view, void* packedFile, short posX, short posY)
    : C3DViewObject(pauseObjectId, 0), pauseMenuData{}, _pauseView(view) {
    pauseMenuData.pauseMenuPosX = posX;
    pauseMenuData.pauseMenuPosY = posY;
    pauseMenuData.blackPlateId = packedFile ? addPackTexture(packedFile, 198) : -1;
    pauseMenuData.blackPlateUnpluggedId = packedFile ? addPackTexture(packedFile, 199) : -1;
    pauseMenuData.buttonHId = packedFile ? addPackTexture(packedFile, 200) : -1;
    pauseMenuData.pauseFont = packedFile ? overlayFont(packedFile, 11, "uni18.fnt") : nullptr;
}

void CPauseMenu::renderSprite(short x, short y, unsigned short halfWidth, unsigned short halfHeight,
                              kv_texture_handle*, int texId) {
    // The pulse moves only when the bar's texture exists and is drawn.
    if (!CResourceStorage<CTexture>::instance.get(texId)) return;
    const s32 pulse = stepPulse(_pulseCounter, _pulseIncer);
    const f32 cx = static_cast<f32>(x + pauseMenuData.pauseMenuPosX);
    const f32 cy = static_cast<f32>(y + pauseMenuData.pauseMenuPosY);
    // With the pulse between -30 and 30 the alpha runs from 34 to 94; the added 64 keeps the sum
    // positive for the unsigned cast.
    drawOverlayQuad(texId, cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight, 128, 128, 128,
                    static_cast<u32>(pulse + 64));
}

void CPauseMenu::render(C3DView*) {
    CModel* m = CModel::modelPtr;
    const s32 id = modelObjectId;
    // The id is checked against the list and the object's type is tested, so a stale or foreign id
    // draws nothing.
    CPauseObj* p = m && id >= 0 && static_cast<size_t>(id) < m->objects.size()
                       ? dynamic_cast<CPauseObj*>(m->objects[static_cast<size_t>(id)])
                       : nullptr;
    if (!p) return;
    _font* f = pauseMenuData.pauseFont;
    // Comes before the pause test below, so these lines show even while the menu itself is not
    // drawn.
    if (p->_matrixCam == 1) {
        centred(f, 160, "Trick Cam Enabled");
        centred(f, 180, "Press R3 Button To Resume");
    }
    if (!CPauseObj::pauseSwitch || CPauseObj::pauseDraw != 1) return;
    if (_pauseView) kvDisplayActivateView(_pauseView);
    const s32 lang = languageOf();
    // Either flag replaces the whole menu with the notice, hence the return at the end of this
    // block.
    if (p->_unplugged[0] || p->_unplugged[1]) {
        pauseMenuData.backPlateUnpluggedTexture =
            drawOverlayQuad(pauseMenuData.blackPlateUnpluggedId, -138, -120, 138, 120, 128, 128, 128, 128);
        if (lang >= 0)
            for (s32 i = 0; i < 8; ++i) centred(f, T_Y_POS_TEXT + T_OFFSET_TEXT * i, unplugStrings[lang][i]);
        return;
    }
    pauseMenuData.backPlateTexture =
        drawOverlayQuad(pauseMenuData.blackPlateId, -138, -120, 138, 120, 128, 128, 128, 128);
    const _CPauseObjData& d = p->pauseObjData;
    if (d.pauseMenuMode == 1) {
        p->updateHudString();
        const s32 rows = d.maxSelections > 7 ? 7 : d.maxSelections;
        for (s32 i = 0; i < rows; ++i) {
            // The bar goes down before the row's text, which therefore lies on top of it.
            if (i == d.currentSelected) {
                // The last row shares its bar with the music line printed beneath it, so this bar
                // is about twice as tall and its centre is shifted to cover both.
                if (i == rows - 1)
                    renderSprite(T_X_BAR, static_cast<short>(T_Y_BAR + T_OFFSET_BAR * i + TWO_LINE_OFFSET),
                                 T_BAR_W, 2 * T_BAR_H + 2, nullptr, pauseMenuData.buttonHId);
                else
                    renderSprite(T_X_BAR, static_cast<short>(T_Y_BAR + T_OFFSET_BAR * i), T_BAR_W, T_BAR_H,
                                 nullptr, pauseMenuData.buttonHId);
            }
            centred(f, T_Y_POS_TEXT + T_OFFSET_TEXT * i, alString[i]);
        }
        // The slot after the last selection: with 5 selections the rows fill slots 0 to 4 and this
        // line takes slot 5.
        const s32 y = T_Y_POS_TEXT + T_OFFSET_TEXT * d.maxSelections;
        if (CRqGame::musicOn) {
            // The artist of the song shown: its playlist entry names the table row.
            const CHudModel* hud0 = nullptr;
            if (p->_hudId && m && p->_hudId[0] >= 0 && static_cast<size_t>(p->_hudId[0]) < m->objects.size())
                hud0 = dynamic_cast<const CHudModel*>(m->objects[static_cast<size_t>(p->_hudId[0])]);
            if (hud0 && hud0->_musicHudTrack >= 0 && hud0->_musicHudTrack < 12) {
                // Two lookups, each with its own range check: track 3 whose playlist entry is 7
                // shows row 7 of the name table.
                const s32 entry = hud0->_myPlayList[hud0->_musicHudTrack];
                if (entry >= 0 && entry < 12) {
                    char name[25];
                    // Cuts the name at 24 characters, which with the terminator fills the buffer
                    // exactly.
                    std::snprintf(name, sizeof name, "%.24s", audiocfg_playliststrx[entry]);
                    centred(f, y, name);
                }
            }
        } else if (lang >= 0) {
            // Indexed by the language number, so the order must match the other language tables
            // here.
            const char* none[5] = {"No Tracks", "Sin circuitos", "Nessun percorso", "Keine Strecken",
                                   "Pas de pistes"};
            centred(f, y, none[lang]);
        }
    } else if (d.pauseMenuMode == 3 || d.pauseMenuMode == 4) {
        if (lang >= 0) {
            const char* restart[5] = {"Restart", "Reiniciar", "Riavvia", "Neustart", "Recommencer"};
            const char* exitRace[5] = {"Exit Race", "Salir Carrera", "Abbandona gara", "Rennen beenden",
                                       "Abandonner course"};
            const char* sure[5] = {"Are You Sure?", ">Esta#s seguro?", "Sei sicuro?", "Bist du sicher?",
                                   "Etes-vous su<r(e) ?"};
            centred(f, T_Y_POS_TEXT + T_OFFSET_TEXT, d.pauseMenuMode == 4 ? restart[lang] : exitRace[lang]);
            centred(f, T_Y_POS_TEXT + T_OFFSET_TEXT * 2, sure[lang]);
        }
        // The two answers sit in slots 4 and 5, leaving slot 3 empty below the question. With
        // currentSelected 1 the bar and the second answer both land in slot 5.
        for (s32 i = 0; i < 2; ++i) {
            if (i == d.currentSelected)
                renderSprite(T_X_BAR, static_cast<short>(T_Y_BAR + T_OFFSET_BAR * (i + 4)), T_BAR_W, T_BAR_H,
                             nullptr, pauseMenuData.buttonHId);
            centred(f, T_Y_POS_TEXT + T_OFFSET_TEXT * (i + 4), confString[i]);
        }
    }
}
