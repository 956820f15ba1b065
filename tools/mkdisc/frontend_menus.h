// The nodes the single-race menus' code looks up by ID (main menu, options, controller and audio
// settings, rider and bike choices, event type, the four track settings screens): a menu description
// without one of them is refused, naming the screen and the ID.
#pragma once
#include "menu_resource.h"

#include <string>
#include <vector>

namespace mkdisc {

// "screen S has no node N (what)" for every node the screens need that the resource lacks.
std::vector<std::string> missingSingleRaceNodes(const MenuResource& res);

} // namespace mkdisc
