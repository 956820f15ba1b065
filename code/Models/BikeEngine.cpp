/*
 * Runs a fixed chain each step: the transmission's speed sets the engine speed, that speed looks
 * up a drive torque, the bike's velocity looks up a boost, and the resistance is taken off before
 * the cap and the scaling. The order matters, because the torque steps read the engine speed that
 * calcRPM has just written. A missing driver input or transmission reads as 0.
 */
#include "Models/BikeEngine.h"

namespace Havok {

namespace {

constexpr float kMaxTorque = 3000.0f; // cap of the drive torque before the boost
constexpr float kMaxBoost = 6.0f;

// Truncation toward zero into a curve key; negative or NaN gives 0.
u32 curveKey(float x) {
    // The comparison is negated so that NaN, which fails every ordered comparison, also ends here.
    if (!(x > 0.0f)) return 0;
    // This is the largest float below 2^32; converting anything from 2^32 up to u32 is undefined,
    // so big keys saturate.
    if (x >= 4294967040.0f) return 0xFFFFFFFFu;
    return u32(x);
}

} // namespace

CBikeEngine::CBikeEngine(const hkDefaultEngineBP& bp, CPowerBands* powerBands, CSpeedBands* speedBands)
    : EngineComponent(bp), m_clutchSlipRPM(bp.m_clutchSlipRPM), m_minRPM(bp.m_minRPM), m_optRPM(bp.m_optRPM),
      m_maxRPM(bp.m_maxRPM), m_torque(bp.m_torque), m_torqueFactorAtMinRPM(bp.m_torqueFactorAtMinRPM),
      m_torqueFactorAtMaxRPM(bp.m_torqueFactorAtMaxRPM),
      m_resistanceFactorAtMinRPM(bp.m_resistanceFactorAtMinRPM),
      m_resistanceFactorAtOptRPM(bp.m_resistanceFactorAtOptRPM),
      m_resistanceFactorAtMaxRPM(bp.m_resistanceFactorAtMaxRPM), powerBand(powerBands),
      speedBand(speedBands) {}

CBikeEngine::~CBikeEngine() { deleteBands(); }

// Nulling the pointers lets the destructor run after an earlier call without deleting twice. From
// then on the band steps fall back to a torque of 0 and a boost of 1.
void CBikeEngine::deleteBands() {
    delete powerBand;
    delete speedBand;
    powerBand = nullptr;
    speedBand = nullptr;
}

float CBikeEngine::accelerator() const {
    return m_vehicle && m_vehicle->m_driverInput ? m_vehicle->m_driverInput->m_acceleratorPedalInput : 0.0f;
}

float CBikeEngine::transmissionRPM() const {
    return m_vehicle && m_vehicle->m_transmission ? m_vehicle->m_transmission->m_transmissionRPM : 0.0f;
}

float CBikeEngine::getThrottle() { return m_engineRPM < m_optRPM ? m_engineRPM / m_optRPM : 1.0f; }

void CBikeEngine::calcRPM() {
    const float t = transmissionRPM();
    if (t >= m_minRPM) {
        m_engineRPM = t;
        return;
    }
    // Below the minimum the clutch slips: the engine runs on at up to minimum + slip.
    const float s = 0.5f * m_minRPM;
    if (t < s)
        m_engineRPM = m_minRPM + m_clutchSlipRPM;
    else
        m_engineRPM = m_minRPM + m_clutchSlipRPM * (t - s) / (m_minRPM - s);
}

void CBikeEngine::calcPowerBandTorque() {
    // With the throttle shut, calcTorque is left with the resistance alone, which is the engine
    // braking.
    if (accelerator() == 0.0f || !powerBand)
        powerBandTorque = 0.0f;
    else
        powerBandTorque = powerBand->getTorque(curveKey(m_engineRPM));
}

void CBikeEngine::calcSpeedBandBoost() {
    if (accelerator() == 0.0f || !speedBand) {
        speedBandBoost = 1.0f;
        return;
    }
    // Display units: kit speed x 100 x 3.6 x 0.6 x 0.01, in this order in single precision.
    float key = velocity * 100.0f;
    // A velocity of 10 goes through 1000, 3600, 2160 and 21.6, and so looks up key 21.
    key *= 3.6f;
    key *= 0.6f;
    key *= 0.01f;
    speedBandBoost = speedBand->getBoost(curveKey(key));
}

float CBikeEngine::calcTorque() {
    const float d = m_engineRPM - m_optRPM;
    float resistance;
    if (d < 0.0f) {
        // Both d and m_minRPM - m_optRPM are negative here, so their quotient runs from 0 at the
        // optimum to 1 at the minimum and blends the two factors.
        resistance = m_torque *
                     (m_resistanceFactorAtOptRPM +
                      d * (m_resistanceFactorAtMinRPM - m_resistanceFactorAtOptRPM) / (m_minRPM - m_optRPM));
        const float t = transmissionRPM();
        if (t < m_minRPM) resistance = t / m_minRPM;
    } else if (m_engineRPM < m_maxRPM) {
        resistance = m_torque *
                     (m_resistanceFactorAtOptRPM +
                      d * (m_resistanceFactorAtMaxRPM - m_resistanceFactorAtOptRPM) / (m_maxRPM - m_optRPM));
    } else {
        resistance = m_torque * m_resistanceFactorAtMaxRPM;
    }
    return powerBandTorque * accelerator() - resistance;
}

void CBikeEngine::updateComponent() {
    calcRPM();
    calcPowerBandTorque();
    calcSpeedBandBoost();
    float boost = speedBandBoost * engineBoost;
    if (boost > kMaxBoost) boost = kMaxBoost;
    float torque = calcTorque();
    // Engine braking (negative torque) passes uncapped.
    if (torque > kMaxTorque) torque = kMaxTorque;
    // For a positive boost the drive torque tops out at 3000 x 6 = 18000. The boost multiplies
    // negative torque too, so it also scales engine braking.
    m_engineTorque = torque * boost;
}

} // namespace Havok
