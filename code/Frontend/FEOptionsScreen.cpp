// The options menu (screen 17). Load and save open the memory-card popup over the menu; while it is up the
// popup takes Render, Circle, Square and Cross, and Up, Down and Triangle do nothing.
#include "Frontend/FEOptionsScreen.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMainmenuScreen.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "Audio/ps2/PS2SoundView.h"
#include "Frontend/FEPopupText.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "hal/hardware/Hmemcard.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

namespace {
// Node ids by menu item. The index is the value of modenum_optionsmenu, 0 to 4, and OnAccept
// switches on the same numbers, so the order here, the order of kSwooshIds and the cases there
// have to change together.
constexpr s16 kItemIds[5] = {1268, 1271, 1273, 1276, 1279};
// Four of these are the item's id plus 2 (1268 and 1270, 1273 and 1275), but item 1 pairs 1271
// with 39, so the pairs have to be listed and can't be worked out.
constexpr s16 kSwooshIds[5] = {1270, 39, 1275, 1278, 1281};
constexpr s16 kBannerIds[6] = {1254, 1256, 1258, 1260, 1262, 1264};

// Sets a menu item and its swoosh to one alpha so that the two agree: 255 for the chosen item, 127
// for the others. The item isn't range-checked, and both node arrays must have been filled by
// OnInitialUpdate.
void highlight(s32 item, u8 alpha) {
    modes[item]->Alpha = alpha;
    swooshes[item]->Alpha = alpha;
}

u8 fadeAlpha() {
    f32 t = newtime - currenttime;
    if (t > 0.2f) t = 0.2f;
    return static_cast<u8>(255.0f * t / 0.2f);
}

// Sets the screen up on entry: clears the popup's state, notes the entry time, finds the nodes,
// then lights the current item and gives it the focus. OnSync, move and highlight rely on the
// pointers and times stored here.
s32 OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    FE_StartMenuTune();
    optionspopup = 0;
    cyclehold = 0;
    optionsSaveTime = 0;
    // The zero point of both the fade and the fly-in. OnSync moves only newtime, so the difference
    // between the two is the time since entry.
    currenttime = kvClockGetSeconds();
    optionsSaveTime = 0;
    // A selection already in range is left as it is, so the menu can reopen on the item last used;
    // a value that can't index the five-entry arrays falls back to item 0.
    if (modenum_optionsmenu < 0 || modenum_optionsmenu > 4) modenum_optionsmenu = 0;
    for (s32 i = 0; i < 5; ++i) {
        swooshes[i] = FE_Node(kSwooshIds[i]);
        modes[i] = FE_Node(kItemIds[i]);
    }
    FE_FlyInStart(modes, 5);
    // All five are dimmed before the chosen one is lit. In the other order the loop would dim that
    // one as well.
    for (s32 i = 0; i < 5; ++i) highlight(i, 127);
    highlight(modenum_optionsmenu, 255);
    FE_SetUpBanners(kBannerIds);
    FE_SetDefaultFocus(This, modes[modenum_optionsmenu]);
    // Read again before the first fadeAlpha call: newtime may still hold a reading older than
    // currenttime, and the negative difference would then be cast to u8.
    newtime = kvClockGetSeconds();
    This->Alpha = fadeAlpha();
    SM_AcknowledgeMsg();
    return 0;
}

// Moves the animation on. The clock is read once and both the fade and the fly-in use that
// reading, so they stay in step; the selected item is passed on each time because move can change
// it in the meantime.
s32 OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    newtime = kvClockGetSeconds();
    This->Alpha = fadeAlpha();
    FE_FlyInStep(modes, 5, modenum_optionsmenu, newtime - currenttime);
    FE_ScrollBanners();
    SM_AcknowledgeMsg();
    return 0;
}

// Shared by Up (-1) and Down (+1). The list doesn't wrap: Up on item 0 and Down on item 4 change
// nothing and play no cue. The same early return holds the selection still while the popup is up,
// which matters because the popup later reads modenum_optionsmenu to tell a load from a save.
s32 move(s32 dir) {
    if (optionspopup || (dir < 0 && modenum_optionsmenu == 0) || (dir > 0 && modenum_optionsmenu == 4)) {
        SM_AcknowledgeMsg();
        return 0;
    }
    // The old item has to be dimmed before the index changes, since highlight finds the nodes by
    // that index.
    highlight(modenum_optionsmenu, 127);
    modenum_optionsmenu = static_cast<s8>(modenum_optionsmenu + dir);
    highlight(modenum_optionsmenu, 255);
    FE_PlayCue(0, 1);
    return 0;
}
s32 OnUp(_smdlhdr*, s32, s32, s32, s32) { return move(-1); }
s32 OnDown(_smdlhdr*, s32, s32, s32, s32) { return move(1); }

// Cross belongs to the popup while one is up. Passing it on before the cue and the switch keeps a
// press that answers a card message from also starting the menu item underneath.
s32 OnAccept(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    if (optionspopup) return Options_OnPopupAccept(This, Msg, Param1, Param2, Param3);
    FE_PlayCue(6, 7);
    switch (modenum_optionsmenu) {
    case 0: FE_ExitFade(This, 16); break;
    case 1: FE_ExitFade(This, 15); break;
    // Load and save make the same call, with no argument to tell them apart; the difference lies
    // in modenum_optionsmenu, 2 or 3, which state 6 of the popup also looks at. The popup opens
    // over this screen, so there is no FE_ExitFade.
    case 2:
    case 3: mc_churnmcbutter(); break;
    case 4: FE_ExitFade(This, SCREEN_CREDITS); break;
    default: break;
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    if (optionspopup) {
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(8, 9);
    return 0;
}

// Pairs each message of screen 17 with its handler; the entry with the null handler ends the
// table, so new rows go above it. Circle and Square go straight to the popup's handlers, which act
// only on particular nonzero states and so change nothing while no popup is up. Cross goes through
// OnAccept, which chooses between menu and popup.
const _sm_msgmapstruct kMap[] = {
    {SM_MSG_INITIALUPDATE, 17, OnInitialUpdate},
    {SM_MSG_SYNC, 17, OnSync},
    {SM_MSG_UP, 17, OnUp},
    {SM_MSG_DOWN, 17, OnDown},
    {SM_MSG_ACCEPT, 17, OnAccept},
    {SM_MSG_RENDER, 17, Options_OnRender},
    {SM_MSG_CANCEL, 17, OnCancel},
    {SM_MSG_CIRCLE, 17, Options_OnCircle},
    {SM_MSG_SQUARE, 17, Options_OnSquare},
    {0, 0, nullptr},
};
} // namespace

// ---- The memory-card popup --------------------------------------------------------------------------------
// A state machine in optionspopup over the menu: the probe of the load or save item opens it, Cross,
// Circle and Square step it, and its render pass draws the state and, in the wait states 5 (format), 8
// (load) and 13 (save), does the card work on the third pass, once the wait text has been on screen.

s8 cyclehold = 0;

namespace {

// The popup's texts by state (1..16; 17 stands for state 12 over an existing save) and language.
const FEPopupText kOptionsTexts[18][5] = {
    {},
    // 1: no card.
    {{{{125, "Memory card (8MB)"},
       {155, " (for PlayStation^2) not found."},
       {255, "  Press       to continue. "}},
      {{'3', 270, 267}}},
     {{{125, "No se encuentra memory card (tarjeta"},
       {155, "de memoria) (8MB) (para PlayStation^2)"},
       {255, "  Pulsa       para continuar. "}},
      {{'3', 254, 267}}},
     {{{125, "MEMORY CARD (8 MB)"},
       {155, " (per PlayStation^2) non trovata."},
       {255, "  Premi       per continuare."}},
      {{'3', 258, 267}}},
     {{{125, "Keine Memory Card (8 MB)"},
       {155, " (fu*r PlayStation^2) gefunden."},
       {255, "  Dru*cke       , um fortzufahren."}},
      {{'3', 240, 267}}},
     {{{125, "Aucune memory card (carte me#moire)"},
       {155, "(8MB)(pour PlayStation^2) de#tecte#e."},
       {255, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 267}}}},
    // 2: no save set.
    {{{{140, "Dunecrest"},
       {165, "files not found in MEMORY CARD"},
       {190, "slot 1."},
       {250, "Press        to continue"}},
      {{'3', 272, 262}}},
     {{{115, "No se ha encontrado un archivo de Dunecrest"},
       {140, "en la memory"},
       {165, "card (tarjeta de memoria(8MB) (para"},
       {190, "PlayStation^2) de la ranura para MEMORY"},
       {215, "CARD (tarjeta de memoria)1."},
       {275, "Pulsa        para continuar"}},
      {{'3', 252, 287}}},
     {{{140, "Nessun file di Dunecrest"},
       {165, "trovato nell ~ingresso MEMORY CARD 1."},
       {250, "  Premi       per continuare."}},
      {{'3', 258, 262}}},
     {{{140, "Keine Dunecrest-"},
       {165, "Dateien in"},
       {190, "MEMORY CARD-Steckplatz 1."},
       {250, " Dru*cke     , um fortzufahren"}},
      {{'3', 240, 262}}},
     {{{140, "Aucun fichier de Dunecrest"},
       {165, "de#tecte# dans la"},
       {190, "fente pour MEMORY CARD +1."},
       {250, "Appuyez sur       pour continuer."}},
      {{'3', 290, 262}}}},
    // 3: unformatted (save): format?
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
       {242, "SI~                             "},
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
    // 4: formatting failed: retry?
    {{{{120, "Error detected when formatting"},
       {145, "memory card (8MB) (for PlayStation^2)"},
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
     {{{95, "Erreur lors du formatage de la memory card"},
       {120, "(carte me#moire)(8MB)(pour PlayStation^2)"},
       {145, "inse#re#e dans la fente pour MEMORY CARD"},
       {170, "(carte me#moire) +1. Re#essayer ?"},
       {242, "REESSAYER                     "},
       {280, "ANNULER                         "}},
      {{'2', 135, 254}, {'1', 135, 292}}}},
    // 5: formatting.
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
    // 6: formatting done.
    {{{{180, "Format Successful"}, {220, "Press        to continue"}}, {{'3', 273, 234}}},
     {{{180, "Formateado con e#xito"}, {220, "Pulsa       para continuar"}}, {{'3', 252, 234}}},
     {{{180, "Formattazione riuscita"}, {220, "  Premi       per continuare."}}, {{'3', 258, 232}}},
     {{{180, "Formatieren erfolgreich"}, {220, " Dru*cke        , um fortzufahren."}}, {{'3', 240, 234}}},
     {{{180, "Formatage effectue#."}, {220, "  Appuyez sur      pour continuer. "}}, {{'3', 290, 234}}}},
    // 7: load question.
    {{{{130, "Dunecrest"},
       {155, "files found in MEMORY CARD slot 1."},
       {200, "Proceed with load?"},
       {242, "YES                             "},
       {277, "NO                              "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{105, "La memory card (tarjeta de memoria)"},
       {130, "(8MB)(para PlayStation^2) en la ranura para"},
       {155, " MEMORY CARD (tarjeta de memoria)1. tiene"},
       {180, "archivos de Dunecrest."},
       {205, ">Quieres cargarlos?"},
       {267, "CARGAR                  "},
       {312, " IGNORAR                 "}},
      {{'3', 170, 279}, {'1', 170, 324}}},
     {{{130, "La MEMORY CARD (8 MB) (per PlayStation 2)"},
       {155, "contiene file di Dunecrest"},
       {200, "nell ~ingresso MEMORY CARD 1."},
       {242, "CARICA                           "},
       {277, "SALTA                           "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{105, "Memory Card (8 MB) (fu*r PlayStation 2)"},
       {130, "in Memory Card-Steckplatz 1 entha*lt"},
       {155, "eine Dunecrest-Datei."},
       {200, "Datei laden?"},
       {267, "LADEN                          "},
       {312, "U_BERSPRINGEN          "}},
      {{'3', 135, 279}, {'1', 135, 324}}},
     {{{105, "Fichiers de sauvegarde de Dunecrest"},
       {130, "de#tecte#s dans"},
       {155, "la fente pour MEMORY CARD +1."},
       {200, "Voulez-vous e#craser les donne#es ?"},
       {267, "OUI                             "},
       {312, "NON                             "}},
      {{'3', 135, 279}, {'1', 135, 324}}}},
    // 8: loading.
    {{{{150, "Please Wait... Loading files"},
       {175, "Do NOT reset power or remove"},
       {200, "memory card (8MB)"},
       {225, "(for PlayStation^2)"}}},
     {{{150, "Por favor, espera... Cargando"},
       {175, "archivos. No apagues la consola o"},
       {200, "saques la memory card (tarjeta de"},
       {225, "memoria)(8MB)(para PlayStation^2)"}}},
     {{{150, "Caricamento in corso... Attendere."},
       {175, "NON riavviare ne# rimuovere"},
       {200, "la MEMORY CARD (8 MB)"},
       {225, "(per PlayStation^2)"}}},
     {{{150, "Bitte warten ... Lade."},
       {175, "Konsole nicht ausschalten"},
       {200, "und Memory Card (8 MB) (fu*r"},
       {225, "PlayStation^2) nicht entfernen."}}},
     {{{150, "Veuillez patienter. Chargement en cours..."},
       {175, "N ~e#teignez pas la console et ne retirez"},
       {200, "pas la memory card (carte me#moire) (8MB)"},
       {225, "(pour PlayStation^2)."}}}},
    // 9: load done.
    {{{{200, "Load Successful. Press    "}}, {{'3', 465, 212}}},
     {{{200, "Carga con e#xito. Pulsa    "}}, {{'3', 450, 212}}},
     {{{200, "Caricamento riuscito. Premi    "}}, {{'3', 475, 212}}},
     {{{200, "Laden erfolgreich. Dru*cke   "}}, {{'3', 475, 212}}},
     {{{200, "Chargement effectue#. Appuyez sur   "}}, {{'3', 520, 212}}}},
    // 10: load failed.
    {{{{175, "Error when loading memory card"},
       {200, "(8MB)(for PlayStation^2) in"},
       {225, "MEMORY CARD slot 1."},
       {255, "  Press       to continue. "}},
      {{'3', 270, 267}}},
     {{{175, "Error al cargar en la tarjeta de"},
       {200, "momoria (8MB) (para PlayStation^2) en "},
       {225, "puerto 1, MEMORY CARD."},
       {275, "  Pulsa       para continuar."}},
      {{'3', 255, 287}}},
     {{{175, "Errore rilevato durante il caricamento"},
       {200, "sulla Memory Card (8MB) (per PlayStation^2)"},
       {225, "inserita nell ~ingresso MEMORY CARD 1."},
       {275, "  Premi       per continuare."}},
      {{'3', 258, 287}}},
     {{{175, "Fehler beim Laden auf Memory Card"},
       {200, "(8 MB) (fu*r PlayStation^2) in MEMORY"},
       {225, "CARD-Steckplatz 1."},
       {275, " Dru*cke        , um fortzufahren."}},
      {{'3', 240, 287}}},
     {{{175, "Une erreur est survenue lors de la"},
       {200, " chargement sur la carte me#moire (8MB)(pour"},
       {225, "PlayStation^2) dans la fente MEMORY CARD 1."},
       {275, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 287}}}},
    // 11: no room.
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
       {255, "  Dru*cke       , um fortzufahren."}},
      {{'3', 240, 267}}},
     {{{125, "Espace libre insuffisant."},
       {155, "65 ko requis pour sauvegarder."},
       {255, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 267}}}},
    // 12: new save question.
    {{{{135, "Saving files will take 65kb."},
       {160, "Proceed with save?"},
       {242, "YES                             "},
       {277, "NO                              "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{135, "Guardar los archivos requerira#"},
       {160, "65kb. >Guardar la partida?"},
       {242, "SI~                             "},
       {277, "NO                              "}},
      {{'3', 135, 254}, {'1', 135, 289}}},
     {{{135, "I~ salvataggio di un file richiede 65 KB."},
       {160, "Vuoi effettuare il salvataggio?"},
       {242, "SI~                             "},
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
    // 13: saving.
    {{{{150, "Please Wait... Saving files"},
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
     {{{150, "Bitte warten ... Speichere."},
       {175, "Konsole nicht ausschalten"},
       {200, "und Memory Card (8 MB) (fu*r"},
       {225, "PlayStation^2) nicht entfernen."}}},
     {{{150, "Veuillez patienter. Sauvegarde en cours..."},
       {175, "N ~e#teignez pas la console et ne retirez"},
       {200, "pas la memory card (carte me#moire) (8MB)"},
       {225, "(pour PlayStation^2)."}}}},
    // 14: save done.
    {{{{200, "Save Successful. Press    "}}, {{'3', 465, 212}}},
     {{{200, "Guardada con e#xito. Pulsa    "}}, {{'3', 465, 212}}},
     {{{200, "Salvataggio riuscito. Premi    "}}, {{'3', 475, 212}}},
     {{{200, "Gespeichert. Dru*cke    "}}, {{'3', 465, 212}}},
     {{{200, "Sauvegarde effectue#e. Appuyez sur   "}}, {{'3', 520, 212}}}},
    // 15: save failed.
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
     {{{175, "Une erreur est survenue lors de la"},
       {200, " sauvegarde sur la carte me#moire (8MB)(pour"},
       {225, "PlayStation^2) dans la fente MEMORY CARD 1."},
       {275, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 287}}}},
    // 16: already formatted.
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
       {270, "  Premi       per continuare."}},
      {{'3', 258, 282}}},
     {{{125, "Memory Card (8 MB) (fu*r"},
       {155, "PlayStation^2) ist bereits formatiert."},
       {255, "  Dru*cke       , um fortzufahren."}},
      {{'3', 240, 267}}},
     {{{125, "La memory card (carte me#moire) (8MB)"},
       {155, "(pour PlayStation^2) est de#ja\\ formate#e."},
       {255, "  Appuyez sur      pour continuer. "}},
      {{'3', 290, 267}}}},
    // 17: the overwrite question (state 12 over an existing save).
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

// Square in states 3 and 4.
void formatCheck() {
    // Looks at the card again before anything is erased, as it may have been pulled or changed
    // while the question was on screen. Formatting isn't done here: state 5 puts up the wait text
    // and Options_OnRender does the work.
    FE_PlayCue(6, 7);
    kvMemCardMount(0);
    const int r = kvMemCardGetStatus(&mcpresent, &mcswitched, &mcformatted, &mcfreebytes);
    // A card that is already formatted goes to 16 and is left alone; an unformatted one goes to 5.
    // A status other than these two codes changes nothing, so the question stays up and can be
    // answered again.
    if (r == MEMCARD_OK)
        optionspopup = mcformatted ? 16 : 5;
    else if (r == MEMCARD_NO_CARD)
        optionspopup = 1;
    kvMemCardUnmount();
}

// Square in state 12 over an existing save: the folder looked for again before the probe confirms.
void overwriteCheck() {
    kvMemCardMount(0);
    // Asked for again so that the tests on mcpresent and mcfreebytes below don't go by the card
    // that was in the slot when the question came up.
    kvMemCardGetStatus(&mcpresent, &mcswitched, &mcformatted, &mcfreebytes);
    // Nonzero means the folder couldn't be entered, which is taken as the save being gone. The
    // outcome then depends on the card: none gives 1, enough room turns this into a new save, and
    // too little gives 11. If the folder is found, the state and makeNewFiles stay as they are for
    // the probe.
    if (kvMemCardChDir(kSaveFolder) != 0) {
        // Tested before the free space, since that figure means nothing without a card. The space
        // test is strict: 65537 free bytes are enough, 65536 are not.
        if (mcpresent == 0)
            optionspopup = 1;
        else if (mcfreebytes > 65536)
            makeNewFiles = 1;
        else
            optionspopup = 11;
    }
    FE_PlayCue(6, 7);
    mc_churnmcbutter();
    kvMemCardUnmount();
}

// Counts the render passes of a wait state and answers true on the third: cyclehold goes from 0 to
// 1 and from 1 to 2 with false, then back to 0 with true. The card calls it holds back give their
// result on return, so the popup can't be redrawn while they run and its text has to be visible by
// then.
bool waitDone() {
    if (cyclehold < 2) {
        ++cyclehold;
        return false;
    }
    // Cleared here so that the next wait state, for example a save right after a format, gets its
    // full count too.
    cyclehold = 0;
    return true;
}

} // namespace

// Draws the popup and drives its three wait states. The order within a pass matters: box, then
// text, then card work, so that the text is already drawn when a long card call starts. The state
// set by that work shows on the next pass.
s32 Options_OnRender(_smdlhdr*, s32, s32 Param1, s32, s32) {
    if (!Param1 || !optionspopup) return 0;
    fe_popup(popupbox);
    // Mounted around the whole pass, so the format, read and write below find the card mounted;
    // the unmount at the end is reached from every branch.
    kvMemCardMount(0);
    // FE_DrawPopupText leaves the alignment to its caller, and its lines are centred. The setting
    // stays with f_fe, so it is put back to 0 at the end for whatever is drawn with the font next.
    kvFontSetHorizontalAlignment(f_fe, 1);
    // The state as the pass began. Text and work both go by this copy, so they agree even though
    // the work writes a new value to optionspopup.
    const int s = optionspopup;
    const int language = GO ? GO->_language : 0;
    // The range checks keep the lookup inside the 18 by 5 table; outside them the box appears
    // without text. State 12 covers two questions: with makeNewFiles 0 it uses row 17, to
    // overwrite, and otherwise row 12, for a new save.
    if (s >= 1 && s <= 16 && language >= 0 && language <= 4)
        FE_DrawPopupText(kOptionsTexts[s == 12 && makeNewFiles == 0 ? 17 : s][language]);
    // The state is tested first and waitDone is called only if it matches, so cyclehold counts
    // only in a wait state and at most once a pass.
    if (s == 5 && waitDone()) {
        if (PS2MusicPlay) PS2MusicPlay->pauseMusic(true);
        optionspopup = kvMemCardFormat() == 0 ? 6 : 4;
        if (PS2MusicPlay) PS2MusicPlay->pauseMusic(false);
    } else if (s == 8 && waitDone()) {
        // Failure is written first and replaced only if readSaveSet reports success, so a failed
        // load ends on the error message and doesn't stay in 8 to be tried again.
        optionspopup = 10;
        if (readSaveSet(false)) optionspopup = 9;
    } else if (s == 13 && waitDone()) {
        // writeSaveSet is handed the state itself with the states for failure, 15, and success,
        // 14, in that order; swapping them would announce a failed save as done.
        writeSaveSet(&optionspopup, 15, 14, optionsSaveTime);
    }
    kvMemCardUnmount();
    kvFontSetHorizontalAlignment(f_fe, 0);
    SM_AcknowledgeMsg();
    return 0;
}

// Cross while the popup is up, reached through OnAccept. States not listed fall to default and
// ignore it: 3 and 4 are answered with Square or Circle, and in 5, 8 and 13 card work is pending,
// so a press can't close the popup before it has run.
s32 Options_OnPopupAccept(_smdlhdr*, s32, s32, s32, s32) {
    switch (optionspopup) {
    case 1:
    case 2:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
        FE_PlayCue(6, 7);
        optionspopup = 0;
        break;
    case 6:
        FE_PlayCue(6, 7);
        // After a format the way on depends on the menu item. From save, item 3, the popup goes on
        // to 13 without asking again, and makeNewFiles is set because a freshly formatted card
        // holds no save to overwrite. From load there is nothing on the card to read, so the popup
        // closes.
        if (modenum_optionsmenu == 3) {
            makeNewFiles = 1;
            optionspopup = 13;
        } else {
            optionspopup = 0;
        }
        break;
    case 7:
        FE_PlayCue(6, 7);
        mc_churnmcbutter();
        break;
    case 12:
        // Cross answers only the new-save form of state 12. The overwrite form shows a Square
        // glyph and is answered in Options_OnSquare, so pressing Cross through the messages
        // doesn't overwrite an existing save.
        if (makeNewFiles == 1) {
            FE_PlayCue(6, 7);
            mc_churnmcbutter();
        }
        break;
    default: break;
    }
    SM_AcknowledgeMsg();
    return 0;
}

// The no to the four questions: format, retry, load and save, the last in both its forms. Other
// states ignore Circle, so a wait can't be broken off and plain messages are closed with Cross
// alone.
s32 Options_OnCircle(_smdlhdr*, s32, s32, s32, s32) {
    if (optionspopup == 3 || optionspopup == 4 || optionspopup == 7 || optionspopup == 12) {
        FE_PlayCue(8, 9);
        optionspopup = 0;
    }
    SM_AcknowledgeMsg();
    return 0;
}

// The yes to the questions whose texts carry the '2' glyph: format, retry and overwrite. Both
// helpers look at the card again first. The makeNewFiles test keeps a new save, which asks for
// Cross, from being started here.
s32 Options_OnSquare(_smdlhdr*, s32, s32, s32, s32) {
    if (optionspopup == 3 || optionspopup == 4)
        formatCheck();
    else if (optionspopup == 12 && makeNewFiles == 0)
        overwriteCheck();
    return 0;
}

s32 OptionsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMap, This, Msg, Param1, Param2, Param3);
}
