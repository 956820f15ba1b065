// The event type of a single race (screen 28): Baja, Indoor, Outdoor or Freestyle, each row linking to
// its event's track and race settings.
#pragma once
#include "base/x_types.h"

extern s8 modenum_modeselect; // the selected row (= the track type), kept across visits
