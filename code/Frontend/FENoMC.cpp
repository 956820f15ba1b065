// The boot memory-card screen (31), between the language choice and the start screen: it probes the card
// in slot 1 when it opens and goes straight on when there is nothing to say (an unformatted card, or room
// and no save yet); otherwise it tells of a missing card, of too little room, or offers to load the save
// found, probing again every frame while a message is up so that a card put in or pulled out changes it.
//
// fe_mcstatus: 0 no card, 1 unformatted, 2 no room, 3 save found, 4 room and no save, 5-8 reached only
// through Square and Cross on the way out of 1, 9 load confirmation, 10 load failed (also while the load
// runs), 11 load done.
#include "Frontend/FEFrontend.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_printf.h"
#include "hal/hardware/Hmemcard.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

namespace {

// Goes into the console line only; the test for room compares the free bytes with 65536.
constexpr s32 kSaveSetBytes = 5940; // the two data files

// The default x lets a table row give just y and text; a third value such as 316 shifts that line.
// Lines left out of a page get a null text, which drawPage skips.
struct Line {
    s16 y;
    const char* text;
    s16 x = 320; // centred on x
};
// Placed by hand over the run of blanks in its text line. Since lines are centred, a change of
// wording moves that gap and needs a new x here.
struct Glyph {
    s16 x, y;
    char button; // of the button font: '1' Circle, '3' Cross
};
struct Page {
    Line lines[7];
    Glyph glyphs[2];
};

// [state][language]; a line with no text ends a page's lines, a glyph with no button its glyphs.
const Page kNoCard[5] = {
    {{{100, "Memory card (8MB) (for PlayStation^2)"},
      {130, "not found.  Insert a memory card"},
      {160, "(8MB) (for PlayStation^2) into"},
      {190, "MEMORY CARD slot 1 with at least (65KB)"},
      {220, "free space to save progress or ", 316},
      {270, "         Press       to continue. "}},
     {{297, 282, '3'}}},
    {{{100, "No se encuentra memory card (tarjeta"},
      {130, "de memoria)(8MB)(para PlayStation^2)."},
      {160, "Inserta una memory card (tarjeta de"},
      {190, "memoria) (8MB)(para PlayStation^2) en"},
      {220, "la ranura para MEMORY CARD (tarjeta"},
      {250, "de memoria)1 ."},
      {300, "Pulsa       para continuar"}},
     {{254, 312, '3'}}},
    {{{100, "MEMORY CARD (8 MB) (per PlayStation^2)"},
      {130, "non trovata. Inserisci una MEMORY CARD"},
      {160, "(8 MB) (per PlayStation^2) nell ~ingresso"},
      {190, "MEMORY CARD 1"},
      {230, "oppure ", 316},
      {270, "  Premi       per continuare."}},
     {{258, 282, '3'}}},
    {{{115, "Memory Card (8 MB) (fu*r PlayStation^2)"},
      {145, "nicht gefunden. Lege eine Memory Card"},
      {175, "(8 MB) (fu*r PlayStation^2) in den"},
      {205, "MEMORY CARD-Steckplatz 1 ein"},
      {275, "   oder Press       , um fortzufahren."}},
     {{274, 287, '3'}}},
    {{{100, "Aucune memory card (carte me#moire)"},
      {130, "(8MB)(pour PlayStation^2) de#tecte#e."},
      {160, "Inse#rez une memory card (carte me#moire)"},
      {190, "(8MB) (pour PlayStation^2) dans la"},
      {220, "fente pour MEMORY CARD (carte me#moire) 1"},
      {270, "ou appuyez sur        pour continuer. "}},
     {{297, 282, '3'}}},
};

// Shown in state 2, with Cross as the way on. The glyph sits 12 below its text line (267 against
// 255), and its x differs by language with the place of the gap.
const Page kNoRoom[5] = {
    {{{125, "There is insufficient free space on the"},
      {155, "memory card (8MB)(for PlayStation^2)."},
      {185, "At least 65 KB is needed to save files."},
      {255, "  Press       to continue. "}},
     {{270, 267, '3'}}},
    {{{155, "Espacio libre insuficiente."},
      {185, "Se necesita 65kb para guardar los archivos."},
      {255, "  Pulsa       para continuar."}},
     {{255, 267, '3'}}},
    {{{155, "Spazio insufficiente."},
      {185, "Sono necessari 65 KB per salvare un file."},
      {255, "  Premi       per continuare."}},
     {{258, 267, '3'}}},
    {{{155, "Zu wenig freier Speicher."},
      {185, "Zum Speichern sind 65 KB erforderlich."},
      {255, "  Dru*cke       , um fortzufahren. "}},
     {{240, 267, '3'}}},
    {{{155, "Espace libre insuffisant."},
      {185, "65 ko requis pour sauvegarder."},
      {255, "  Appuyez sur      pour continuer. "}},
     {{290, 267, '3'}}},
};

// Shown in state 3. Cross goes on to the confirmation, and Circle skips the load and opens the
// start screen.
const Page kLoadQuestion[5] = {
    {{{105, "Memory card (8MB) (for PlayStation^2)"},
      {130, "has Dunecrest"},
      {155, "files in MEMORY CARD slot 1."},
      {200, "Proceed with load?"},
      {267, "LOAD                            "},
      {312, "SKIP                            "}},
     {{135, 279, '3'}, {135, 324, '1'}}},
    {{{80, "La memory card (tarjeta de memoria)(8MB)"},
      {105, "(para PlayStation^2) en la ranura para"},
      {130, "MEMORY CARD (tarjeta de memoria)1. tiene"},
      {155, "archivos de Dunecrest."},
      {180, ">Quieres cargarlos?"},
      {277, "CARGAR                          "},
      {312, " IGNORAR                         "}},
     {{135, 289, '3'}, {135, 324, '1'}}},
    {{{105, "La MEMORY CARD (8 MB) (per PlayStation^2)"},
      {130, "contiene file di Dunecrest"},
      {155, "nell ~ingresso MEMORY CARD 1."},
      {200, "Vuoi effettuare il caricamento?"},
      {267, "CARICA                         "},
      {312, "SALTA                           "}},
     {{135, 279, '3'}, {135, 324, '1'}}},
    {{{105, "Memory Card (8 MB) (fu*r PlayStation^2)"},
      {130, "in Memory Card-Steckplatz 1 entha*lt"},
      {155, "eine Dunecrest-Datei."},
      {200, "Datei laden?"},
      {267, "LADEN                           "},
      {312, "U_BERSPRINGEN           "}},
     {{135, 279, '3'}, {135, 324, '1'}}},
    {{{105, "Fichiers de sauvegarde de Dunecrest"},
      {130, "de#tecte#s dans"},
      {155, "la fente pour MEMORY CARD +1."},
      {200, "Voulez-vous e#craser les donne#es ?"},
      {267, "OUI                             "},
      {312, "NON                             "}},
     {{135, 279, '3'}, {135, 324, '1'}}},
};

// Shown in state 9. Cross starts the load, and Circle goes back to the load question.
const Page kConfirm[5] = {
    {{{130, "Are you sure you want to load?"},
      {240, "CONFIRM                         "},
      {274, "CANCEL                          "}},
     {{135, 252, '3'}, {135, 286, '1'}}},
    {{{130, ">Seguro que quieres cargarlos?"},
      {240, " CONFIRMAR                       "},
      {274, "CANCELAR                        "}},
     {{135, 252, '3'}, {135, 286, '1'}}},
    {{{130, "Sei sicuro di voler caricare?"},
      {240, "CONFERMA                        "},
      {274, "ANNULA                          "}},
     {{135, 252, '3'}, {135, 286, '1'}}},
    {{{130, "Wirklich laden?"},
      {240, "JA                                 "},
      {274, "ABBRECHEN                  "}},
     {{135, 252, '3'}, {135, 286, '1'}}},
    {{{130, "Etes-vous su<r(e) de vouloir charger"},
      {150, "les donne#es ?"},
      {240, "CONFIRMER                     "},
      {274, "ANNULER                         "}},
     {{135, 252, '3'}, {135, 286, '1'}}},
};

// Shown in state 10. Cross reads the save again, and Circle goes back to the load question rather
// than leaving the screen.
const Page kLoadFailed[5] = {
    {{{130, "Error detected when loading from"},
      {150, "MEMORY CARD slot 1. Try again?"},
      {228, "RETRY                           "},
      {278, "CANCEL                          "}},
     {{135, 240, '3'}, {135, 290, '1'}}},
    {{{130, "Se ha detectado un error al cargar desde"},
      {150, "la memory card (tarjeta de memoria) de "},
      {170, "la ranura 1. >Reintentar?"},
      {228, "REINTENTAR                      "},
      {278, "CANCELAR                        "}},
     {{135, 240, '3'}, {135, 290, '1'}}},
    {{{130, "Errore durante il caricamento"},
      {150, "dall ~ingresso MEMORY CARD 1."},
      {170, "Vuoi riprovare?"},
      {228, "RIPROVA                         "},
      {278, "ANNULLA                         "}},
     {{135, 240, '3'}, {135, 290, '1'}}},
    {{{130, "Fehler beim Laden von MEMORY CARD-"},
      {150, "Steckplatz 1. Erneut versuchen?"},
      {240, "JA                                     "},
      {274, "ABBRECHEN                      "}},
     {{135, 252, '3'}, {135, 286, '1'}}},
    {{{130, "Erreur lors du chargement des"},
      {150, "donne#es a\\partir de la memory"},
      {170, "card inse#re#e dans la fente pour"},
      {190, " MEMORY CARD (carte me#moire) "},
      {210, "+1. Re#essayer ?"},
      {228, "REESAYER                        "},
      {278, "ANNULER                         "}},
     {{135, 240, '3'}, {135, 290, '1'}}},
};

// Shown in state 11. It has a single glyph because Cross is the only button that leaves this
// state.
const Page kLoadDone[5] = {
    {{{180, "Load Successful"}, {220, "Press        to continue"}}, {{272, 234, '3'}}},
    {{{180, "Carga con e#xito"}, {215, "Pulsa       para continuar"}}, {{252, 227, '3'}}},
    {{{180, "Caricamento riuscito."}, {220, "  Premi       per continuare."}}, {{258, 232, '3'}}},
    {{{180, "Laden erfolgreich"}, {220, "Dru*cke        , um fortzufahren."}}, {{234, 232, '3'}}},
    {{{180, "Chargement effectue#."}, {220, "Appuyez sur       pour continuer."}}, {{286, 234, '3'}}},
};

// Taking the array by reference with its size lets only five-language tables through, which
// matches the 0..4 test on lang. Without game options it falls back to entry 0, English.
void drawPage(const Page (&pages)[5]) {
    const s32 lang = GO ? GO->_language : 0;
    if (lang < 0 || lang > 4) return; // no texts for another language
    const Page& p = pages[lang];
    for (const Line& l : p.lines)
        if (l.text && f_fe) kvFontPrintfXY(f_fe, l.x, l.y, "%s", l.text);
    for (const Glyph& g : p.glyphs)
        if (g.button && b_fe) kvFontPrintfXY(b_fe, g.x, g.y, "%c", g.button);
}

void acceptCue() { FE_PlayCue(6, 7); }
void backCue() { FE_PlayCue(8, 9); }

s32 NoMC_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    curfile = nullptr;
    // State 0 is the starting value, so a status call that does not return MEMCARD_OK leaves the
    // missing-card page up.
    fe_mcstatus = 0;
    kvMemCardMount(0);
    const int r = kvMemCardGetStatus(&mcpresent, &mcswitched, &mcformatted, &mcfreebytes);
    if (r == MEMCARD_OK) {
        if (!mcformatted) {
            // Formatting is tested first, then room, then the save folder. Exactly 65536 free
            // bytes still counts as too little; 65537 goes on to the folder test.
            fe_mcstatus = 1;
        } else if (mcfreebytes <= 65536) {
            fe_mcstatus = 2; // before the folder test, unlike the frame probe
        } else {
            // Changing into the save folder doubles as the test for a save: success gives state 3,
            // anything else state 4.
            const int found = kvMemCardChDir(kSaveFolder);
            x_printf("MCfreebytes: %i DURQused: %i\n", mcfreebytes, kSaveSetBytes);
            fe_mcstatus = found == MEMCARD_OK ? 3 : 4;
        }
    }
    kvMemCardUnmount();
    x_printf("FREE MEMCARD SIZE: %i\n", mcfreebytes);
    // State 4 leaves from here, after the unmount. State 1 is left for the render handler, which
    // links to the same start screen.
    if (fe_mcstatus == 4) SM_ScreenLink(SCREEN_START);
    SM_AcknowledgeMsg();
    return 0;
}

s32 NoMC_OnSync(_smdlhdr*, s32, s32, s32, s32) {
    // Nothing is stepped on sync; the page and the calls to fe_churnmcbutter belong to the render
    // handler.
    SM_AcknowledgeMsg();
    return 0;
}

s32 NoMC_OnRender(_smdlhdr*, s32, s32 Param1, s32, s32) {
    // A render message with Param1 0 is neither drawn nor acknowledged.
    if (!Param1) return 0;
    // Lines give the x of their middle, so the font is switched to alignment 1 for the page. The
    // font is shared with other screens, such as the language list, so it is set back to 0 below;
    // a case that returned early would leave it changed.
    if (f_fe) kvFontSetHorizontalAlignment(f_fe, 1);
    switch (fe_mcstatus) {
    case 0:
        drawPage(kNoCard);
        // Called after drawing in states 0, 2 and 3 only. The popup states 9 to 11 leave it out
        // and move on through the Cross and Circle handlers.
        fe_churnmcbutter();
        break;
    case 2:
        drawPage(kNoRoom);
        fe_churnmcbutter();
        break;
    case 3:
        drawPage(kLoadQuestion);
        fe_churnmcbutter();
        break;
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: // nothing to show: on to the title, so that no state strands the player
        SM_ScreenLink(SCREEN_START);
        break;
    case 9:
        // The popup comes before the page, so the text is drawn over it.
        fe_popup(popupboxtrans);
        drawPage(kConfirm);
        break;
    case 10:
        fe_popup(popupboxtrans);
        drawPage(kLoadFailed);
        break;
    case 11:
        fe_popup(popupboxtrans);
        drawPage(kLoadDone);
        break;
    default: break;
    }
    if (f_fe) kvFontSetHorizontalAlignment(f_fe, 0);
    SM_AcknowledgeMsg();
    return 0;
}

s32 NoMC_OnAccept(_smdlhdr*, s32, s32, s32, s32) {
    // The card stays mounted for the whole switch and is released after it, so each case has to
    // end in break: a return would skip the unmount.
    kvMemCardMount(0);
    switch (fe_mcstatus) {
    case 0:
    case 2:
    case 4:
    case 8:
    case 11:
        // These states need no more from the card, so Cross just goes on to the start screen.
        acceptCue();
        SM_ScreenLink(SCREEN_START);
        break;
    case 3:
        acceptCue();
        // The first Cross only asks for confirmation; the save is read on the second one, from
        // state 9.
        fe_mcstatus = 9;
        break;
    case 5:
    case 7:
        acceptCue();
        // State 6 has no page: the next render finds it and links to the start screen.
        fe_mcstatus = 6;
        break;
    case 9:
    case 10:
        acceptCue();
        // Failure is set first and replaced by 11 only when readSaveSet succeeds, so a failed read
        // needs no branch of its own. A retry from state 10 takes the same path, and each further
        // failure shows the same page again.
        fe_mcstatus = 10;
        if (readSaveSet(true)) fe_mcstatus = 11;
        break;
    default: break;
    }
    kvMemCardUnmount();
    SM_AcknowledgeMsg();
    return 0;
}

s32 NoMC_OnCircle(_smdlhdr*, s32, s32, s32, s32) {
    // The card is not touched here, so there is no mount. States without a case, such as 0, 2 and
    // 11, ignore Circle and wait for Cross.
    switch (fe_mcstatus) {
    case 1:
    case 3:
        // Skipping the load moves forward to the start screen, so it plays the accept cue; the
        // cases below step back and play the other one.
        acceptCue();
        SM_ScreenLink(SCREEN_START);
        break;
    case 5:
    case 7:
        backCue();
        fe_mcstatus = 1;
        break;
    case 9:
    case 10:
        backCue();
        // Returns to the load question, so a cancelled or failed load can still be skipped with a
        // second Circle.
        fe_mcstatus = 3;
        break;
    default: break;
    }
    SM_AcknowledgeMsg();
    return 0;
}

// Not acknowledged: the default handling follows.
s32 NoMC_OnSquare(_smdlhdr*, s32, s32, s32, s32) {
    // Square acts in state 1 alone. From 5, Cross leads to 6 and Circle back to 1, and the render
    // handler links to the start screen from each of these.
    if (fe_mcstatus == 1) {
        acceptCue();
        fe_mcstatus = 5;
    }
    return 0;
}

// Each row pairs a message with this screen's number and its handler, and the zero row ends the
// table. A button without a row, such as Up or Down, has no handler on this screen.
const _sm_msgmapstruct kNoMCMap[] = {
    {SM_MSG_INITIALUPDATE, SCREEN_NO_MEMCARD, NoMC_OnInitialUpdate},
    {SM_MSG_RENDER, SCREEN_NO_MEMCARD, NoMC_OnRender},
    {SM_MSG_ACCEPT, SCREEN_NO_MEMCARD, NoMC_OnAccept},
    {SM_MSG_SYNC, SCREEN_NO_MEMCARD, NoMC_OnSync},
    {SM_MSG_CIRCLE, SCREEN_NO_MEMCARD, NoMC_OnCircle},
    {SM_MSG_SQUARE, SCREEN_NO_MEMCARD, NoMC_OnSquare},
    {0, 0, nullptr},
};

} // namespace

s32 NoMCProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kNoMCMap, This, Msg, Param1, Param2, Param3);
}
