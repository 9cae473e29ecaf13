// The preference file reader: any bytes decode or are refused whole, and what decodes encodes
// back to a file that decodes to the same table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/prefs/FilePrefStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zv::PrefMap values, again;
  std::string why;
  if (!zv::FilePrefStore::Decode(text, values, why)) {
    if (why.empty() || !values.Entries().empty()) __builtin_trap();  // refused, and whole
    return 0;
  }
  if (!zv::FilePrefStore::Decode(zv::FilePrefStore::Encode(values), again, why)) __builtin_trap();
  if (again.Entries() != values.Entries()) __builtin_trap();
  return 0;
}
