#include "Models/BikeDriverInput.h"

namespace Havok {

CBikeDriverInput::CBikeDriverInput(const hkDriverInputComponentBP& bp) : DriverInputComponent(bp) {}

CBikeDriverInput::~CBikeDriverInput() {}

// The bike writes the inputs directly; nothing to compute.
void CBikeDriverInput::updateComponent() {}

} // namespace Havok
