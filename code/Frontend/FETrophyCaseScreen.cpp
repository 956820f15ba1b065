// The trophy case (screen 11): a trophy for each career series that any slot has won, the champion
// trophy for all twelve and the bonus trophy for every track bonus; two lines under the case say how the
// highlighted trophy was won or is to be won. Holding a side trophy opens popups with cheat codes.
#include "Frontend/FETrophyCaseScreen.h"

#include "Cheats/CheatMgr.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

// Cursor in the trophy grid: column 0..2 for the series, row 0..3 for the event.
u8 curSelX = 0, curSelY = 0;
// Where the selection is: 0 in the grid, 1 on the champion trophy, 2 on the bonus trophy.
u8 sideBar = 0;
// 1 while a popup may be shown. The direction handlers then do nothing, and Accept closes the
// popup instead of leaving the screen.
u8 popUpState = 0;
// 1 from entry until the first Accept when both side trophies are held; it makes the combined
// popup take the place of the single ones.
u8 uberFlag = 0;
// The highlight's position for column 0, row 0, and the distance between columns and between rows.
s16 baseX = 0, baseY = 0, offsetX = 113, offsetY = 47;

// The button font's character for each cheat button (CheatButton order): the arrows on 5..8, Triangle
// 4, Square 2, Circle 1, L1 9, L2 0, R1 '+', R2 '='. Cross, which is in no code, is 3.
const char kCheatButtonGlyph[NUM_CHEAT_BTN] = {'5', '6', '7', '8', '4', '2', '1', '9', '0', '+', '='};

namespace {

// Turns a grid position into a career status index, because the grid lists Indoor, Outdoor, Baja,
// Freestyle while the statuses begin with Baja. Position 0, Amateur Indoor, gives status 3, and
// position 6, Amateur Baja, gives 0. The cursor reaches positions 0 to 11; the four zeros pad the
// table to the 16 entries that the mask in the render handler can address.
const u8 convertTroph[16] = {3, 4, 5, 6, 7, 8, 0, 1, 2, 9, 10, 11, 0, 0, 0, 0};
// Indexed by career status, not by grid position: entry 0 is Amateur Baja and entry 3 Amateur
// Indoor.
const s32 kTrophyIds[12] = {737, 742, 747, 735, 740, 745, 736, 741, 746, 738, 743, 748};

// In status order as well. A trophy's alpha is also the record of its being won: held() reads it
// back, so changing the alpha for a visual effect would change the texts and popups too.
_smdlhdr* trophies[12] = {};
// The two side trophies. Like the series trophies they are visible only when won.
_smdlhdr* champTroph = nullptr;
_smdlhdr* bonusTroph = nullptr;
// The grid's highlight, moved on each render and hidden while a side trophy is selected.
_smdlhdr* hiLight = nullptr;
// Shown while the champion trophy is selected, as its counterpart below is for the bonus trophy;
// toSide keeps at most one of the two visible.
_smdlhdr* champion = nullptr;
_smdlhdr* bonus = nullptr;

// A trophy counts as won when its node is visible. A node that has not been looked up counts as
// not won.
bool held(const _smdlhdr* n) { return n && n->Alpha != 0; }

// ---- Texts ------------------------------------------------------------------------------------------

struct Lines {
    // The two lines for a trophy that has been won; the pair below is for one still to be won.
    const char* win[2];
    const char* lose[2];
};

// Series trophies by k = column + 3 x row (rows Indoor, Outdoor, Baja, Freestyle), per language.
const Lines trophyText[5][12] = {
    {{{"Well Done! You have beaten", "the Amateur Indoor Career"},
      {"Win this trophy by beating", "the Amateur Indoor Career"}},
     {{"Congratulations!  You have won", "the Pro Indoor Career"},
      {"Win this trophy by beating", "the Pro Indoor Career"}},
     {{"Fantastic!  You have mastered", "the Hardcore Indoor Career"},
      {"Win this trophy by beating", "the Hardcore Indoor Career"}},
     {{"Well Done! You have beaten", "the Amateur Outdoor Career"},
      {"Win this trophy by beating", "the Amateur Outdoor Career"}},
     {{"Congratulations!  You have won", "the Pro Outdoor Career"},
      {"Win this trophy by beating", "the Pro Outdoor Career"}},
     {{"Fantastic!  You have mastered", "the Hardcore Outdoor Career"},
      {"Win this trophy by beating", "the Hardcore Outdoor Career"}},
     {{"Well Done! You have beaten", "the Amateur Baja Career"},
      {"Win this trophy by beating", "the Amateur Baja Career"}},
     {{"Congratulations!  You have won", "the Pro Baja Career"},
      {"Win this trophy by beating", "the Pro Baja Career"}},
     {{"Fantastic!  You have mastered", "the Hardcore Baja Career"},
      {"Win this trophy by beating", "the Hardcore Baja Career"}},
     {{"Well Done! You have beaten", "the Amateur Freestyle Career"},
      {"Win this trophy by beating", "the Amateur Freestyle Career"}},
     {{"Congratulations!  You have won", "the Pro Freestyle Career"},
      {"Win this trophy by beating", "the Pro Freestyle Career"}},
     {{"Fantastic!  You have mastered", "the Hardcore Freestyle Career"},
      {"Win this trophy by beating", "the Hardcore Freestyle Career"}}},
    {{{"@Bien Hecho! Has superado", "la Carrera Indoor Amateur"},
      {"Gana este trofeo superando", "la Carrera Indoor Amateur"}},
     {{"@Felicidades! Has ganado", "la Carrera Indoor Pro"},
      {"Gana este trofeo superando", "la Carrera Indoor Pro"}},
     {{"@Fanta#stico!  Has dominado", "la carrera Indoor Harcore"},
      {"Gana este trofeo superando", "la Carrera Indoor Hardcore"}},
     {{"@Bien Hecho! Has superado", "la Carrera Outdoor Amateur"},
      {"Gana este trofeo superando", "la Carrera Outdoor Amateur"}},
     {{"@Felicidades! Has ganado", "la Carrera Outdoor Pro"},
      {"Gana este trofeo superando", "la Carrera Outdoor Pro"}},
     {{"@Fanta#stico!  Has dominado", "la Carrera Outdoor Harcore"},
      {"Gana este trofeo superando", "la Carrera Outdoor Hardcore"}},
     {{"@Bien Hecho! Has superado", "la Carrera Baja Amateur"},
      {"Gana este trofeo superando", "la Carrera Baja Amateur"}},
     {{"@Felicidades! Has ganado", "la Carrera Baja Pro"},
      {"Gana este trofeo superando", "la Carrera Baja Pro"}},
     {{"@Fanta#stico!  Has dominado", "la Carrera Baja Harcore"},
      {"Gana este trofeo superando", "la Carrera Baja Hardcore"}},
     {{"@Bien Hecho! Has superado", "la Carrera Freestyle Amateur"},
      {"Gana este trofeo superando", "la Carrera Freestyle Amateur"}},
     {{"@Felicidades! Has ganado", "la Carrera Freestyle Pro"},
      {"Gana este trofeo superando", "la Carrera Freestyle Pro"}},
     {{"@Fanta#stico!  Has dominado", "la Carrera Freestyle Harcore"},
      {"Gana este trofeo superando", "la Carrera Freestyle Hardcore"}}},
    {{{"Ottimo lavoro! Hai completato", "la carriera da principiante al coperto"},
      {"Vinci questo trofeo completando", "la carriera da principiante al coperto"}},
     {{"Congratulazioni! Hai completato", "la carriera da professionista al coperto"},
      {"Vinci questo trofeo completando", "la carriera da professionista al coperto"}},
     {{"Fantastico! Hai completato", "la carriera da campione al coperto"},
      {"Vinci questo trofeo completando", "la carriera da campione al coperto"}},
     {{"Ottimo lavoro! Hai completato", "la carriera da principiante all # esterno"},
      {"Vinci questo trofeo completando la", "carriera da principiante all # esterno"}},
     {{"Congratulazioni! Hai completato", "la carriera da professionista all # esterno"},
      {"Vinci questo trofeo completando la", "carriera da professionista all # esterno"}},
     {{"Fantastico! Hai completato", "la carriera da campione all # esterno"},
      {"Vinci questo trofeo completando la", "carriera da campione all # esterno"}},
     {{"Ottimo lavoro! Hai completato", "la carriera da principiante di Baja"},
      {"Vinci questo trofeo completando", "la carriera da principiante di Baja"}},
     {{"Congratulazioni! Hai completato", "la carriera da professionista di Baja"},
      {"Vinci questo trofeo completando", "la carriera da professionista di Baja"}},
     {{"Fantastico! Hai completato", "la carriera da campione di Baja"},
      {"Vinci questo trofeo completando", "la carriera da campione di Baja"}},
     {{"Ottimo lavoro! Hai completato la", "carriera da principiante di Freestyle"},
      {"Vinci questo trofeo completando la", "carriera da principiante di Freestyle"}},
     {{"Congratulazioni! Hai completato la", "carriera da professionista di Freestyle"},
      {"Vinci questo trofeo completando la", "carriera da professionista di Freestyle"}},
     {{"Fantastico! Hai completato la", "carriera da campione di Freestyle"},
      {"Vinci questo trofeo completando", "la carriera da campione di Freestyle"}}},
    {{{"Toll! Du hast die ", "Amateur Indoor-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Amateur Indoor-Karriere gewinnst."}},
     {{"Glu*ckwunsch! Du hast die", "Profi Indoor-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Profi Indoor-Karriere gewinnst."}},
     {{"Fantastisch! Du hast die", "Hardcore Indoor-Karriere gemeistert."},
      {"Hol dir diese Tropha*e, indem du die", "Hardcore Indoor-Karriere gewinnst."}},
     {{"Toll! Du hast die", "Amateur Outdoor-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Amateur Outdoor-Karriere gewinnst."}},
     {{"Glu*ckwunsch!  Du hast die", "Profi Outdoor-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Profi Outdoor-Karriere gewinnst."}},
     {{"Fantastisch!  Du hast die", "Hardcore Outdoor-Karriere gemeistert."},
      {"Hol dir diese Tropha*e, indem du die", "Hardcore Outdoor-Karriere gewinnst."}},
     {{"Toll! Du hast die", "Amateur Baja-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Amateur Baja-Karriere gewinnst."}},
     {{"Glu*ckwunsch!  du hast die", "Profi Baja-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Profi Baja-Karriere gewinnst."}},
     {{"Fantastisch!  Du hast die", "Hardcore Baja-Karriere gemeistert."},
      {"Hol dir diese Tropha*e, indem du die", "Hardcore Baja-Karriere gewinnst."}},
     {{"Toll! Du hast die", "Amateur Freestyle-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Amateur Freestyle-Karriere gewinnst."}},
     {{"Glu*ckwunsch!  Du hast die", "Pro Freestyle-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Profi Freestyle-Karriere gewinnst."}},
     {{"Fantastisch!  Du hast die", "Hardcore Freestyle-Karriere gewonnen."},
      {"Hol dir diese Tropha*e, indem du die", "Hardcore Freestyle-Karriere gewinnst."}}},
    {{{"Bien joue# ! Vous avez re#ussi", "la Carrie\\re Amateur en Indoor."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Amateur en Indoor."}},
     {{"Fe#licitations ! Vous avez re#ussi", "la Carrie\\re Pro en Indoor."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Pro en Indoor."}},
     {{"Superbe !Vous avez domine#", "la Carrie\\re Hardcore en Indoor."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Hardcore en Indoor."}},
     {{"Bien joue# ! Vous avez re#ussi", "la Carrie\\re Amateur en Outdoor."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Amateur en Outdoor."}},
     {{"Fe#licitations ! Vous avez re#ussi", "la Carrie\\re Pro en Outdoor."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Pro en Outdoor."}},
     {{"Superbe !Vous avez domine#", "la Carrie\\re Hardcore en Outdoor."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Hardcore en Outdoor."}},
     {{"Bien joue# ! Vous avez re#ussi", "la Carrie\\re Amateur en Baja."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Amateur en Baja."}},
     {{"Fe#licitations ! Vous avez re#ussi", "la Carrie\\re Pro en Baja."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Pro en Baja."}},
     {{"Superbe !Vous avez domine#", "la Carrie\\re Hardcore en Baja."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Hardcore en Baja."}},
     {{"Bien joue# ! Vous avez re#ussi", "la Carrie\\re Amateur en Freestyle."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Amateur en Freestyle."}},
     {{"Fe#licitations ! Vous avez re#ussi", "la Carrie\\re Pro en Freestyle."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Pro en Freestyle."}},
     {{"Superbe !Vous avez domine#", "la Carrie\\re Hardcore en Freestyle."},
      {"Gagnez ce trophe#e en finissant", "la Carrie\\re Hardcore en Freestyle."}}},
};

// One entry per language, in the same order as trophyText: English, Spanish, Italian, German,
// French. The index comes from language(), so all the text tables must keep this order.
const Lines champText[5] = {
    {{"You are the champion", "of the Dunecrest!"},
     {"Win this trophy by besting", "all levels of the Career"}},
    {{"@Eres el campeo#n del", "mundo de Dirtdome!"}, {"Gana este trofeo completando", "todos la Carrera"}},
    {{"Sei il campione", "di Dunecrest!"},
     {"Vinci questo trofeo completando", "tutti i livelli della Carriera."}},
    {{"Du bist der Champion", "von Dunecrest!"},
     {"Hol dir diese Tropha*e, indem du", "alle Level der Karriere gewinnst."}},
    {{"Vous e<tes le champion de", "Dunecrest!"},
     {"Gagne ce trophe#e en re#ussissant", "tous les niveaux de Carrie\\re."}},
};
// Indexed by language like champText, and chosen by whether the bonus trophy is held.
const Lines bonusText[5] = {
    {{"Outstanding!  You have", "completed all Track Bonuses!"},
     {"Win this trophy by completing", "all the Track Bonuses"}},
    {{"@Fanta#stico!  Has dominado", "todos los circuitos de Bono"},
     {"Gana este trofeo completando", "todos los circuitos de Bono"}},
    {{"Straordinario! Hai completato", "tutti i bonus dei percorsi!"},
     {"Vinci questo trofeo completando", "tutti i bonus dei percorsi."}},
    {{"Wahnsinn!  Du hast alle", "Bonusstrecken gemeistert!"},
     {"Hol dir diese Tropha*e, indem du", "alle Bonusstrecken meisterst."}},
    {{"Impressionnant ! Vous avez re#ussi", "tous les bonus de circuits !"},
     {"Gagne ce trophe#e en re#ussissant", "tous les bonus de circuits."}},
};

// A popup: its lines (x 0 means 320) and its two codes with their pens.
struct PopupLine {
    // Pen position of the line.
    s16 x, y;
    // Null marks the end of the lines. An empty string does not: it draws nothing and the lines
    // after it still follow.
    const char* text;
};
struct Popup {
    // Entries left out of an initialiser have a null text, which ends the drawing loop; a popup
    // that fills all eight needs no end mark.
    PopupLine lines[8];
    // Two codes, drawn in the button font at y 222 and 252, beside the text lines at 215 and 245
    // that name them.
    CheatName codes[2];
    // The x of each code. It has to suit the width of the leading spaces in the matching text
    // line.
    s16 codeX[2];
};

// Shown for the champion trophy alone. The runs of spaces are layout: those before a cheat's name
// leave room for its button code, and the gap in the last line takes the Cross symbol. A change to
// a text may therefore need its spaces or pens adjusted as well. The empty German line keeps the
// later lines at the same heights as in the other languages.
const Popup championPopup[5] = {
    {{{0, 120, "FANTASTIC!"},
      {0, 145, "You are the Dirtdome Champion!"},
      {0, 165, "Try these codes at the"},
      {0, 185, "Main Menu for more fun!"},
      {0, 215, "                             - Unlimited Nitro"},
      {0, 245, "                                      - Moon Gravity"},
      {0, 275, "Press        to continue"}},
     {CHEAT_UNLIMITED_NITROS, CHEAT_MOON_GRAVITY},
     {112, 112}},
    {{{0, 120, "@FANTA~STICO!"},
      {0, 145, "@Eres el Campeo#n del Mundo de Dirtdome!"},
      {0, 165, "@Prueba estos trucos en el Menu# Principal"},
      {0, 185, "y sigue con la diversio#n!"},
      {0, 215, "                             - Nitro Infinito"},
      {0, 245, "                                      - Gravedad Lunar"},
      {340, 275, "Pulsa        para continuar"}},
     {CHEAT_UNLIMITED_NITROS, CHEAT_MOON_GRAVITY},
     {112, 112}},
    {{{0, 120, "FANTASTICO!"},
      {0, 145, "Sei il Campione del Dirtdome!"},
      {0, 165, "Prova a inserire questi codici"},
      {0, 185, "nel menu principale per divertirti ancora di piu\\!"},
      {0, 215, "                               - Nitro Illimitata"},
      {0, 245, "                                      - Gravita\\ Lunar"},
      {340, 275, "Premi        per continuare"}},
     {CHEAT_UNLIMITED_NITROS, CHEAT_MOON_GRAVITY},
     {112, 112}},
    {{{0, 120, "FANTASTIC!"},
      {0, 145, "Du bist der Dirtdome-Champion!"},
      {0, 165, "Gib diese Codes im Hauptmenu*!"},
      {0, 185, ""},
      {0, 215, "                             - Unlimited Nitro"},
      {0, 245, "                                 - Moon Gravity"},
      {355, 275, "Dru*cke        , um fortzufahren"}},
     {CHEAT_UNLIMITED_NITROS, CHEAT_MOON_GRAVITY},
     {112, 112}},
    {{{0, 120, "FANTASTIQUE !"},
      {0, 145, "Vous e<tes Champion de Dirtdome !"},
      {0, 165, "Essayez ces codes dans le Menu principal"},
      {0, 185, "pour des sensations toujours plus fortes !"},
      {0, 215, "                             - Nitro illimite#e"},
      {0, 245, "                                    - Gravite# lunaire"},
      {300, 275, "Appuyez sur        pour continuer"}},
     {CHEAT_UNLIMITED_NITROS, CHEAT_MOON_GRAVITY},
     {112, 112}},
};

// Shown for the bonus trophy alone, built like championPopup but with two other cheats. The second
// code starts further right than the first, at 147 against 132.
const Popup bonusPopup[5] = {
    {{{0, 120, "INCREDIBLE!"},
      {0, 145, "You got all the Track Bonuses!"},
      {0, 165, "Try these codes at the"},
      {0, 185, "Main Menu for more fun!"},
      {0, 215, "                             - Tiny Mode"},
      {0, 245, "                                - Bighead Mode"},
      {0, 275, "Press        to continue"}},
     {CHEAT_TINY, CHEAT_BIGHEAD},
     {132, 147}},
    {{{0, 120, "@INCREI~BLE!"},
      {0, 145, "@Has liberado todos los Circuitos Extra!"},
      {0, 165, "@Prueba estos trucos en el Menu# Principal"},
      {0, 185, "y sigue con la diversio#n!"},
      {360, 215, "                             - Modo Minu#sculo"},
      {0, 245, "                                - Modo Cabezo#n"},
      {340, 275, "Pulsa        para continuar"}},
     {CHEAT_TINY, CHEAT_BIGHEAD},
     {132, 147}},
    {{{0, 120, "INCREDIBILE!"},
      {0, 145, "Hai preso tutti i bonus del circuito!"},
      {0, 165, "Prova a inserire questi codici"},
      {0, 185, "nel menu principale per divertirti ancora di piu\\!"},
      {0, 215, "                                  - Modalita\\ Tiny"},
      {0, 245, "                                     - Modalita\\ Bighead "},
      {340, 275, "Premi        per continuare"}},
     {CHEAT_TINY, CHEAT_BIGHEAD},
     {132, 147}},
    {{{0, 120, "UNGLAUBLICH!"},
      {0, 145, "Du hast alle Streckenboni!"},
      {0, 165, "Gib diese Codes im Hauptmenu*!"},
      {0, 185, ""},
      {0, 215, "                             - Tiny-Modus"},
      {0, 245, "                              - Bighead-Modus"},
      {355, 275, "Dru*cke        , um fortzufahren"}},
     {CHEAT_TINY, CHEAT_BIGHEAD},
     {132, 147}},
    {{{0, 120, "INCROYABLE !"},
      {0, 145, "Vous avez de#bloque# tous les circuits bonus !"},
      {0, 165, "Essayez ces codes dans le Menu principal"},
      {0, 185, "pour des sensations toujours plus fortes !"},
      {0, 215, "                                 - Mode Minuscule"},
      {0, 245, "                                  - Mode Grosse te#te"},
      {300, 275, "Appuyez sur        pour continuer"}},
     {CHEAT_TINY, CHEAT_BIGHEAD},
     {132, 147}},
};

// Shown once on entry when both side trophies are held. It uses all eight lines and so begins
// higher, at y 100 instead of 120, which leaves the code lines and the closing line at the heights
// drawPopup expects. The French entry starts its first code at x 100, where the others use 132.
const Popup uberPopup[5] = {
    {{{0, 100, "UBER!"},
      {0, 125, "You got all the Track Bonuses!"},
      {0, 145, "And you are the Dirtdome Champion"},
      {0, 165, "Try these codes at the"},
      {0, 185, "Main Menu for more fun!"},
      {0, 215, "                             - Bouncy Bike"},
      {0, 245, "                             - Tag Mode"},
      {0, 275, "Press        to continue"}},
     {CHEAT_BOUNCY_BIKE, CHEAT_TAG_MODE},
     {132, 172}},
    {{{0, 100, "@SUPERIOR!"},
      {0, 125, "@Has liberado todos los Circuitos Extra"},
      {0, 145, "y eres el Campeo#n del Mundo de Dirtdome!"},
      {0, 165, "@Prueba estos trucos en el Menu# Principal"},
      {0, 185, "y sigue con la diversio#n!"},
      {340, 215, "                             - Moto que Bota"},
      {340, 245, "                             - Modo Tu# la llevas"},
      {340, 275, "Pulsa        para continuar"}},
     {CHEAT_BOUNCY_BIKE, CHEAT_TAG_MODE},
     {132, 172}},
    {{{0, 100, "ECCEZIONALE!"},
      {0, 125, "Hai preso tutti i bonus del circuito"},
      {0, 145, "e sei il Campione del Dirtdome!"},
      {0, 165, "Prova a inserire questi codici"},
      {0, 185, "nel menu principale per divertirti ancora di piu\\"},
      {0, 215, "                             - Moto da salto"},
      {0, 245, "                             - Modalita\\ Tag"},
      {340, 275, "Premi        per continuare"}},
     {CHEAT_BOUNCY_BIKE, CHEAT_TAG_MODE},
     {132, 172}},
    {{{0, 100, "U_BER!"},
      {0, 125, "Du hast alle Streckenboni!"},
      {0, 145, "Und du bist der Dirtdome-Champion"},
      {0, 165, "Gib diese Codes im Hauptmenu*!"},
      {0, 185, ""},
      {0, 215, "                           - Bouncy Bike"},
      {0, 245, "                  - Tag Mode"},
      {355, 275, "Dru*cke      , um fortzufahren"}},
     {CHEAT_BOUNCY_BIKE, CHEAT_TAG_MODE},
     {132, 172}},
    {{{0, 100, "SUPER !"},
      {0, 125, "Vous avez de#bloque# tous les circuits bonus !"},
      {0, 145, "Et vous e<tes a\\ pre#sent Champion de Dirtdome"},
      {0, 165, "Essayez ces codes dans le Menu principal"},
      {0, 185, "pour des sensations toujours plus fortes !"},
      {0, 215, "                             - Plus le#ger que l #air"},
      {0, 245, "               - Mode Tag"},
      {300, 275, "Appuyez sur        pour continuer"}},
     {CHEAT_BOUNCY_BIKE, CHEAT_TAG_MODE},
     {100, 172}},
};

// Without game options the language is 0, English. A number outside the five text tables gives -1,
// and the render handler then draws no text and no popup.
int language() {
    const int l = GO ? GO->_language : 0;
    return l >= 0 && l <= 4 ? l : -1;
}

void drawPopup(const Popup& p) {
    // The box goes first so that the text and codes are drawn over it.
    fe_popup(popupbox);
    for (const PopupLine& l : p.lines) {
        if (!l.text) break;
        kvFontPrintfXY(f_fe, l.x ? l.x : 320, l.y, "%s", l.text);
    }
    // Room for a glyph and a separator for each button of the longest code, plus one byte.
    char code[2 * kTrophyCodeButtons + 1];
    for (int i = 0; i < 2; ++i) {
        // A code that cannot be found in the cheat tree is left out, while the popup and its cheat
        // names still appear. The codes sit at y 222 and 252.
        if (TrophyCase_CodeGlyphs(p.codes[i], code, sizeof code))
            kvFontPrintfXY(b_fe, p.codeX[i], 222 + 30 * i, "%s", code);
    }
    // The Cross glyph, placed in the gap of the closing line. The position is the same for all
    // languages, which is why some closing lines have an x of their own.
    kvFontPrintfXY(b_fe, 272, 287, "3");
}

// Moves the selection to side 1 or 2 and swaps the two side highlights. The grid's highlight is
// left to the caller: Right hides it before coming here, while Up and Down between the side
// trophies find it already hidden.
void toSide(u8 side, _smdlhdr* trophy) {
    sideBar = side;
    FE_SetAlpha(side == 1 ? champion : bonus, 255);
    FE_SetAlpha(side == 1 ? bonus : champion, 0);
    // Each arrival at a held side trophy opens its popup again, so the codes can be read as often
    // as wanted during a visit.
    if (held(trophy)) popUpState = 1;
}

void fadeIn(_smdlhdr* screen) {
    newtime = kvClockGetSeconds();
    f32 t = newtime - currenttime;
    if (t > 0.2f) t = 0.2f;
    FE_SetAlpha(screen, static_cast<u8>(255.0f * (t / 0.2f)));
}

// ---- Handlers ---------------------------------------------------------------------------------------

s32 TrophyCase_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    // Changes the alignment of the shared menu font for the whole visit. OnCancel sets it back to
    // 0, so leaving by another route would have to do the same.
    kvFontSetHorizontalAlignment(f_fe, 1);
    currenttime = kvClockGetSeconds();
    sideBar = 0;
    // One bit per series won, bit s for status s.
    u16 won = 0;
    for (int s = 0; s < 12; ++s) {
        trophies[s] = FE_Node(kTrophyIds[s]);
        trophies[s]->Alpha = 0;
        // One slot with a status of 1 is enough, so the twelve wins may be spread over several
        // career slots.
        for (const CareerData& c : CareerFile) {
            if (c.status[s] == 1) {
                trophies[s]->Alpha = 255;
                won = static_cast<u16>(won | (1u << s));
            }
        }
    }
    champTroph = FE_Node(756);
    bonusTroph = FE_Node(757);
    hiLight = FE_Node(755);
    champion = FE_Node(764);
    bonus = FE_Node(765);
    // 0xFFF has the lowest twelve bits set, one for each series; a single missing series keeps the
    // champion trophy hidden.
    champTroph->Alpha = won == 0xFFF ? 255 : 0;
    // Assumes success and stops at the first bonus that is 0, in any world.
    bool allBonuses = true;
    for (int w = 0; w < kNumWorlds && allBonuses; ++w)
        for (int k = 0; k < kNumTrackBonuses && allBonuses; ++k)
            allBonuses = OptionsFile.trackBonuses[w][k] != 0;
    bonusTroph->Alpha = allBonuses ? 255 : 0;
    champion->Alpha = 0;
    bonus->Alpha = 0;
    // The starting position must be read before the first render, because render writes the
    // highlight's x and y.
    baseX = hiLight->x;
    baseY = hiLight->y;
    offsetX = 113;
    offsetY = 47;
    curSelX = curSelY = 0;
    popUpState = 0;
    // Possible only after both side trophies have had their alpha set above, since held() reads
    // it. The combined popup then opens at once, with the selection still in the grid.
    uberFlag = held(champTroph) && held(bonusTroph) ? 1 : 0;
    if (uberFlag) popUpState = 1;
    FE_SetDefaultFocus(This, FE_Node(680));
    SM_AcknowledgeMsg();
    return 0;
}

s32 TrophyCase_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    fadeIn(This);
    SM_AcknowledgeMsg();
    return 0;
}

s32 TrophyCase_OnRender(_smdlhdr* This, s32, s32, s32, s32) {
    fadeIn(This);
    // Worked out from the base on each render, so nothing adds up over time: column 2, row 3 lies
    // 226 right of and 141 below the first trophy.
    hiLight->x = static_cast<s16>(baseX + curSelX * offsetX);
    hiLight->y = static_cast<s16>(baseY + curSelY * offsetY);
    const int l = language();
    if (l >= 0) {
        const char* const* lines = nullptr;
        const Popup* popup = nullptr;
        if (sideBar == 0) {
            // Column 1, row 2 gives 7, the Pro Baja text. The win state is looked up separately
            // through convertTroph, where entry 7 is status 1.
            const int k = curSelX + 3 * curSelY;
            const Lines& t = trophyText[l][k % 12];
            lines = held(trophies[convertTroph[k & 15]]) ? t.win : t.lose;
        } else if (sideBar == 1) {
            lines = held(champTroph) ? champText[l].win : champText[l].lose;
            // popUpState alone is not enough: the popup also needs the trophy of the selected side
            // to be held.
            if (popUpState == 1 && held(champTroph)) popup = &championPopup[l];
        } else {
            lines = held(bonusTroph) ? bonusText[l].win : bonusText[l].lose;
            if (popUpState == 1 && held(bonusTroph)) popup = &bonusPopup[l];
        }
        // The two lines are drawn whether or not a popup is open; a popup comes afterwards and
        // lies over them.
        kvFontPrintfXY(f_fe, 250, 295, "%s", lines[0]);
        kvFontPrintfXY(f_fe, 250, 325, "%s", lines[1]);
        // Last of the choices, so the combined popup wins over a side trophy's own one.
        if (uberFlag == 1 && popUpState == 1) popup = &uberPopup[l];
        if (popup) drawPopup(*popup);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 TrophyCase_OnUp(_smdlhdr*, s32, s32, s32, s32) {
    if (!popUpState) {
        // The grid does not wrap: Up on row 0 does nothing and plays no cue.
        if (sideBar == 0 && curSelY > 0) {
            --curSelY;
            FE_PlayCue(0, 1);
        } else if (sideBar == 2) {
            toSide(1, champTroph);
            FE_PlayCue(0, 1);
        }
    }
    // Acknowledged even when nothing moved, so the press goes no further.
    SM_AcknowledgeMsg();
    return 0;
}

s32 TrophyCase_OnDown(_smdlhdr*, s32, s32, s32, s32) {
    if (!popUpState) {
        // Stops at row 3, the last event, as Up stops at row 0.
        if (sideBar == 0 && curSelY < 3) {
            ++curSelY;
            FE_PlayCue(0, 1);
        } else if (sideBar == 1) {
            toSide(2, bonusTroph);
            FE_PlayCue(0, 1);
        }
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 TrophyCase_OnRight(_smdlhdr*, s32, s32, s32, s32) {
    // There is nothing to the right of the side trophies, and an open popup blocks the move.
    if (popUpState || sideBar != 0) return 0;
    if (curSelX < 2) {
        ++curSelX;
    } else {
        // The highlight belongs to the grid, so it is hidden before a side trophy takes over.
        // curSelX stays at 2, which is the column Left returns to.
        hiLight->Alpha = 0;
        // The two upper rows lead to the champion trophy and the two lower ones to the bonus
        // trophy.
        if (curSelY <= 1)
            toSide(1, champTroph);
        else
            toSide(2, bonusTroph);
    }
    FE_PlayCue(0, 1);
    return 0;
}

s32 TrophyCase_OnLeft(_smdlhdr*, s32, s32, s32, s32) {
    if (popUpState) return 0;
    if (sideBar == 1) {
        // Returns to a row in the half beside the champion trophy. Leaving the grid from row 3,
        // going Up to the champion trophy and then Left ends on row 1; if the row was already 0 or
        // 1 it is kept.
        if (curSelY >= 2) curSelY = 1;
        hiLight->Alpha = 255;
        champion->Alpha = 0;
        sideBar = 0;
    } else if (sideBar == 2) {
        // The same for the bonus trophy: rows 0 and 1 become 2, while rows 2 and 3 are kept.
        if (curSelY < 2) curSelY = 2;
        hiLight->Alpha = 255;
        bonus->Alpha = 0;
        sideBar = 0;
    } else if (curSelX > 0) {
        --curSelX;
    } else {
        // At the left edge nothing changes, and returning here skips the cue.
        return 0;
    }
    FE_PlayCue(0, 1);
    return 0;
}

s32 TrophyCase_OnAccept(_smdlhdr*, s32, s32, s32, s32) {
    // With a popup open, Accept only closes it. Clearing uberFlag as well means the combined popup
    // does not come back during this visit, and the side trophies show their own popups from then
    // on.
    if (popUpState) {
        popUpState = 0;
        uberFlag = 0;
    } else {
        // Leaves by way of the Cancel handler, so the font alignment is restored on this path too.
        SM_SendMessage(SM_GetCurScreen(), SM_MSG_CANCEL, 0, 0, 0);
        FE_PlayCue(6, 7);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 TrophyCase_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(8, 9);
    // Undoes the alignment set on entry. The message is left unacknowledged so that the screen
    // manager goes back.
    kvFontSetHorizontalAlignment(f_fe, 0);
    return 0;
}

// The screen's handlers by message; the row of zeros closes the table.
const _sm_msgmapstruct kTrophyCaseMap[] = {
    {SM_MSG_INITIALUPDATE, 11, TrophyCase_OnInitialUpdate},
    {SM_MSG_CANCEL, 11, TrophyCase_OnCancel},
    {SM_MSG_RENDER, 11, TrophyCase_OnRender},
    {SM_MSG_ACCEPT, 11, TrophyCase_OnAccept},
    {SM_MSG_DOWN, 11, TrophyCase_OnDown},
    {SM_MSG_UP, 11, TrophyCase_OnUp},
    {SM_MSG_RIGHT, 11, TrophyCase_OnRight},
    {SM_MSG_LEFT, 11, TrophyCase_OnLeft},
    {SM_MSG_SYNC, 11, TrophyCase_OnSync},
    {0, 0, nullptr},
};

// The buttons of a cheat's code, found in the loaded cheat tree: a depth-first walk from the root.
bool findCode(const CCheatMgr& m, s32 node, CheatName cheat, CheatButton* path, int depth, int* length) {
    // Bounds the recursion to the length of the path array, and so ends the walk even if links in
    // the tree led back to an earlier node.
    if (depth > kTrophyCodeButtons) return false;
    const CCheatNode* n = m._cheatTreeRoot[node];
    // The root stands for no button pressed, so a match there would be an empty code and is not
    // accepted.
    if (n->_cheatName == cheat && depth > 0) {
        *length = depth;
        return true;
    }
    // Buttons are tried in CheatButton order, so if a cheat could be reached by two codes the
    // first in that order is returned, not the shortest.
    for (int b = 0; b < NUM_CHEAT_BTN; ++b) {
        const s32 next = n->_adjNodes[b];
        // Links of 0 or less count as no child, index 0 being the root, and indices past the
        // loaded nodes are skipped. At full depth no further button is tried, since path[depth]
        // would lie beyond the array.
        if (next <= 0 || static_cast<u32>(next) >= m.nodeCount() || depth == kTrophyCodeButtons) continue;
        // Written before descending. If the branch fails, the next button overwrites the same
        // place, so on success path holds just the buttons from the root to the match.
        path[depth] = static_cast<CheatButton>(b);
        if (findCode(m, next, cheat, path, depth + 1, length)) return true;
    }
    return false;
}

} // namespace

// Writes the cheat's code as glyphs of the button font with a space between them. Returns false,
// with an empty string if the buffer has any room, when no cheat tree is loaded, the cheat is not
// in it or the buffer is too small.
bool TrophyCase_CodeGlyphs(CheatName cheat, char* out, u32 size) {
    if (size) out[0] = 0;
    const CCheatMgr* m = CCheatMgr::theCheatMgr;
    if (!m || !m->_cheatTreeRoot || m->nodeCount() == 0) return false;
    CheatButton path[kTrophyCodeButtons];
    int length = 0;
    // n buttons need n glyphs, n - 1 spaces and the terminator, 2n bytes in all: a code of three
    // buttons takes 6.
    if (!findCode(*m, 0, cheat, path, 0, &length) || size < static_cast<u32>(2 * length)) return false;
    for (int i = 0; i < length; ++i) {
        // Glyphs go to the even places and spaces to the odd ones; the last odd place takes the
        // terminator instead.
        out[2 * i] = kCheatButtonGlyph[path[i]];
        out[2 * i + 1] = i + 1 < length ? ' ' : 0;
    }
    return true;
}

// Looks the message up in the screen's table and passes its parameters on to the handler
// unchanged.
s32 TrophyCaseProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kTrophyCaseMap, This, Msg, Param1, Param2, Param3);
}
