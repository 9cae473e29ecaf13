// The input-script parser: any text parses or is refused with a message naming a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv::InputScript script;
  std::string error;
  if (!script.Parse(std::string(reinterpret_cast<const char*>(data), size), &error)) {
    if (error.rfind("input script line ", 0) != 0) __builtin_trap();
    return 0;
  }
  std::int64_t last = 0;
  for (const auto& in : script.Inputs()) {
    if (in.frame < 1 || in.frame < last) __builtin_trap();  // due in order
    last = in.frame;
  }
  return 0;
}
