// The bike's transmission component of the kit's raycast vehicle: passes the engine torque to the
// wheels through the gears and derives the transmission speed (rpm) from the forward speed.
#pragma once
#include "platform/physics/havok.h"

namespace Havok {

class CBikeTransmission : public TransmissionComponent {
  public:
    explicit CBikeTransmission(const hkDefaultTransmissionBP& bp);
    ~CBikeTransmission() override;
    // After the engine: this step's torque to the wheels, then the speed and the gear for the next.
    void updateComponent() override;
    // Ratios, shift speeds and clutch delay from the blueprint; constructor only.
    void reinitializeInternal(const hkDefaultTransmissionBP& bp);
    void setMinRPM(float rpm) { minRPM = rpm; }
    void setMaxRPM(float rpm) { maxRPM = rpm; }
    void setWheelRPMScale(float scale) { wheelRPMScale = scale; }
    // One gear down below the downshift speed, then one up above the upshift speed; every shift
    // holds the drive back until the clutch delay has passed (at least one step).
    void updateCurrentGear();

    float* m_wheelsTorqueRatio = nullptr; // per wheel, share of the main torque
    float* m_gearsRatio = nullptr;        // per forward gear
    float m_primaryTransmissionRatio = 1.0f;
    float m_reverseGearRatio = 1.0f; // used negated
    float m_downshiftRPM = 0.0f, m_upshiftRPM = 0.0f;
    float m_clutchDelayTime = 0.0f; // s
    bool m_delayed = false;
    float m_lastTimeGearChanged = -1.0f; // vehicle time, s
    float wheelRPMScale = 45.0f;
    float maxRPM = 8000.0f;
    float minRPM = 2000.0f;
    unsigned m_numGears;

  private:
    float currentRatio() const;
};

} // namespace Havok
