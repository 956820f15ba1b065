// The career hub (screen 5): rider view, bike choice, standings, save, series choice, leave the career and
// the next race; with the leave-career prompt and the career save popup drawn over it.
#include "Frontend/FECareerPreRace.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEPopupText.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "Audio/ps2/PS2SoundView.h"
#include "base/x_clock.h"
#include "base/x_printf.h"
#include "hal/hardware/Hmemcard.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

// Runs a seven-item menu under two overlays that take over its keys: the leave prompt, up while
// careerbackingout is set, and the save popup, a state machine kept in careersavepopup where 0
// means closed. Key handlers move the popup between states, but formatting and saving run from the
// render handler, once their wait text has been drawn. The chosen item survives in modenum_prerace
// between visits unless an action resets it. Starting a race copies the track code, type,
// difficulty, rider and bike into shared variables before linking to screen 7, which reads the
// code from fn.
s8 modenum_prerace = 0;
// Toggled by Cancel and set by item 5. While it is set the direction keys are ignored and Accept
// means leaving the career.
s8 careerbackingout = 0;
// Counts the render passes spent in state 3 or 8. Both states share it, so it must be back at 0
// when either begins; otherwise the card work would start before its wait text had been drawn
// often enough.
s8 savec_cyclehold = 0;

// The row is the series and the column the number of the next race less one. Rows come in threes
// per track type, so row / 3 is the type and row % 3 the difficulty, and within a group each row
// extends the one before it. An empty string marks a slot without a race, which the accept handler
// tests for. Row 4, column 5 is "i04": type 1, difficulty 1, sixth race.
const char racestrings[12][8][4] = {
    {"b01", "b02", "b03", "", "", "", "", ""},
    {"b01", "b02", "b03", "b04", "", "", "", ""},
    {"b01", "b02", "b03", "b04", "b05", "", "", ""},
    {"i07", "i09", "i05", "i10", "", "", "", ""},
    {"i07", "i09", "i05", "i10", "i02", "i04", "", ""},
    {"i07", "i09", "i05", "i10", "i02", "i04", "i03", "i08"},
    {"o08", "o01", "o09", "o03", "o07", "", "", ""},
    {"o08", "o01", "o09", "o03", "o07", "o06", "", ""},
    {"o08", "o01", "o09", "o03", "o07", "o06", "o04", "o05"},
    {"f01", "f02", "", "", "", "", "", ""},
    {"f01", "f02", "f03", "", "", "", "", ""},
    {"f01", "f02", "f03", "f04", "", "", "", ""},
};

namespace {

// Filled on the initial update and indexed by modenum_prerace, so the order of the nodes there is
// the order of the menu.
_smdlhdr* preraceModes[7] = {}; // the seven items

// Any nonzero state counts as up, also one outside 1 to 11, for which the box is drawn without a
// text.
bool popupUp() { return careersavepopup != 0; }

// ---- Texts ------------------------------------------------------------------------------------------

const FEPopupText kLeaveCareer[5] = {
    {{{145, "Are you sure you want to leave"},
      {170, "Career Mode?"},
      {242, "Exit Career                    "},
      {280, "Cancel                             "}},
     {{'3', 135, 254}, {'4', 135, 292}}},
    {{{145, ">Esta#s seguro de que quieres"},
      {170, "dejar el Modo Carrera?"},
      {242, "  Salir de Carrera                 "},
      {280, "Cancelar                           "}},
     {{'3', 135, 254}, {'4', 135, 292}}},
    {{{145, "Sei sicuro di voler abbandonare"},
      {170, "la carriera?"},
      {242, "Abbandona carriera         "},
      {280, "Annulla                            "}},
     {{'3', 135, 254}, {'4', 135, 292}}},
    {{{145, "Mo*chtest du den Karriere-Modus"},
      {170, "wirklich verlassen?"},
      {238, "Karriere beenden            "},
      {278, "Abbrechen                       "}},
     {{'3', 135, 250}, {'4', 135, 290}}},
    {{{145, "Etes-vous su<r(e) de vouloir"},
      {170, "quitter le Mode Carrie\\re ?"},
      {242, "Quitter                          "},
      {280, "Annuler                          "}},
     {{'3', 135, 254}, {'4', 135, 292}}},
};

// The save popup's texts by state (1..11; 7 is the new-save question, 12 stands for the overwrite
// question) and language.
const FEPopupText kSaveTexts[13][5] = {
    {},
    // 1: no card.
    {{{{125, "Memory card (8MB)"},
       {155, " (for PlayStation^2) not found."},
       {255, "  Press       to continue. "}},
      {{'3', 270, 267}}},
     {{{125, "No se encuentra memory card (tarjeta"},
       {155, "de memoria) (8MB) (para PlayStation^2)"},
       {255, "  Pulsa       para continuar. "}},
      {{'3', 252, 267}}},
     {{{125, "MEMORY CARD (8 MB)"},
       {155, " (per PlayStation^2) non trovata."},
       {255, "  Premi       per continuare."}},
      {{'3', 258, 267}}},
     {{{125, "Keine Memory Card (8 MB)"},
       {155, " (fu*r PlayStation^2) gefunden."},
       {250, " Dru*cke     , um fortzufahren"}},
      {{'3', 242, 262}}},
     {{{125, "Aucune memory card (carte me#moire)"},
       {155, "(8MB)(pour PlayStation^2) de#tecte#e."},
       {255, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 267}}}},
    // 2: unformatted.
    {{{{130, "Memory card (8MB) (for"},
       {155, "PlayStation^2) is not formatted."},
       {190, "Do you want to format?"},
       {242, "YES                             "},
       {277, "NO                              "}},
      {{'2', 135, 254}, {'1', 135, 289}}},
     {{{125, "La memory card (tarjeta de memoria)(8MB)"},
       {155, "(para PlayStation^2) no esta# formateada."},
       {190, ">Quieres formatearla?"},
       {242, "SI~                              "},
       {277, "NO                               "}},
      {{'2', 135, 254}, {'1', 135, 289}}},
     {{{130, "La MEMORY CARD (8 MB) (per"},
       {155, "PlayStation^2) non e\\ formattata."},
       {190, "Vuoi formattarla?"},
       {242, "SI~                              "},
       {277, "NO                              "}},
      {{'2', 135, 254}, {'1', 135, 289}}},
     {{{130, "Memory Card (8 MB) (fu*r"},
       {155, "PlayStation^2) ist nicht formatiert."},
       {190, "Jetzt formatieren?"},
       {242, "JA                              "},
       {277, "NEIN                            "}},
      {{'2', 135, 254}, {'1', 135, 289}}},
     {{{130, "La memory card (carte me#moire) (8MB)"},
       {155, "(pour PlayStation^2) n ~est pas formate#e."},
       {190, "Voulez-vous la formater ?"},
       {242, "OUI                             "},
       {277, "NON                             "}},
      {{'2', 135, 254}, {'1', 135, 289}}}},
    // 3: formatting.
    {{{{150, "Please Wait... Formatting."},
       {175, "Do NOT reset power or remove"},
       {200, "memory card (8MB)"},
       {225, "(for PlayStation^2)"}}},
     {{{150, "Por Favor Espera... Formateando."},
       {175, "No apagues la consola o saques"},
       {200, "la memory card (tarjeta de memoria)"},
       {225, "(8MB)(para PlayStation^2)"}}},
     {{{150, "Formattazione in corso... Attendere."},
       {175, "NON riavviare ne# rimuovere"},
       {200, "la MEMORY CARD (8 MB)"},
       {225, "(per PlayStation^2)"}}},
     {{{150, "Bitte warten ... Formatiere."},
       {175, "Konsole nicht ausschalten und"},
       {200, "Memory Card (8 MB) (fu*r"},
       {225, "PlayStation^2) nicht entfernen."}}},
     {{{150, "Veuillez patienter. Formatage en cours..."},
       {175, "N ~e#teignez pas la console et ne retirez"},
       {200, "pas la memory card (carte me#moire)"},
       {225, "(8MB)(pour PlayStation^2)."}}}},
    // 4: format error.
    {{{{120, "Error detected when formatting"},
       {145, "memory card (8MB)(for PlayStation^2)"},
       {170, "in MEMORY CARD slot 1."},
       {195, "Try again?"},
       {242, "RETRY                           "},
       {280, "CANCEL                          "}},
      {{'2', 135, 254}, {'1', 135, 292}}},
     {{{95, "Se ha detectado un error al formatear la"},
       {120, "la memory card (tarjeta de memoria)(8MB)"},
       {145, "(para PlayStation^2) de la ranura para"},
       {170, "MEMORY CARD(tarjeta de memoria) 1."},
       {195, ">Lo intento de nuevo?"},
       {242, "REINTENTAR                     "},
       {280, "CANCELAR                        "}},
      {{'2', 135, 254}, {'1', 135, 292}}},
     {{{120, "Errore rilevato durante la formattazione della"},
       {145, "MEMORY CARD (8 MB) (per PlayStation^2)"},
       {170, "nell ~ingresso MEMORY CARD 1."},
       {195, "Vuoi riprovare?"},
       {242, "RIPROVA                         "},
       {280, "ANNULLA                         "}},
      {{'2', 135, 254}, {'1', 135, 292}}},
     {{{120, "Fehler beim Formatieren der Memory"},
       {145, "Card (8 MB) (fu*r PlayStation^2)"},
       {170, "in MEMORY CARD-Steckplatz 1."},
       {195, "Erneut versuchen?"},
       {242, "WIEDERHOLEN                     "},
       {280, "ABBRECHEN                       "}},
      {{'2', 135, 254}, {'1', 135, 292}}},
     {{{120, "Erreur lors du formatage de la memory card"},
       {145, "(carte me#moire)(8MB)(pour PlayStation^2)"},
       {170, "inse#re#e dans la fente pour MEMORY CARD"},
       {195, " (carte me#moire) +1. Re#essayer ?"},
       {242, "REESSAYER                       "},
       {280, "ANNULER                         "}},
      {{'2', 135, 254}, {'1', 135, 292}}}},
    // 5: format done.
    {{{{180, "Format Successful"}, {220, "Press        to continue"}}, {{'3', 272, 234}}},
     {{{180, "Formateado con e#xito"}, {220, "Pulsa       para continuar"}}, {{'3', 252, 234}}},
     {{{180, "Formattazione riuscita"}, {220, "  Premi       per continuare."}}, {{'3', 258, 234}}},
     {{{180, "Formatieren erfolgreich"}, {250, " Dru*cke     , um fortzufahren"}}, {{'3', 242, 262}}},
     {{{180, "Formatage effectue#."}, {220, "  Appuyez sur      pour continuer. "}}, {{'3', 290, 234}}}},
    // 6: no room.
    {{{{125, "Insufficient free space."},
       {155, "65kb needed to save files."},
       {255, "  Press       to continue. "}},
      {{'3', 270, 267}}},
     {{{125, "Espacio libre insuficiente. Se necesita"},
       {155, "65kb para guardar los archivos."},
       {255, "  Pulsa       para continuar."}},
      {{'3', 255, 267}}},
     {{{125, "Spazio insufficiente."},
       {155, "Sono necessari 65 KB per salvare un file."},
       {255, "  Premi       per continuare."}},
      {{'3', 258, 267}}},
     {{{125, "Zu wenig freier Speicher. Zum"},
       {155, "Speichern sind 65 KB erforderlich."},
       {250, " Dru*cke     , um fortzufahren"}},
      {{'3', 242, 262}}},
     {{{125, "Espace libre insuffisant."},
       {155, "65 ko requis pour sauvegarder."},
       {255, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 267}}}},
    // 7: new save question.
    {{{{135, "Saving files will take 65kb."},
       {160, "Proceed with save?"},
       {242, "YES                             "},
       {277, "NO                              "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{135, "Guardar los archivos requerira#"},
       {160, "65kb. >Guardar la partida?"},
       {242, " SI~                                "},
       {277, "NO                                "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{135, "Il salvataggio di un file richiede 65 KB."},
       {160, "Vuoi effettuare il salvataggio?"},
       {242, "SI~                              "},
       {277, "NO                              "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{135, "Zum Speichern der Dateien sind 65 KB"},
       {160, "erforderlich. Speichervorgang fortsetzen?"},
       {242, "JA                              "},
       {277, "NEIN                            "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{135, "La sauvegarde ne#cessite 65 ko."},
       {160, "Voulez-vous sauvegarder ?"},
       {242, "OUI                             "},
       {277, "NON                             "}},
      {{'3', 135, 254}, {'1', 135, 289}}}},
    // 8: saving.
    {{{{150, "Please Wait... Saving career"},
       {175, "Do NOT reset power or remove"},
       {200, "memory card (8MB)"},
       {225, "(for PlayStation^2)"}}},
     {{{150, "Por favor, espera... Guardando la"},
       {175, "partida. No apagues la consola o"},
       {200, "saques la memory card (tarjeta de"},
       {225, "memoria)(8MB)(para PlayStation^2)"}}},
     {{{150, "Salvataggio carriera in corso... Attendere"},
       {175, "NON riavviare ne# rimuovere la"},
       {200, "MEMORY CARD (8 MB)"},
       {225, "(per PlayStation^2)"}}},
     {{{150, "Bitte warten ... Speichere Karriere"},
       {175, "Konsole nicht ausschalten und"},
       {200, "Memory Card (8 MB) (fu*r"},
       {225, "PlayStation^2) nicht entfernen."}}},
     {{{150, "Veuillez patienter. Sauvegarde en cours..."},
       {175, "N ~e#teignez pas la console et ne retirez"},
       {200, "pas la memory card (carte me#moire) (8MB)"},
       {225, "(pour PlayStation^2)."}}}},
    // 9: saved.
    {{{{200, "Save Successful. Press    "}}, {{'3', 465, 212}}},
     {{{200, "Guardada con e#xito. Pulsa    "}}, {{'3', 465, 212}}},
     {{{200, "Salvataggio riuscito. Premi    "}}, {{'3', 475, 212}}},
     {{{200, "Gespeichert. Dru*cke    "}}, {{'3', 465, 212}}},
     {{{200, "Sauvegarde effectue#e. Appuyez sur   "}}, {{'3', 520, 212}}}},
    // 10: save error. (French: the accent as the fonts mark it.)
    {{{{175, "Error when saving to memory card"},
       {200, "(8MB)(for PlayStation^2) in"},
       {225, "MEMORY CARD slot 1."},
       {255, "  Press       to continue. "}},
      {{'3', 270, 267}}},
     {{{175, "Error al salvar en la tarjeta de"},
       {200, "momoria (8MB) (para PlayStation^2) en "},
       {225, "puerto 1, MEMORY CARD."},
       {275, "  Pulsa       para continuar."}},
      {{'3', 255, 287}}},
     {{{175, "Errore rilevato durante il salvataggio"},
       {200, "sulla Memory Card (8MB) (per PlayStation^2)"},
       {225, "inserita nell ~ingresso MEMORY CARD 1."},
       {275, "  Premi       per continuare."}},
      {{'3', 258, 287}}},
     {{{175, "Fehler beim Speichern auf Memory Card"},
       {200, "(8 MB) (fu*r PlayStation^2) in MEMORY"},
       {225, "CARD-Steckplatz 1."},
       {275, " Dru*cke        , um fortzufahren."}},
      {{'3', 240, 287}}},
     {{{175, "Une erreur est survenue lors de la sauvegarde"},
       {200, "sur la carte me#moire (8MB) (pour"},
       {225, "PlayStation^2) dans la fente MEMORY CARD 1."},
       {275, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 287}}}},
    // 11: already formatted.
    {{{{125, "Memory card (8MB) (for"},
       {155, "PlayStation^2) already formatted."},
       {255, "  Press       to continue. "}},
      {{'3', 270, 267}}},
     {{{125, "La memory card (tarjeta de memoria)(8MB)"},
       {155, "(para PlayStation^2) ya esta# formateada."},
       {255, "  Pulsa       para continuar."}},
      {{'3', 252, 267}}},
     {{{125, "La MEMORY CARD (8 MB) (per"},
       {155, "PlayStation^2) e\\ gia\\ formattata."},
       {255, "  Premi       per continuare."}},
      {{'3', 258, 267}}},
     {{{125, "Memory Card (8 MB) (fu*r"},
       {155, "PlayStation^2) ist bereits formatiert."},
       {250, " Dru*cke     , um fortzufahren"}},
      {{'3', 242, 262}}},
     {{{125, "La memory card (carte me#moire) (8MB)"},
       {155, "(pour PlayStation^2) est de#ja\\ formate#e."},
       {255, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 267}}}},
    // 12: the overwrite question (state 7 with an existing save).
    {{{{110, "Dunecrest"},
       {132, "savefiles exist on the memory "},
       {154, "card (8MB) (for PlayStation^2) in"},
       {176, "MEMORY CARD slot 1. Do you want"},
       {198, "to overwrite the current save?"},
       {242, "YES                             "},
       {277, "NO                              "}},
      {{'2', 135, 254}, {'1', 135, 289}}},
     {{{110, "Ya existe un archivo de Dunecrest"},
       {132, "en la memory card"},
       {154, "(tarjeta de memoria(8MB) (para"},
       {176, "PlayStation^2) de laranura para"},
       {198, "MEMORY CARD (tarjeta de memoria)1."},
       {220, ">Quieres sobreescribir la partida actual?"},
       {272, "SI~                                 "},
       {307, "NO                                  "}},
      {{'2', 135, 284}, {'1', 135, 319}}},
     {{{110, "Esistono file di salvataggio di"},
       {132, "Dunecrest"},
       {154, "sulla MEMORY CARD (8 MB) (per "},
       {176, "PlayStation^2) nell ~ingresso"},
       {198, "MEMORY CARD 1. Vuoi sovrascrivere"},
       {220, "il salvataggio esistente?"},
       {262, "SI~                              "},
       {297, "NO                               "}},
      {{'2', 135, 274}, {'1', 135, 309}}},
     {{{110, "Dunecrest-"},
       {132, "Speicherdatei auf der Memory "},
       {154, "Card (8 MB) (fu*r PlayStation^2) in"},
       {176, "MEMORY CARD-Steckplatz 1 gefunden."},
       {198, "Aktuelle Datei u*berschreiben?"},
       {242, "JA                              "},
       {277, "NEIN                            "}},
      {{'2', 135, 254}, {'1', 135, 289}}},
     {{{110, "Fichier de sauvegarde de Dunecrest"},
       {132, "de#tecte# sur"},
       {154, "la memory card (carte me#moire) (8MB)"},
       {176, "M(pour PlayStation^2) inse#re#e dans"},
       {198, "la fente pour MEMORY CARD +1."},
       {220, "Voulez-vous e#craser les donne#es?"},
       {282, "OUI                             "},
       {317, "NON                             "}},
      {{'2', 135, 294}, {'1', 135, 329}}}},
};

// Picks a text by row and language, the columns being English, Spanish, Italian, German and
// French. The row is not checked, so the caller must keep it within its table.
const FEPopupText* textFor(const FEPopupText table[][5], int row) {
    // Without a GO the language falls back to 0, English. A language outside 0 to 4 gives null,
    // and the callers then leave the box empty.
    const int language = GO ? GO->_language : 0;
    if (language < 0 || language > 4) return nullptr;
    return &table[row][language];
}

// Square in states 2 and 4.
void formatCheck() {
    // The card is examined again at the key press instead of trusting what was found when the
    // question appeared. If it has been swapped for a formatted one, the popup goes to 11 and
    // nothing is erased; if it has been pulled out, to 1.
    kvMemCardMount(0);
    const int r = kvMemCardGetStatus(&mcpresent, &mcswitched, &mcformatted, &mcfreebytes);
    // Only these two results change the state. After any other one the question stays up and
    // Square can be pressed again.
    if (r == MEMCARD_OK)
        careersavepopup = mcformatted ? 11 : 3;
    else if (r == MEMCARD_NO_CARD)
        careersavepopup = 1;
    kvMemCardUnmount();
}

// The popup's render pass: its texts, and in states 3 and 8 the card work on the third pass.
void renderSavePopup() {
    // The mount here and the unmount at the end bracket the whole pass, so a branch added between
    // them must not return early.
    kvMemCardMount(0);
    // A copy is taken because the branches below write careersavepopup. The pass keeps working on
    // the state whose text it has drawn, and the new state gets its text on the next pass.
    const int s = careersavepopup;
    if (s >= 1 && s <= 11) {
        // Row 12 is only a text row and is not stored as a state. State 7 asks about a new save
        // while makeNewFiles is nonzero and about overwriting when it is 0.
        const FEPopupText* t = textFor(kSaveTexts, s == 7 && makeNewFiles == 0 ? 12 : s);
        if (t) FE_DrawPopupText(*t);
    }
    if (s == 3) {
        // The count goes 0 to 1 on the first pass and 1 to 2 on the second, and the third does the
        // work. The wait text is thus drawn on three passes, two of them complete before the
        // format call is made.
        if (savec_cyclehold < 2) {
            ++savec_cyclehold;
        } else {
            // Reset before the work, so that a retry after an error, or the save that follows a
            // format, gets its own two waiting passes.
            savec_cyclehold = 0;
            // The music is paused only for the duration of the format call. The pointer is tested
            // on both sides because there may be no music player.
            if (PS2MusicPlay) PS2MusicPlay->pauseMusic(true);
            // A result of 0 means success and leads to state 5, where Cross goes on to the save;
            // any other leads to 4, where Square tries again.
            careersavepopup = kvMemCardFormat() == 0 ? 5 : 4;
            if (PS2MusicPlay) PS2MusicPlay->pauseMusic(false);
        }
    } else if (s == 8) {
        if (savec_cyclehold < 2) {
            ++savec_cyclehold;
        } else {
            savec_cyclehold = 0;
            // The two numbers are the states for the outcome: 10 shows the save error and 9 the
            // success text.
            writeSaveSet(&careersavepopup, 10, 9, SaveCSaveTime);
        }
    } else if (s < 1 || s > 11) {
        x_printf("\n*\n*unknown SAVEC_FUNCTION\n*\n*");
    }
    kvMemCardUnmount();
}

// Cross, Circle and Square while the popup is up; true when the key was one of the state's.
void savePopupCross() {
    // Deals with the accept key alone; Circle and Square have handlers of their own. States 2 and
    // 4 ignore Cross because their choices are drawn with the other two buttons, and states 3 and
    // 8 ignore it because card work is pending.
    switch (careersavepopup) {
    case 1:
    case 6:
    case 9:
    case 10:
    case 11:
        FE_PlayCue(6, 7);
        careersavepopup = 0;
        break;
    case 5:
        FE_PlayCue(6, 7);
        // A card that has just been formatted holds no save to overwrite, so the question of state
        // 7 is skipped and the popup goes straight to saving as a new set.
        makeNewFiles = 1;
        careersavepopup = 8;
        break;
    case 7:
        // With makeNewFiles at 0 the overwrite question is showing, and Cross does nothing there.
        // That question is confirmed with Square, so the key used to get through the menu cannot
        // overwrite a save by accident.
        if (makeNewFiles == 1) {
            FE_PlayCue(6, 7);
            savec_churnmcbutter();
        }
        break;
    default: break;
    }
}

void highlight(int item) {
    // Sets all seven nodes, whatever they showed before, so it suits entry to the screen; moveTo
    // touches only the two that change.
    for (int i = 0; i < 7; ++i) FE_SetAlpha(preraceModes[i], i == item ? 255 : 127);
}

void moveTo(int item) {
    // The old item has to be dimmed before the index changes, since the index is the only record
    // of which one was lit. The caller must pass 0 to 6, as nothing is clamped here.
    FE_SetAlpha(preraceModes[modenum_prerace], 127);
    modenum_prerace = static_cast<s8>(item);
    FE_SetAlpha(preraceModes[modenum_prerace], 255);
    FE_PlayCue(0, 1);
}

// ---- Handlers ---------------------------------------------------------------------------------------

s32 CareerPreRace_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    // Overlay state is cleared on each entry, so a prompt left up when the screen was last quit
    // does not reappear.
    SaveCSaveTime = 0;
    savec_cyclehold = 0;
    careerbackingout = 0;
    careersavepopup = 0;
    // The last item is kept, so coming back from a linked screen lands on the same line. It is
    // forced into range because it indexes preraceModes just below.
    if (modenum_prerace < 0 || modenum_prerace > 6) modenum_prerace = 0;
    FE_StartTitle(298);
    static const s32 kItems[7] = {299, 302, 305, 308, 311, 314, 317};
    for (int i = 0; i < 7; ++i) preraceModes[i] = FE_Node(kItems[i]);
    highlight(modenum_prerace);
    static const s16 kBanners[6] = {285, 287, 289, 291, 293, 295};
    FE_SetUpBanners(kBanners);
    // Has to follow the node lookup, as it takes its node from preraceModes.
    FE_SetDefaultFocus(This, preraceModes[modenum_prerace]);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerPreRace_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    FE_ScrollBanners();
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerPreRace_OnUp(_smdlhdr*, s32, s32, s32, s32) {
    // While an overlay is up the key is acknowledged and dropped, so the menu behind it does not
    // move. The other three direction handlers begin the same way.
    if (popupUp() || careerbackingout) return SM_AcknowledgeMsg(), 0;
    // Up and Down run through all seven items in index order and wrap, from 0 to 6 here and from 6
    // to 0 in the Down handler.
    moveTo(modenum_prerace == 0 ? 6 : modenum_prerace - 1);
    return 0;
}

s32 CareerPreRace_OnDown(_smdlhdr*, s32, s32, s32, s32) {
    if (popupUp() || careerbackingout) return SM_AcknowledgeMsg(), 0;
    moveTo(modenum_prerace == 6 ? 0 : modenum_prerace + 1);
    return 0;
}

s32 CareerPreRace_OnRight(_smdlhdr*, s32, s32, s32, s32) {
    if (popupUp() || careerbackingout) return SM_AcknowledgeMsg(), 0;
    // Items 0 to 2 pair with 3 to 5, so Right takes 1 to 4. Item 6 has no partner and ignores both
    // Left and Right.
    if (modenum_prerace <= 2) moveTo(modenum_prerace + 3);
    return 0;
}

s32 CareerPreRace_OnLeft(_smdlhdr*, s32, s32, s32, s32) {
    if (popupUp() || careerbackingout) return SM_AcknowledgeMsg(), 0;
    // The reverse step, 4 to 1. The lower bound matters: from item 1 the subtraction would give a
    // negative index.
    if (modenum_prerace >= 3 && modenum_prerace <= 5) moveTo(modenum_prerace - 3);
    return 0;
}

s32 CareerPreRace_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    // The overlays are tested before the menu, because the same key answers them. Each branch
    // returns, so one press cannot both answer a prompt and start the item beneath it.
    if (careerbackingout) {
        FE_PlayCue(6, 7);
        // Leaving the career drops the remembered item, so the next visit to the hub starts at the
        // top.
        modenum_prerace = 0;
        careerbackingout = 0;
        SM_AcknowledgeMsg();
        SM_ScreenLink(SCREEN_MAIN_MENU);
        return 0;
    }
    // States that have no use for Cross end here as well; the press must not reach the menu items.
    if (careersavepopup >= 1 && careersavepopup <= 11) {
        savePopupCross();
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(6, 7);
    switch (modenum_prerace) {
    case 0: FE_AcceptFade(This), SM_ScreenLink(4); break;
    case 1: FE_AcceptFade(This), SM_ScreenLink(3); break;
    case 2: FE_AcceptFade(This), SM_ScreenLink(2); break;
    case 4:
        // Like leaving the career, this link forgets the position and the hub reopens on item 0.
        // Items 0 to 2 keep theirs.
        modenum_prerace = 0;
        FE_AcceptFade(This);
        SM_ScreenLink(6);
        break;
    case 3: savec_churnmcbutter(); break;
    // The flag is 0 whenever this line is reached, since a set flag has already returned above, so
    // the toggle always opens the prompt.
    case 5: careerbackingout = static_cast<s8>(!careerbackingout); break;
    case 6: {
        const CareerData& c = FE_Career();
        const int s = c.currentseries;
        // The series is checked before it indexes currentrace. A bad one gives 0, which the next
        // test rejects.
        const int n = s >= 0 && s < kNumSeries ? c.currentrace[s] : 0;
        // The race number starts at 1 and a row has 8 slots, so it must be 1 to 8 and its slot
        // must hold a code. Series 4 with race 7 points at an empty string and is refused: the cue
        // plays and the hub stays up, with none of the race settings changed.
        if (s < 0 || s >= kNumSeries || n < 1 || n > 8 || racestrings[s][n - 1][0] == 0) {
            x_printf("Career hub: the slot has no next race (series %d, race %d).\n", s, n);
            FE_PlayCue(8, 9);
            break;
        }
        // Only the three characters are copied, without a terminator, which is why the launch
        // screen limits its own reads of fn to three.
        for (int i = 0; i < 3; ++i) fn[i] = racestrings[s][n - 1][i];
        // Depends on the grouping of racestrings in threes: series 7 gives type 2 and difficulty
        // 1. Inserting a row would shift the type of the series after it.
        trackx = static_cast<s8>(s / 3);
        diffx = static_cast<s8>(s % 3);
        // Freestyle gets 0 and the other track types 1.
        timeOrLapx = trackx == TRACKTYPE_FREESTYLE ? 0 : 1;
        bikex[0] = c.bikenum;
        riderx[0] = c.ridernum;
        x_printf("current series= %d\n", s);
        FE_AcceptFade(This);
        SM_ScreenLink(7);
        break;
    }
    default: break;
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerPreRace_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    // Cancel does nothing while the save popup is up; its questions are declined with Circle. With
    // no popup the same key opens the leave prompt and closes it again, with a different cue for
    // each.
    if (!popupUp()) {
        careerbackingout = static_cast<s8>(!careerbackingout);
        if (careerbackingout)
            FE_PlayCue(8, 9);
        else
            FE_PlayCue(10, 11);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerPreRace_OnCircle(_smdlhdr*, s32, s32, s32, s32) {
    // These are the three states that ask a question, and Circle is the "no" to each. Closing the
    // popup changes nothing on the card.
    if (careersavepopup == 2 || careersavepopup == 4 || careersavepopup == 7) {
        FE_PlayCue(8, 9);
        careersavepopup = 0;
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerPreRace_OnSquare(_smdlhdr*, s32, s32, s32, s32) {
    // Square is the "yes" to formatting and to trying again. It does not format at once:
    // formatCheck looks at the card and may choose state 3, after which the render passes do the
    // work.
    if (careersavepopup == 2 || careersavepopup == 4) {
        FE_PlayCue(6, 7);
        formatCheck();
    } else if (careersavepopup == 7 && makeNewFiles == 0) {
        // Confirms overwriting an existing save. For a new save makeNewFiles is 1 and Cross
        // confirms instead.
        FE_PlayCue(6, 7);
        savec_churnmcbutter();
    }
    return 0;
}

s32 CareerPreRace_OnRender(_smdlhdr*, s32, s32 pass, s32, s32) {
    // Nothing is drawn on pass 0, nor while both overlays are down, so the card is mounted by the
    // render handler only when the save popup is showing.
    if (pass == 0 || (!careerbackingout && !popupUp())) return 0;
    fe_popup(popupbox);
    // The popup lines are all printed at x 320 and rely on this setting. It goes back to 0
    // afterwards because other screens print with f_fe too, the launch screen's bonus texts among
    // them, without setting an alignment themselves.
    kvFontSetHorizontalAlignment(f_fe, 1);
    if (careerbackingout) {
        // The prompt has one row of five languages, so its address serves as a table with row 0
        // only.
        if (const FEPopupText* t = textFor(&kLeaveCareer, 0)) FE_DrawPopupText(*t);
    } else {
        renderSavePopup();
    }
    kvFontSetHorizontalAlignment(f_fe, 0);
    SM_AcknowledgeMsg();
    return 0;
}

// Messages are matched against this table for screen 5, and the zero row must stay last because no
// length is passed along.
const _sm_msgmapstruct kCareerPreRaceMap[] = {
    {SM_MSG_INITIALUPDATE, 5, CareerPreRace_OnInitialUpdate},
    {SM_MSG_CANCEL, 5, CareerPreRace_OnCancel},
    {SM_MSG_ACCEPT, 5, CareerPreRace_OnAccept},
    {SM_MSG_DOWN, 5, CareerPreRace_OnDown},
    {SM_MSG_UP, 5, CareerPreRace_OnUp},
    {SM_MSG_RIGHT, 5, CareerPreRace_OnRight},
    {SM_MSG_LEFT, 5, CareerPreRace_OnLeft},
    {SM_MSG_SYNC, 5, CareerPreRace_OnSync},
    {SM_MSG_RENDER, 5, CareerPreRace_OnRender},
    {SM_MSG_CIRCLE, 5, CareerPreRace_OnCircle},
    {SM_MSG_SQUARE, 5, CareerPreRace_OnSquare},
    {0, 0, nullptr},
};

} // namespace

// The runs of blanks in the texts leave room for the button glyphs, which are printed separately
// at fixed positions. In the leave prompt each glyph is 12 below its line, 254 for the line at
// 242. Whoever rewords or moves such a line must move its glyph to match. The caller sets the
// alignment of f_fe beforehand.
void FE_DrawPopupText(const FEPopupText& t) {
    for (const FEPopupLine& l : t.lines) {
        // The first null text ends the list, so lines must be filled from the front without gaps.
        // An array that is completely full needs no end mark, since the loop stops at its size.
        if (!l.text) break;
        // Passed through "%s" so that a percent sign in a translation is printed and not read as a
        // format.
        kvFontPrintfXY(f_fe, 320, l.y, "%s", l.text);
    }
    for (const FEPopupGlyph& g : t.glyphs) {
        // Popups without a choice, such as the wait texts of states 3 and 8, leave their glyphs
        // zero and draw none.
        if (!g.button) break;
        kvFontPrintfXY(b_fe, g.x, g.y, "%c", g.button);
    }
}

s32 CareerPreRaceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerPreRaceMap, This, Msg, Param1, Param2, Param3);
}
