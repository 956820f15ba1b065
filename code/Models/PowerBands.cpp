/*
 * Stores torque points, so that setting one rpm twice keeps one point.
 */
#include "Models/PowerBands.h"

void CPowerBands::setTorque(u32 rpm, u32 torque) {
    for (PowerBand& b : powerBands)
        if (b.rpm == rpm) {
            b.torque = torque;
            return;
        }
    powerBands.push_back({rpm, torque});
}
