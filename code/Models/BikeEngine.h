// The bike's engine component of the kit's raycast vehicle: turns the engine speed, the throttle and
// the bike's speed into a drive torque through the torque and boost curves. Speeds in rpm.
#pragma once
#include "Models/PowerBands.h"
#include "Models/SpeedBands.h"
#include "platform/physics/havok.h"

namespace Havok {

class CBikeEngine : public EngineComponent {
  public:
    // Takes ownership of both curves.
    CBikeEngine(const hkDefaultEngineBP& bp, CPowerBands* powerBands, CSpeedBands* speedBands);
    ~CBikeEngine() override;
    // Engine speed from the transmission's last speed, then the torque of this step (before the
    // transmission reads it).
    void updateComponent() override;

    void enableEngineBoost() { engineBoostEnabled = true; }
    void disableEngineBoost() { engineBoostEnabled = false; }
    // Takes effect whether or not the boost is enabled.
    void setEngineBoost(float percent) { engineBoost = percent; }
    // Only while the boost is enabled.
    void scaleEngineBoost(float percent) {
        if (engineBoostEnabled) engineBoost *= percent;
    }
    // The bike's speed (kit units per second) for the next update.
    void setVelocity(float v) { velocity = v; }
    // Engine speed as a share of the optimum, 0..1.
    float getThrottle();

    void calcRPM();
    void calcPowerBandTorque();
    void calcSpeedBandBoost();
    // Throttle torque less the engine's resistance at its speed, before the cap and the boost.
    float calcTorque();
    void deleteBands();

    float m_clutchSlipRPM;
    float m_minRPM, m_optRPM, m_maxRPM;
    float m_torque; // scale of the resistance torque
    float m_torqueFactorAtMinRPM, m_torqueFactorAtMaxRPM;
    float m_resistanceFactorAtMinRPM, m_resistanceFactorAtOptRPM, m_resistanceFactorAtMaxRPM;
    float engineBoost = 1.0f;
    bool engineBoostEnabled = true;
    CPowerBands* powerBand;
    CSpeedBands* speedBand;
    float velocity = 0.0f;
    float powerBandTorque = 0.0f;
    float speedBandBoost = 1.0f;

  private:
    float accelerator() const;
    float transmissionRPM() const;
};

} // namespace Havok
