#include "Hud/Hud.h"

void CHud::doArrowUpdate(rqVector3d, rqVector3d, rqVector3d, rqVector3d) {}
