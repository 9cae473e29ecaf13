/*
 * Holds the player's progress and converts the car and level lists to and from the compact text
 * kept in the preference store. Save builds both texts from the lists and writes them with the
 * coins; Load reads them back into entries that already exist. Writer and reader share one fixed
 * field order, so a change to either side must be matched in the other. The first manager created
 * becomes the engine's instance, and later copies destroy themselves.
 */
#include "services/InstanceManager.h"

#include <charconv>
#include <string_view>

#include "platform/prefs/PrefStore.h"

namespace zv {

namespace {
struct Statics {
  WeakRef<InstanceManager> instance;
};

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Applies "True"/"False"; any other text leaves the flag as it was.
void ReadBool(std::string_view s, bool& out) {
  if (s == "True")
    out = true;
  else if (s == "False")
    out = false;
}

// A decimal 32-bit integer, optional leading "-", nothing else.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  int v = 0;
  // Parsing must use up the whole text: "12x" stops at the x and is refused, and 2147483648 is
  // refused as out of range. The caller's value is written only on success.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

// The first N fields of one record split at "*"; false when it has fewer. Fields past those
// that Save writes are ignored, so a record from a later version still reads.
template <size_t N>
bool SplitFields(std::string_view rec, std::string_view (&fields)[N]) {
  size_t start = 0;
  for (size_t count = 0; count < N; ++count) {
    size_t star = rec.find('*', start);
    fields[count] =
        rec.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start);
    // No further star means this was the last field, which is enough only if it is the Nth. With N
    // = 2, "True*3" ends at count 1 and passes, while "True" ends at count 0 and fails.
    if (star == std::string_view::npos) return count + 1 == N;
    start = star + 1;
  }
  return true;
}

// Calls f(index, record) for each record that has an entry; stops at the first beyond.
template <class F>
void ForEachRecord(std::string_view text, size_t entries, F f) {
  // An empty text still gives one call with an empty record; SplitFields then refuses it, as both
  // readers want more than one field.
  size_t start = 0;
  for (size_t i = 0; i < entries; ++i) {
    size_t slash = text.find('/', start);
    f(i,
      text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
}
}  // namespace

std::string BuildCarText(const std::vector<InstanceManager::Cars>& cars) {
  std::string out;
  for (size_t i = 0; i < cars.size(); ++i) {
    auto& c = cars[i];
    out += BoolText(c.unlocked);
    // This order is the stored format, and ReadCarText relies on it. An unlocked car with paint 2,
    // speed 1, wheel 0, last paint 2 and last wheel 0 becomes "True*2*1*0*2*0". CarPrice and
    // LastSpeedSelected are not written, so loading leaves them alone.
    for (int v : {c.CarPaint, c.Speed, c.Wheel, c.LastPaintSelected, c.LastWheelSelected}) {
      out += '*';
      out += std::to_string(v);
    }
    if (i + 1 < cars.size()) out += '/';
  }
  return out;
}

std::string BuildLevelText(const std::vector<InstanceManager::Levels>& levels) {
  std::string out;
  for (size_t i = 0; i < levels.size(); ++i) {
    out += BoolText(levels[i].Unlocked);
    out += '*';
    out += std::to_string(levels[i].Stars);
    if (i + 1 < levels.size()) out += '/';
  }
  return out;
}

void ReadCarText(const std::string& text, std::vector<InstanceManager::Cars>& cars) {
  ForEachRecord(text, cars.size(), [&](size_t i, std::string_view rec) {
    std::string_view f[6];
    int v[5];
    if (!SplitFields(rec, f)) return;
    // All five numbers are parsed before the entry is touched, so a bad record cannot leave a car
    // half updated.
    for (int k = 0; k < 5; ++k)
      if (!ParseInt(f[k + 1], v[k])) return;
    auto& c = cars[i];
    c.CarPaint = v[0];
    c.Speed = v[1];
    c.Wheel = v[2];
    c.LastPaintSelected = v[3];
    c.LastWheelSelected = v[4];
    ReadBool(f[0], c.unlocked);
  });
}

void ReadLevelText(const std::string& text, std::vector<InstanceManager::Levels>& levels) {
  ForEachRecord(text, levels.size(), [&](size_t i, std::string_view rec) {
    std::string_view f[2];
    int stars;
    // "True*3" sets both members. "yes*3" sets the stars but keeps the old Unlocked, since
    // ReadBool ignores unknown text.
    if (!SplitFields(rec, f) || !ParseInt(f[1], stars)) return;
    levels[i].Stars = stars;
    ReadBool(f[0], levels[i].Unlocked);
  });
}

bool ReadRecord(const Json& j, InstanceManager::Levels& r, BindContext& ctx) {
  return RecordReader(j, r, ctx)
      .Field("Unlocked", &InstanceManager::Levels::Unlocked)
      .Field("Stars", &InstanceManager::Levels::Stars)
      .Done();
}

// Matches members by name, unlike the stored text, and also covers CarPrice and LastSpeedSelected,
// which that text lacks.
bool ReadRecord(const Json& j, InstanceManager::Cars& r, BindContext& ctx) {
  using C = InstanceManager::Cars;
  return RecordReader(j, r, ctx)
      .Field("unlocked", &C::unlocked)
      .Field("CarPrice", &C::CarPrice)
      .Field("CarPaint", &C::CarPaint)
      .Field("Speed", &C::Speed)
      .Field("Wheel", &C::Wheel)
      .Field("LastPaintSelected", &C::LastPaintSelected)
      .Field("LastSpeedSelected", &C::LastSpeedSelected)
      .Field("LastWheelSelected", &C::LastWheelSelected)
      .Done();
}

void InstanceManager::Describe(TypeBuilder<InstanceManager>& t) {
  t.Field("Sound", &InstanceManager::Sound)
      .Field("Music", &InstanceManager::Music)
      .Field("Tilt", &InstanceManager::Tilt)
      .Field("CarSelection", &InstanceManager::CarSelection)
      .Field("OpenMainMenu", &InstanceManager::OpenMainMenu)
      .Field("Coins", &InstanceManager::Coins)
      .Field("levels", &InstanceManager::levels)
      .Field("CurrentLevel", &InstanceManager::CurrentLevel)
      .Field("levelsList", &InstanceManager::levelsList)
      .Field("LastCarSlected", &InstanceManager::LastCarSlected)
      .Field("Carlist", &InstanceManager::Carlist)
      .Op("Save", &InstanceManager::Save)
      .Op("Load", &InstanceManager::Load);
}

InstanceManager* InstanceManager::Instance(Engine& e) {
  return e.Statics<Statics>().instance.Get();
}

void InstanceManager::OnCreate() {
  auto& st = Eng().Statics<Statics>();
  InstanceManager* first = st.instance.Get();
  if (first && first != this) {
    // A later copy brought by another scene: the first store wins.
    Destroy(&Obj());
    return;
  }
  st.instance = WeakRef<InstanceManager>(this);
  DontDestroyOnLoad(&Obj());
}

void InstanceManager::Save() {
  Data = BuildCarText(Carlist);
  SaveLevelData = BuildLevelText(levelsList);
  auto& prefs = GetPrefs();
  prefs.SetInt("Coins", Coins);
  prefs.SetString("LevelData", SaveLevelData);
  prefs.SetString("CarData", Data);
  prefs.Flush();
}

// The lists must have their entries before this runs: reading never adds any, and stored records
// beyond the list's size are dropped. The car text read goes to CarData, apart from the Data that
// Save builds, while the level text shares one member for both.
void InstanceManager::Load() {
  auto& prefs = GetPrefs();
  Coins = prefs.GetInt("Coins", 0);
  CarData = prefs.GetString("CarData", "");
  ReadCarText(CarData, Carlist);
  SaveLevelData = prefs.GetString("LevelData", "");
  ReadLevelText(SaveLevelData, levelsList);
}

}  // namespace zv
