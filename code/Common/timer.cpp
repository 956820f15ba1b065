/*
 * Makes the one timer when first asked for; deleting it empties the slot for another.
 */
#include "Common/timer.h"

#include "Common/rqnew.h"

CTimer* CTimer::timerPtr = nullptr;

CTimer::~CTimer() { timerPtr = nullptr; }

CTimer* CTimer::getTimerPtr() {
    if (!timerPtr) {
        timerPtr = new CTimer;
        setFileAndLine(timerPtr, __FILE__, __LINE__);
    }
    return timerPtr;
}
