// Option rules of the garage on a small scene with many wheels and a car without paints: prices,
// options that are not for sale, ownership bits past 31, and steps carried from car to car.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "TestSupport.h"
#include "menu/MenuManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

// Each car's CarPaint, Speed and Wheel is a bit set, and 1 means that option 0 alone is owned. The
// locks start inactive, so a lock that is up was raised by the menu. Price labels sit beside their
// lock rather than under it. Seven speed stages against five listed prices leave stage 6 without a
// price.
constexpr const char* kScene = R"({"objects": [
  {"name": "Store", "components": [{"type": "InstanceManager", "OpenMainMenu": false,
    "CarSelection": true, "Coins": 0, "levelsList": [{"Unlocked": true, "Stars": 0}],
    "Carlist": [{"unlocked": true, "CarPaint": 1, "Speed": 1, "Wheel": 1},
                {"unlocked": true, "CarPaint": 1, "Speed": 1, "Wheel": 1},
                {"unlocked": true, "CarPaint": 1, "Speed": 1, "Wheel": 1}]}]},
  {"name": "Cars", "children": [
    {"name": "A", "active": false, "components": [{"type": "DriveScript"}]},
    {"name": "B", "active": false, "components": [{"type": "DriveScript"}]},
    {"name": "C", "active": false, "components": [{"type": "DriveScript"}]}]},
  {"name": "UI", "children": [
    {"name": "Main"},
    {"name": "Coins", "components": [{"type": "Label"}]},
    {"name": "Paint", "children": [{"name": "Lock", "active": false},
      {"name": "Price", "components": [{"type": "Label"}]}]},
    {"name": "Tires", "children": [{"name": "Lock", "active": false},
      {"name": "Price", "components": [{"type": "Label"}]}]},
    {"name": "Speed", "children": [{"name": "Lock", "active": false},
      {"name": "Price", "components": [{"type": "Label"}]},
      {"name": "S0"}, {"name": "S1"}, {"name": "S2"}, {"name": "S3"}, {"name": "S4"},
      {"name": "S5"}, {"name": "S6"}]}]},
  {"name": "Menu", "components": [{"type": "MenuManager",
    "ShowCoins": "/UI/Coins", "CarSelectionMain": "/UI/Main", "PaintSelection": "/UI/Paint",
    "TireSelection": "/UI/Tires", "SpeedSelection": "/UI/Speed",
    "CarsModels": ["/Cars/A", "/Cars/B", "/Cars/C"],
    "CarsMeterial": ["Materials/A", "Materials/B", "Materials/C"],
    "WheelMat": ["Materials/WA", "Materials/WB", "Materials/WC"],
    "CarPantLocked": "/UI/Paint/Lock", "CarPaintPriceShow": "/UI/Paint/Price",
    "CarWheelLockedPanel": "/UI/Tires/Lock", "ShowWheelPrice": "/UI/Tires/Price",
    "CarSpeedLocked": "/UI/Speed/Lock", "CarSpeedUpgatdePriceShow": "/UI/Speed/Price",
    "SpeedUpgrade": ["/UI/Speed/S0", "/UI/Speed/S1", "/UI/Speed/S2", "/UI/Speed/S3",
                     "/UI/Speed/S4", "/UI/Speed/S5", "/UI/Speed/S6"]}]}]})";

// Indices 0 to 33: enough to pass the priced wheels, which end at 16, and to reach 32 and 33,
// whose bits wrap round to 0 and 1.
constexpr int kWheels = 34;

// Builds the option lists out of files: the number of textures written for a car or for the wheels
// is the number of options the menu steps through. They must be on disk before the scene loads.
class GarageOptions : public ::testing::Test {
 protected:
  GarageOptions() : e(assets.Path()) {}
  void SetUp() override {
    // One real picture serves for all the textures, since the tests tell them apart by name and
    // not by content.
    std::ifstream in(ZV_SOURCE_DIR "/assets/WheelTextures/0.png", std::ios::binary);
    std::stringstream png;
    png << in.rdbuf();
    // A picture that could not be read would otherwise show up much later as missing options. A
    // fatal failure in SetUp keeps the test body from running.
    ASSERT_FALSE(png.str().empty());
    for (int k = 0; k < kWheels; ++k) assets.Write(WheelTexturePath(k) + ".png", png.str());
    for (int k = 0; k < 4; ++k) assets.Write(PaintTexturePath(0, k) + ".png", png.str());
    // Car 1 gets two paints against car 0's four, and car 2 gets none, which the carry-over test
    // depends on.
    for (int k = 0; k < 2; ++k) assets.Write(PaintTexturePath(1, k) + ".png", png.str());
    ASSERT_TRUE(e.Load("Garage", kScene)) << e->FatalError();
    e.Frames(1);
    menu = e->FindObjectOfType<MenuManager>();
    store = InstanceManager::Instance(*e);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(store, nullptr);
  }
  void Cmd(const std::string& c, int times = 1) {
    for (int i = 0; i < times; ++i) menu->MainMenu(c);
  }
  std::string Text(const char* path) {
    return e->Find("UI")->FindChild(path)->GetComponent<Label>()->Text();
  }
  // Reads the lock's own flag, whatever the state of the panel around it.
  bool Locked(const char* panel) { return e->Find("UI")->FindChild(panel)->ActiveSelf(); }
  // An empty string stands for a material without a texture, so a car that was never painted can
  // be compared like the others.
  std::string Texture(const char* material) {
    auto m = e->GetResources().LoadMaterial(material);
    return m->mainTexture ? m->mainTexture->name : "";
  }
  // Looks the car up anew on each call, so no reference is held across a Load of the store. The
  // index must be within the list.
  InstanceManager::Cars& Car(int i) { return store->Carlist[static_cast<size_t>(i)]; }

  test::TempDir assets;  // before the engine, which reads from it
  test::TestEngine e;
  MenuManager* menu = nullptr;
  InstanceManager* store = nullptr;
};

TEST_F(GarageOptions, PricesFollowTheTablesAndOptionsWithoutOneAreNotForSale) {
  // More than any listed price, so a refused purchase below can't be put down to a lack of coins.
  store->Coins = 1000000;
  Cmd("TireSelectionOpen");
  struct Price {
    int wheel, price;
  } wheels[] = {{1, 1000}, {3, 4000}, {8, 7000}, {9, 9000}, {10, 3000}, {11, 1000}, {16, 6000}};
  // The wheels are in rising order, so the steps go straight up from 0 without wrapping. The loop
  // ends only once the wheel is reached.
  for (auto& w : wheels) {
    while (menu->WheelOnShow() != w.wheel) Cmd("Wheels+");
    EXPECT_TRUE(Locked("Tires/Lock")) << w.wheel;
    EXPECT_EQ(Text("Tires/Price"), std::to_string(w.price)) << w.wheel;
  }
  Cmd("Wheels+");  // wheel 17
  EXPECT_EQ(Text("Tires/Price"), "N/A");
  Cmd("BuyWheel");
  EXPECT_EQ(Car(0).Wheel, 1);
  EXPECT_EQ(store->Coins, 1000000);
  // The refusal comes from the missing price, before coins are looked at, so the message about
  // cash must not appear.
  EXPECT_FALSE(e->GetLog().Contains("Not EnoughCash"));

  Cmd("SpeedSelectionOpen");
  // Five steps from stage 0 reach stage 5, the last with a price; the sixth reaches stage 6, which
  // has none.
  Cmd("CarSpeedUpgrade+", 5);
  EXPECT_EQ(Text("Speed/Price"), "10000");
  Cmd("CarSpeedUpgrade+");
  EXPECT_EQ(Text("Speed/Price"), "N/A");
  Cmd("BuySpeedUpgrade");
  EXPECT_EQ(Car(0).Speed, 1);

  // Paint 0 is not for sale either, for a car that somehow lacks it.
  Car(0).CarPaint = 0;
  Cmd("PaintSelectionOpen");
  // A step up and back down makes the menu work out lock and price for paint 0 again with the
  // emptied set.
  Cmd("Selectpaint+");
  EXPECT_EQ(Text("Paint/Price"), "1000");
  Cmd("Selectpaint-");
  EXPECT_EQ(menu->PaintOnShow(), 0);
  EXPECT_TRUE(Locked("Paint/Lock"));
  EXPECT_EQ(Text("Paint/Price"), "N/A");
  Cmd("BuyPaint");
  EXPECT_EQ(Car(0).CarPaint, 0);
  EXPECT_EQ(store->Coins, 1000000);
}

TEST(GaragePrices, EveryPaintWheelAndSpeedUpgradeCostsItsListedPrice) {
  using PriceOf = std::optional<int> (*)(int);
  struct Table {
    const char* option;
    PriceOf price;
    std::vector<int> prices;  // from index 1; 0, the one past the last and -1 have none
  } tables[] = {
      {"paint", PaintPrice, {1000, 2000, 3000, 4000, 5000}},
      {"speed upgrade", SpeedUpgradePrice, {2000, 4000, 6000, 8000, 10000}},
      {"wheel",
       WheelPriceOf,
       {1000, 2000, 4000, 5000, 6000, 6000, 8000, 7000, 9000, 3000, 1000, 2000, 6000, 7000, 8000,
        6000}},
  };
  for (auto& t : tables) {
    // The list is zero-based and the options start at 1, so prices[0] is the price of option 1.
    for (size_t i = 0; i < t.prices.size(); ++i)
      EXPECT_EQ(t.price(static_cast<int>(i) + 1), t.prices[i]) << t.option << " " << i + 1;
    // For paints these are 0, 6 and -1, for wheels 0, 17 and -1. The answer is an empty optional,
    // not a price of 0.
    for (int none : {0, static_cast<int>(t.prices.size()) + 1, -1})
      EXPECT_EQ(t.price(none), std::nullopt) << t.option << " " << none;
  }
}

// The index is reduced to 0..31: 32 reads bit 0, while 63 and -1 both land on bit 31, which alone
// makes a signed int INT_MIN. Adding sets one bit and leaves the rest, as 5 with option 1 gives 7,
// and adding an owned option changes nothing.
TEST_F(GarageOptions, OwnershipBitsAreTakenModuloThirtyTwo) {
  struct Bit {
    int set, k;
    bool owns;
    int with;
  } bits[] = {{1, 0, true, 1},         {1, 32, true, 1},
              {0, 31, false, INT_MIN}, {INT_MIN, 31, true, INT_MIN},
              {0, 63, false, INT_MIN}, {0, -1, false, INT_MIN},
              {5, 1, false, 7},        {5, 2, true, 5}};
  for (auto& b : bits) {
    EXPECT_EQ(OwnsOption(b.set, b.k), b.owns) << b.set << " bit " << b.k;
    EXPECT_EQ(WithOption(b.set, b.k), b.with) << b.set << " bit " << b.k;
  }

  // Wheels 0 and 31 owned: wheel 32 reads bit 0, wheel 33 bit 1.
  Car(0).Wheel = INT_MIN | 1;
  Cmd("TireSelectionOpen");
  Cmd("Wheels+", 31);
  EXPECT_FALSE(Locked("Tires/Lock"));
  // Stepping onto an owned wheel makes it the car's choice at once.
  EXPECT_EQ(Car(0).LastWheelSelected, 31);
  Cmd("Wheels+");
  EXPECT_FALSE(Locked("Tires/Lock"));
  EXPECT_EQ(Car(0).LastWheelSelected, 32);
  Cmd("Wheels+");
  EXPECT_TRUE(Locked("Tires/Lock"));
  // Wheel 33 needs bit 1, which is not set, so the choice stays at the last owned wheel shown.
  EXPECT_EQ(Car(0).LastWheelSelected, 32);

  // A purchase beside bit 31 keeps it, and the stored text carries the set as it is.
  Cmd("Wheels-", 17);
  // 33 - 17 = 16, the last wheel with a price, at 6000.
  ASSERT_EQ(menu->WheelOnShow(), 16);
  store->Coins = 6000;
  Cmd("BuyWheel");
  EXPECT_EQ(Car(0).Wheel, INT_MIN | 1 | (1 << 16));
  // INT_MIN + 1 + 65536 is -2147418111, written as a signed number. Searching from position 0 for
  // a match at 0 tests the start of the text, so just the first car is compared.
  EXPECT_EQ(e.prefs->FlushedString("CarData").rfind("True*1*1*-2147418111*0*16/", 0), 0u)
      << e.prefs->FlushedString("CarData");
  Car(0).Wheel = 0;
  // The set was cleared first, so the value checked next can only have come from the stored text.
  store->Load();
  EXPECT_EQ(Car(0).Wheel, INT_MIN | 1 | (1 << 16));
}

TEST_F(GarageOptions, StepsWrapAndAPaintIndexCarriedToACarWithFewerPaintsComesBackInRange) {
  // An index already past the end is brought back rather than moved by one: 3 of 2 goes up to 0
  // and down to 1, where 3 - 1 = 2 would still be out of range. A count of 0 gives 0.
  struct Step {
    int index, count;
    bool up;
    int next;
  } steps[] = {{3, 4, true, 0}, {0, 4, false, 3}, {2, 4, true, 3}, {2, 4, false, 1},
               {0, 1, true, 0}, {0, 1, false, 0}, {3, 2, true, 0}, {3, 2, false, 1},
               {0, 0, true, 0}, {0, 0, false, 0}};
  for (auto& s : steps)
    EXPECT_EQ(StepOption(s.index, s.count, s.up), s.next)
        << s.index << " of " << s.count << (s.up ? " +" : " -");

  struct Carry {
    const char* command;
    int paint;
  } carries[] = {{"Selectpaint+", 0}, {"Selectpaint-", 1}};
  for (auto& c : carries) {
    while (menu->SelectedCar() != 0) Cmd("CarSelect-");
    // Paint 3 is valid for car A with its four paints. The index on show is kept when the car
    // changes, so car B meets it with two.
    Cmd("PaintSelectionOpen");
    while (menu->PaintOnShow() != 3) Cmd("Selectpaint+");
    Cmd("PaintSelectionClose");
    Cmd("CarSelect+");  // car B: two paints
    Cmd("PaintSelectionOpen");
    Cmd(c.command);
    EXPECT_EQ(menu->PaintOnShow(), c.paint) << c.command;
    EXPECT_EQ(Texture("Materials/B"), PaintTexturePath(1, c.paint)) << c.command;
    Cmd("PaintSelectionClose");
  }

  // Car C has no paints at all: a step changes nothing.
  Cmd("CarSelect+");
  // The loop above leaves car B selected, so one step reaches C.
  ASSERT_EQ(menu->SelectedCar(), 2);
  int shown = menu->PaintOnShow();
  Cmd("Selectpaint+");
  EXPECT_EQ(menu->PaintOnShow(), shown);
  EXPECT_EQ(Texture("Materials/C"), "");
}

}  // namespace
}  // namespace zv
