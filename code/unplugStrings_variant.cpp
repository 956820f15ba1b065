// Built once for each program: KV_GAME_ALT 0 for game, 1 for game-alt, which splits the French request
// over lines 5 and 6.
#include "unplugStrings.h"

#if !defined(KV_GAME_ALT)
#error "KV_GAME_ALT must be 0 (game) or 1 (game-alt)"
#endif

char unplugStrings[5][8][50] = {
    {"", "", "Controller", "Removed.", "", "Please Insert", "A Controller.", ""},
    {"", "", "Has retirado", "el mando.", "", "Por favor introduce", "el mando de control.", ""},
    {"", "", "Controller", "Rismosso.", "", "Inserisci un controller.", "", ""},
    {"", "", "Controller", "entfernt.", "", "Bitte stecke einen", "Controller ein.", ""},
#if KV_GAME_ALT
    {"", "", "Manette", "De#branche#e.", "", "Veuillez brancher", "une manette.", ""},
#else
    {"", "", "Manette", "De#branche#e.", "", "Veuillez brancher une manette.", "", ""},
#endif
};
