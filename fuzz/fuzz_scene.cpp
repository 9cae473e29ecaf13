// The scene loader: any bytes given as a scene file load or stop with one message; nothing
// crashes, leaks or reads out of bounds. Prefabs resolve against the game's own assets.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = zv::Json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  auto engine = zv::fuzz::MakeEngine();
  if (!engine->LoadSceneFromJson("Fuzz", std::move(json), "Fuzz.json") &&
      engine->FatalError().empty())
    __builtin_trap();  // a refused scene always says why
  return 0;
}
