#pragma once
#include "platform/engine/Registry.h"

namespace zv {
// Every component type a scene may name: the platform's and the game's.
void RegisterAll(ComponentRegistry& r);
// One registry for the process; it holds only type descriptions, no game state.
const ComponentRegistry& DefaultRegistry();
}  // namespace zv
