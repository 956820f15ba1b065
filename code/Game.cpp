/*
 * Logs a message and marks the race object's base as initialised.
 */
#include "Game.h"

#include "base/x_printf.h"

CGame::CGame() {
    x_printf("Init Game\n");
    gameInit = 1;
}
