#pragma once
#include "platform/engine/Registry.h"

namespace zv {
// Registers every component type of the platform layer (physics, sound, UI, rendering).
void RegisterPlatform(ComponentRegistry& r);
}  // namespace zv
