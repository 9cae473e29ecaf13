/*
 * Pins down the text in which car and level progress is stored, with records split by "/" and
 * fields by "*". The Build functions write it, and the Read functions fill a list that already
 * exists, leaving an entry as it was when its record can't be read. Save and Load move these texts
 * and the coins through the preference store. Fields that the text leaves out, such as a car's
 * price, keep the values they have in memory.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

using Cars = InstanceManager::Cars;
using Levels = InstanceManager::Levels;

TEST(StoredProgress, TextsAreWrittenExactlyAsStored) {
  // The second and seventh values, price and last speed, are not written, which is why neither the
  // 500 nor the 7 shows up in the text.
  std::vector<Cars> cars{{true, 0, 1, 1, 1, 0, 7, 0}, {false, 500, 1, 0, 1, 0, 0, 0}};
  EXPECT_EQ(BuildCarText(cars), "True*1*1*1*0*0/False*1*0*1*0*0");
  EXPECT_EQ(BuildLevelText({{true, 3}, {true, 0}, {false, 0}}), "True*3/True*0/False*0");
  EXPECT_EQ(BuildCarText({{true, 0, -5, 2147483647, 8, 3, 0, 2}}), "True*-5*2147483647*8*3*2");
  EXPECT_EQ(BuildLevelText({{true, 3}}), "True*3");
  EXPECT_EQ(BuildLevelText({}), "");
}

TEST(StoredProgress, MalformedRecordsLeaveTheirEntryAndTheRestIsRead) {
  struct Case {
    std::string text;
    // The list keeps its size of three: records beyond it are dropped, and entries without a
    // record stay as they were.
    std::vector<Levels> expected;  // from {false,1},{false,1},{false,1}
  } cases[] = {
      {"True*3/False*2/True*0", {{true, 3}, {false, 2}, {true, 0}}},
      {"True*3/True*0/True*2/True*1/True*1",
       {{true, 3}, {true, 0}, {true, 2}}},              // extra records ignored
      {"True*2", {{true, 2}, {false, 1}, {false, 1}}},  // fewer records
      {"true*3/False*x/True",
       {{false, 3}, {false, 1}, {false, 1}}},                  // bool text, non-number, short
      {"True*3//True*2", {{true, 3}, {false, 1}, {true, 2}}},  // extra "/" is an empty record
      {"True*3*1/True*99999999999/True*-2",
       {{true, 3}, {false, 1}, {true, -2}}},  // extra field ignored, beyond 32 bits
      {"False*2*/True*1*x*y/True*2147483648*1",
       {{false, 2}, {true, 1}, {false, 1}}},  // empty and junk extra fields, then too big
      {"True* 3/True*+1/True*0x1", {{false, 1}, {false, 1}, {false, 1}}},
      {"", {{false, 1}, {false, 1}, {false, 1}}},
  };
  for (auto& c : cases) {
    // The starting entry {false, 1} reveals untouched records. "True* 3" leaves exactly that, so a
    // bad number also discards the flag before it. "true*3" is still read and gives {false, 3},
    // because flag text other than "True" counts as false.
    std::vector<Levels> levels(3, {false, 1});
    ReadLevelText(c.text, levels);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(levels[i].Unlocked, c.expected[i].Unlocked) << c.text << " #" << i;
      EXPECT_EQ(levels[i].Stars, c.expected[i].Stars) << c.text << " #" << i;
    }
  }
  // The starting values differ from those in the text, so a field that was not read stands out:
  // price 900, last speed 4, the rest 9.
  std::vector<Cars> cars(3, Cars{false, 900, 9, 9, 9, 9, 4, 9});
  ReadCarText("True*1*2*3*4*5/False*1*2*3*4/True*6*7*8*1*2*3", cars);
  EXPECT_TRUE(cars[0].unlocked);
  // The sixth and last field read is the wheel selection. Last speed is not in the text and keeps
  // its 4.
  EXPECT_EQ(cars[0].LastWheelSelected, 5);
  EXPECT_EQ(cars[0].CarPrice, 900);
  EXPECT_EQ(cars[0].LastSpeedSelected, 4);
  EXPECT_EQ(cars[1].CarPaint, 9);  // five fields: too few to read
  // Seven fields: the six Save writes are read, the seventh touches nothing.
  EXPECT_TRUE(cars[2].unlocked);
  // Writing the car back checks all six fields at once; the seventh value, 3, must not turn up.
  EXPECT_EQ(BuildCarText({cars[2]}), "True*6*7*8*1*2");
  EXPECT_EQ(cars[2].LastSpeedSelected, 4);
  EXPECT_EQ(cars[2].CarPrice, 900);

  // Megabytes of junk: nothing crashes and the well-formed first record is read.
  std::string huge =
      "True*2*3*4*5*6/" + std::string(4 << 20, '*') + "/" + std::string(1 << 20, '/');
  ReadCarText(huge, cars);
  // Fields run flag, paint, speed, so "True*2*3" gives speed 3. The 4,194,304 stars form the
  // second record and the slashes add over a million empty ones.
  EXPECT_EQ(cars[0].Speed, 3);
}

TEST(StoredProgress, SaveThenLoadRestoresStoredFieldsOnly) {
  test::TestEngine e;
  ASSERT_TRUE(
      e.Load("S", R"({"objects": [{"name": "Store", "components": [{"type": "InstanceManager",
    "Coins": 1234, "levels": 4, "CurrentLevel": 3, "LastCarSlected": 1, "Tilt": true,
    "levelsList": [{"Unlocked": true, "Stars": 3}, {"Unlocked": true, "Stars": 1}, {"Unlocked": false, "Stars": 0}],
    "Carlist": [{"unlocked": true, "CarPrice": 0, "CarPaint": 5, "Speed": 3, "Wheel": 9, "LastPaintSelected": 2, "LastWheelSelected": 3, "LastSpeedSelected": 1},
                {"unlocked": false, "CarPrice": 2500, "CarPaint": 1, "Speed": 1, "Wheel": 1}]}]}]})"));
  InstanceManager* s = InstanceManager::Instance(*e);
  s->Save();
  // One flush covers all three values.
  EXPECT_EQ(e.prefs->FlushCount(), 1);
  EXPECT_EQ(e.prefs->FlushedInt("Coins"), 1234);
  EXPECT_EQ(e.prefs->FlushedString("CarData"), "True*5*3*9*2*3/False*1*1*1*0*0");
  EXPECT_EQ(e.prefs->FlushedString("LevelData"), "True*3/True*1/False*0");

  // A copy taken before the fields are wiped, so the loaded values have something to be compared
  // with.
  auto saved = *s;
  s->Coins = 0;
  // Reset to three entries and not emptied, since reading fills existing entries and does not add
  // any.
  s->levelsList.assign(3, {});
  // Price and last speed are carried over because Load can't bring them back: the stored text does
  // not contain them.
  for (auto& c : s->Carlist) c = Cars{false, c.CarPrice, 0, 0, 0, 0, c.LastSpeedSelected, 0};
  s->Load();
  EXPECT_EQ(s->Coins, 1234);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s->levelsList[i].Unlocked, saved.levelsList[i].Unlocked);
    EXPECT_EQ(s->levelsList[i].Stars, saved.levelsList[i].Stars);
  }
  EXPECT_EQ(BuildCarText(s->Carlist), BuildCarText(saved.Carlist));
  EXPECT_EQ(s->Carlist[1].CarPrice, 2500);
  EXPECT_EQ(s->Carlist[0].LastSpeedSelected, 1);
  // These four were never wiped; the checks show that Load leaves them alone.
  EXPECT_EQ(s->levels, 4);
  EXPECT_EQ(s->CurrentLevel, 3);
  EXPECT_EQ(s->LastCarSlected, 1);
  EXPECT_TRUE(s->Tilt);
}

TEST(StoredProgress, AbsentKeysReadAsZeroAndEmpty) {
  struct Case {
    bool coins, levels, cars;  // which keys are stored
  } cases[] = {{false, false, false},
               {true, false, false},
               {false, true, false},
               {false, false, true},
               {false, true, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored: Coins " << c.coins << " LevelData " << c.levels
                                    << " CarData " << c.cars);
    test::TestEngine e;
    // The store is filled before the scene is loaded, and a key that is not set here is really
    // absent, not stored as zero.
    if (c.coins) e.prefs->SetInt("Coins", 300);
    if (c.levels) e.prefs->SetString("LevelData", "False*1");
    if (c.cars) e.prefs->SetString("CarData", "True*4*4*4*3*3");
    ASSERT_TRUE(
        e.Load("S", R"({"objects": [{"name": "Store", "components": [{"type": "InstanceManager",
      "Coins": 77, "levelsList": [{"Unlocked": true, "Stars": 2}],
      "Carlist": [{"unlocked": false, "CarPaint": 1, "Speed": 1, "Wheel": 1}]}]}]})"));
    InstanceManager* s = InstanceManager::Instance(*e);
    s->Load();
    // A missing coin key overwrites the scene's 77 with 0, whereas a missing text leaves the
    // scene's list alone.
    EXPECT_EQ(s->Coins, c.coins ? 300 : 0);
    // The scene has the level unlocked with 2 stars and the stored text says "False*1", so it is
    // locked exactly when the key exists.
    EXPECT_EQ(s->levelsList[0].Unlocked, !c.levels);
    EXPECT_EQ(s->levelsList[0].Stars, c.levels ? 1 : 2);
    EXPECT_EQ(BuildCarText(s->Carlist), c.cars ? "True*4*4*4*3*3" : "False*1*1*1*0*0");
    // Load also keeps the raw car text it read, which is empty when the key is absent.
    EXPECT_EQ(s->LoadedCarText(), c.cars ? "True*4*4*4*3*3" : "");
  }
}

// Logs every write and flush in the order they come.
class RecordingPrefs : public MemoryPrefStore {
 public:
  // Notes the key alone, as the order is what counts, and still stores the value in the base class
  // so it can be read back after the flush.
  void SetInt(const std::string& key, int value) override {
    ops.push_back(key);
    MemoryPrefStore::SetInt(key, value);
  }
  void SetString(const std::string& key, const std::string& value) override {
    ops.push_back(key);
    MemoryPrefStore::SetString(key, value);
  }
  bool Flush() override {
    ops.push_back("flush");
    return MemoryPrefStore::Flush();
  }
  std::vector<std::string> ops;
};

TEST(StoredProgress, SaveWritesCoinsLevelsCarsThenFlushes) {
  EngineConfig cfg;
  cfg.assetDir = ZV_SOURCE_DIR "/assets";
  auto owned = std::make_unique<RecordingPrefs>();
  // Taken before the move; the object then belongs to the engine and must not be used after it.
  RecordingPrefs* prefs = owned.get();
  cfg.prefs = std::move(owned);
  cfg.audio = std::make_unique<NullAudioDevice>();
  auto engine = test::MakeEngine(std::move(cfg));
  Engine& e = *engine;
  ASSERT_TRUE(e.LoadSceneFromJson("S", Json::parse(R"({"objects": [{"name": "Store",
    "components": [{"type": "InstanceManager", "Coins": 5,
    "levelsList": [{"Unlocked": true, "Stars": 1}], "Carlist": [{"unlocked": true}]}]}]})"),
                                  "S.json"));
  InstanceManager::Instance(e)->Save();
  // The flush has to come last, so that all three writes are in the store when it happens.
  EXPECT_EQ(prefs->ops, (std::vector<std::string>{"Coins", "LevelData", "CarData", "flush"}));
  EXPECT_EQ(prefs->FlushedString("LevelData"), "True*1");
}

}  // namespace
}  // namespace zv
