#include "Stats/Stats.h"

f32 CStats::startTime = 0;
