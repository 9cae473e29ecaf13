// The progress store's Load of the stored progress text: any "CarData" and "LevelData" texts
// (the input split at its first NUL byte) read without harm, and what Save then writes reads
// back to the same records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzEngine.h"
#include "services/InstanceManager.h"

namespace {
struct Store {
  std::unique_ptr<zv::Engine> engine;
  zv::MemoryPrefStore* prefs = nullptr;
  zv::InstanceManager* store = nullptr;
  std::vector<zv::InstanceManager::Cars> cars;
  std::vector<zv::InstanceManager::Levels> levels;
};

Store& TheStore() {
  static Store s = [] {
    Store st;
    st.engine = zv::fuzz::MakeEngine(&st.prefs);
    zv::Object* o = st.engine->InstantiatePrefab("ProgressStore", nullptr);
    st.store = o ? o->GetComponent<zv::InstanceManager>() : nullptr;
    if (!st.store) __builtin_trap();
    st.cars = st.store->Carlist;
    st.levels = st.store->levelsList;
    return st;
  }();
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Store& s = TheStore();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t cut = text.find('\0');
  s.store->Carlist = s.cars;  // the scene editor's records, as at the start of a run
  s.store->levelsList = s.levels;
  s.prefs->SetString("CarData", text.substr(0, cut));
  s.prefs->SetString("LevelData", cut == std::string::npos ? "" : text.substr(cut + 1));
  s.store->Load();

  const std::string carText = zv::BuildCarText(s.store->Carlist);
  const std::string levelText = zv::BuildLevelText(s.store->levelsList);
  auto cars = s.cars;
  auto levels = s.levels;
  zv::ReadCarText(carText, cars);
  zv::ReadLevelText(levelText, levels);
  if (zv::BuildCarText(cars) != carText || zv::BuildLevelText(levels) != levelText)
    __builtin_trap();
  return 0;
}
