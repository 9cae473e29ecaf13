#pragma once
// The player's progress for the whole run: coins, level and car records, the chosen level and
// car, and the settings and navigation flags. Only Coins, LevelData and CarData are stored.
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace zv {

class InstanceManager : public Component {
 public:
  struct Levels {
    bool Unlocked = false;
    int Stars = 0;
  };
  struct Cars {
    bool unlocked = false;
    int CarPrice = 0;
    int CarPaint = 0;
    int Speed = 0;
    int Wheel = 0;
    int LastPaintSelected = 0;
    int LastSpeedSelected = 0;
    int LastWheelSelected = 0;
  };

  static void Describe(TypeBuilder<InstanceManager>& t);
  // The live progress store of this run (the first one created), or null before there is one.
  static InstanceManager* Instance(Engine& e);

  void OnCreate() override;
  void Save();
  void Load();

  bool Sound = true;
  bool Music = true;
  bool Tilt = false;
  bool CarSelection = false;
  bool OpenMainMenu = true;
  int Coins = 0;
  int levels = 0;
  int CurrentLevel = 0;
  std::vector<Levels> levelsList;
  int LastCarSlected = 0;
  std::vector<Cars> Carlist;

  // The texts of the last save and load.
  const std::string& SavedCarText() const { return Data; }
  const std::string& LoadedCarText() const { return CarData; }
  const std::string& LevelText() const { return SaveLevelData; }

 private:
  std::string Data;
  std::string CarData;
  std::string SaveLevelData;
};

// The stored progress text: records joined by "/", fields by "*", booleans "True"/"False".
std::string BuildCarText(const std::vector<InstanceManager::Cars>& cars);
std::string BuildLevelText(const std::vector<InstanceManager::Levels>& levels);
// Reads records into the existing entries. Fields past those Save writes are ignored; a record
// with too few fields or an integer field that is not a decimal 32-bit integer leaves its entry
// as it was, and reading goes on with the next one.
void ReadCarText(const std::string& text, std::vector<InstanceManager::Cars>& cars);
void ReadLevelText(const std::string& text, std::vector<InstanceManager::Levels>& levels);

bool ReadRecord(const Json& j, InstanceManager::Levels& r, BindContext& ctx);
bool ReadRecord(const Json& j, InstanceManager::Cars& r, BindContext& ctx);

}  // namespace zv
