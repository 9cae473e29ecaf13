// The garage of the real menu scene: carousel, car purchase, paints, wheels, speed upgrades and
// the views the camera rig is sent.
#include <gtest/gtest.h>

#include "MenuRig.h"
#include "platform/engine/Rendering.h"

namespace zv {
namespace {

// Paths of the three option panels in the real scene; P() joins a child's path to them.
constexpr const char* kPaint = "/Canvas/CarSelectionPanel/PaintSelection";
constexpr const char* kTires = "/Canvas/CarSelectionPanel/TireSelection";
constexpr const char* kSpeed = "/Canvas/CarSelectionPanel/SpeedSelection";

// Each test starts in a freshly booted garage with car 0 on show. The rig supplies the engine,
// menu and store, and tests change coins or ownership straight in the store before sending a
// command.
class Garage : public ::testing::Test, public test::MenuRig {
 protected:
  void SetUp() override { BootIntoGarage(); }
  std::string P(const char* panel, const char* rest) { return std::string(panel) + "/" + rest; }
  InstanceManager::Cars& Car(int i) { return store->Carlist[static_cast<size_t>(i)]; }
  // The number of saves so far. Comparing it before and after a command shows whether the command
  // saved.
  int Flushes() { return e.prefs->FlushCount(); }
};

// The steps build on each other: from car 0 back to 2, on to 0, on to 1 and back to 0, which
// covers the wrap in both directions.
TEST_F(Garage, CarouselWrapsAndShowsLockPriceAndSlidersOfTheCarOnShow) {
  struct Step {
    const char* command;
    int car;
    bool owned;
    float torque, speed;
  } steps[] = {{"CarSelect-", 2, false, 95, 31},
               {"CarSelect+", 0, true, 75, 25},
               {"CarSelect+", 1, false, 85, 28},
               {"CarSelect-", 0, true, 75, 25}};
  for (auto& s : steps) {
    SCOPED_TRACE(s.command);
    Cmd(s.command);
    EXPECT_EQ(menu->SelectedCar(), s.car);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Shown("/DisplayCars/Car" + std::to_string(i)), i == s.car) << i;
    Vec3 at = At("/DisplayCars/Car" + std::to_string(s.car))->Position();
    EXPECT_EQ(at, (Vec3{0, 0.4f, 0}));
    // Exactly one of the two panels is up: LockedCar for a car still to be bought, LockUpgrades
    // for one that is owned.
    EXPECT_EQ(Shown(P(kGarageMain, "LockedCar")), !s.owned);
    EXPECT_EQ(Shown(P(kGarageMain, "LockUpgrades")), s.owned);
    if (!s.owned) {
      EXPECT_EQ(Text(P(kGarageMain, "LockedCar/Price")), std::to_string(Car(s.car).CarPrice));
    }
    EXPECT_EQ(SliderValue(P(kGarageMain, "Stats/Acceleration")), s.torque);
    EXPECT_EQ(SliderValue(P(kGarageMain, "Stats/TopSpeed")), s.speed);
  }
  // Browsing never changes the car that "Go" would take.
  EXPECT_EQ(store->LastCarSlected, 0);
}

TEST_F(Garage, BuyingACarNeedsItsPriceSavesAtOnceAndNeverSellsItTwice) {
  Cmd("CarSelect-");  // car 2, 6000
  // One coin short of the price, so the purchase must leave coins, car and save count alone.
  store->Coins = 5999;
  Cmd("CarPurchace");
  EXPECT_FALSE(Car(2).unlocked);
  EXPECT_EQ(store->Coins, 5999);
  EXPECT_TRUE(Shown(P(kGarageMain, "LockedCar")));
  EXPECT_EQ(Flushes(), 1);  // the first-run save only

  // Exactly the price is enough and leaves 0.
  store->Coins = 6000;
  Cmd("CarPurchace");
  EXPECT_TRUE(Car(2).unlocked);
  EXPECT_EQ(store->Coins, 0);
  EXPECT_EQ(Text(kCoins), "0");
  EXPECT_FALSE(Shown(P(kGarageMain, "LockedCar")));
  EXPECT_TRUE(Shown(P(kGarageMain, "LockUpgrades")));
  // Cars are separated by slashes and the first field is the unlocked flag, so the third car's
  // True shows that the purchase is already in the save.
  EXPECT_EQ(e.prefs->FlushedString("CarData"), "True*1*1*1*0*0/False*1*1*1*0*0/True*1*1*1*0*0");
  EXPECT_EQ(e.prefs->FlushedInt("Coins"), 0);

  // More than the car's 6000, so it is ownership and not a lack of coins that stops the second
  // sale.
  store->Coins = 7000;
  Cmd("CarPurchace");
  EXPECT_EQ(store->Coins, 7000);
  EXPECT_EQ(Flushes(), 2);

  // A negative price is refused, not paid out.
  Cmd("CarSelect-");  // car 1
  // 7000 coins would pass a plain check against -500, and subtracting that price would add 500
  // coins.
  Car(1).CarPrice = -500;
  Cmd("CarPurchace");
  EXPECT_FALSE(Car(1).unlocked);
  EXPECT_EQ(store->Coins, 7000);
  EXPECT_EQ(Flushes(), 2);
}

TEST_F(Garage, PaintStepsWrapPreviewAndTakeOwnedPaintsAtOnce) {
  Cmd("PaintSelectionOpen");
  EXPECT_FALSE(Shown(kGarageMain));
  EXPECT_TRUE(Shown(kPaint));
  EXPECT_EQ(Rig()->View(), "paintSelect");

  Cmd("Selectpaint-");  // from paint 0 of four: the last
  EXPECT_EQ(menu->PaintOnShow(), 3);
  EXPECT_EQ(BodyTexture(0), "CarTextures/car0/3");
  EXPECT_TRUE(Shown(P(kPaint, "CarPantLocked")));
  EXPECT_EQ(Text(P(kPaint, "CarPantLocked/Price")), "3000");
  // A paint not owned is just a preview: the texture changes, but the car's choice stays at 0.
  EXPECT_EQ(Car(0).LastPaintSelected, 0);
  EXPECT_EQ(Played("Audio/SprayPaint"), 1);
  EXPECT_TRUE(At("/SprayPaint")->GetComponent<ParticleEffect>()->IsPlaying());

  Cmd("Selectpaint+");  // back round to paint 0, which the car owns
  EXPECT_EQ(menu->PaintOnShow(), 0);
  EXPECT_EQ(BodyTexture(0), "CarTextures/car0/0");
  EXPECT_FALSE(Shown(P(kPaint, "CarPantLocked")));

  // A preview of a paint not owned is taken off when the panel closes.
  Cmd("Selectpaint+");
  Cmd("Selectpaint+");
  EXPECT_EQ(BodyTexture(0), "CarTextures/car0/2");
  Cmd("PaintSelectionClose");
  EXPECT_TRUE(Shown(kGarageMain));
  EXPECT_FALSE(Shown(kPaint));
  // Closing goes back to the last paint the car owns and has chosen, paint 0, not to the one
  // before the preview.
  EXPECT_EQ(BodyTexture(0), "CarTextures/car0/0");
  // The lock's own flag is read because its panel is closed by now. Closing the paint panel clears
  // this lock, unlike the wheel panel's.
  EXPECT_FALSE(At(P(kPaint, "CarPantLocked"))->ActiveSelf());
  EXPECT_EQ(Rig()->View(), "ClosepaintSelect");
}

// One loop serves paints, wheels and speed upgrades through a pointer to the set concerned. Option
// k adds 1 << k: paint 2 turns 1 into 5, wheel 3 turns 1 into 9 and speed stage 3 turns 0 into 8.
TEST_F(Garage, PurchasesChargeTheListedPriceSetTheirBitAndSave) {
  struct Case {
    const char* open;
    const char* step;
    int steps;
    const char* buy;
    int InstanceManager::Cars::*set;
    int before, after;  // the ownership set
    int price;
    bool saves;
  } cases[] = {
      {"PaintSelectionOpen", "Selectpaint+", 2, "BuyPaint", &InstanceManager::Cars::CarPaint, 1, 5,
       2000, true},
      {"TireSelectionOpen", "Wheels+", 3, "BuyWheel", &InstanceManager::Cars::Wheel, 1, 9, 4000,
       true},
      {"SpeedSelectionOpen", "CarSpeedUpgrade+", 3, "BuySpeedUpgrade",
       &InstanceManager::Cars::Speed, 0, 8, 6000, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.buy);
    // A rig of its own for each case, apart from the fixture's, so coins, saves and sound counts
    // start afresh.
    test::MenuRig rig;
    // Sets the starting ownership as part of booting, before the menu is used. The member pointer
    // is applied to car 0, so c.set picks which set is changed.
    rig.BootIntoGarage([&](InstanceManager& s) { s.Carlist[0].*c.set = c.before; });
    rig.Cmd(c.open);
    for (int i = 0; i < c.steps; ++i) rig.Cmd(c.step);
    // Taken after the steps, so sounds or saves made while browsing don't count towards the
    // purchase.
    int flushes = rig.e.prefs->FlushCount();
    int upgrades = rig.Played("Audio/Upgrated");

    rig.store->Coins = c.price - 1;
    rig.Cmd(c.buy);
    EXPECT_EQ(rig.store->Carlist[0].*c.set, c.before);
    EXPECT_EQ(rig.store->Coins, c.price - 1);
    EXPECT_EQ(rig.e.prefs->FlushCount(), flushes);
    // A refused wheel logs the message once; refused paints and speed upgrades stay silent.
    EXPECT_EQ(rig.e->GetLog().Count("Not EnoughCash"), std::string(c.buy) == "BuyWheel" ? 1 : 0);

    rig.store->Coins = c.price;
    rig.Cmd(c.buy);
    EXPECT_EQ(rig.store->Carlist[0].*c.set, c.after);
    EXPECT_EQ(rig.store->Coins, 0);
    EXPECT_EQ(rig.Text(kCoins), "0");
    // One save per purchase; the failed attempt before it added none.
    EXPECT_EQ(rig.e.prefs->FlushCount(), flushes + 1);
    EXPECT_EQ(rig.e.prefs->FlushedInt("Coins"), 0);
    // Paints and wheels sound and become the car's choice; a speed upgrade does neither.
    bool look = std::string(c.buy) != "BuySpeedUpgrade";
    EXPECT_EQ(rig.Played("Audio/Upgrated"), upgrades + (look ? 1 : 0));
    if (std::string(c.buy) == "BuyPaint") {
      EXPECT_EQ(rig.store->Carlist[0].LastPaintSelected, 2);
    }
    if (std::string(c.buy) == "BuyWheel") {
      EXPECT_EQ(rig.store->Carlist[0].LastWheelSelected, 3);
    }
  }
}

// Opening the panel puts wheel 0 on show whatever was shown before, and closing puts the car's own
// wheel back on the model.
TEST_F(Garage, WheelPanelStartsFromWheelZeroAndCloseRestoresTheCarsWheel) {
  Cmd("TireSelectionOpen");
  EXPECT_EQ(Rig()->View(), "TireSelect");
  Cmd("Wheels+");
  EXPECT_EQ(menu->WheelOnShow(), 1);
  EXPECT_EQ(WheelTexture(0), "WheelTextures/1");
  EXPECT_TRUE(Shown(P(kTires, "CarWheelLockedPanel")));
  EXPECT_EQ(Text(P(kTires, "CarWheelLockedPanel/Price")), "1000");
  Cmd("TireSelectionClose");
  EXPECT_EQ(WheelTexture(0), "WheelTextures/0");
  EXPECT_EQ(Rig()->View(), "CloseTireSelect");
  EXPECT_TRUE(At(P(kTires, "CarWheelLockedPanel"))->ActiveSelf());  // kept as it was

  Cmd("TireSelectionOpen");
  // Wheel 1 was on show at closing, so 0 here proves the reset; one step back then wraps to 3, the
  // last of four.
  EXPECT_EQ(menu->WheelOnShow(), 0);
  Cmd("Wheels-");
  EXPECT_EQ(menu->WheelOnShow(), 3);
  // Reopened with the old lock still up and wheel 0 on show: buying charges nothing for a
  // wheel the car has.
  Cmd("TireSelectionClose");
  Cmd("TireSelectionOpen");
  // As much as the dearest wheel in the price table, so the unchanged coins can't be explained by
  // a lack of money.
  store->Coins = 9000;
  Cmd("BuyWheel");
  EXPECT_EQ(store->Coins, 9000);
  EXPECT_EQ(Car(0).Wheel, 1);
}

TEST_F(Garage, SpeedStepsShowOneStageAndItsLock) {
  Cmd("SpeedSelectionOpen");
  EXPECT_EQ(Rig()->View(), "SpeedSelect");
  // Four steps from stage 0 reach stage 4, whose price is 8000. Of the six stages shown on the
  // panel just that one may be up.
  for (int i = 0; i < 4; ++i) Cmd("CarSpeedUpgrade+");
  EXPECT_EQ(menu->SpeedUpgradeOnShow(), 4);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(Shown(P(kSpeed, ("Upgrades/Stage" + std::to_string(k)).c_str())), k == 4) << k;
  EXPECT_TRUE(Shown(P(kSpeed, "CarSpeedLocked")));
  EXPECT_EQ(Text(P(kSpeed, "CarSpeedLocked/Price")), "8000");
  Cmd("CarSpeedUpgrade+");
  Cmd("CarSpeedUpgrade+");  // past the last stage: stock, which the car has
  EXPECT_EQ(menu->SpeedUpgradeOnShow(), 0);
  EXPECT_FALSE(Shown(P(kSpeed, "CarSpeedLocked")));
  // Counts can't be negative, so a sum of 0 means neither sound was played while stepping through
  // the speeds.
  EXPECT_EQ(Played("Audio/SprayPaint") + Played("Audio/Upgrated"), 0);
  Cmd("SpeedSelectionClose");
  EXPECT_TRUE(Shown(kGarageMain));
  // Closing the speed panel sends the rig the same view as closing the paint panel, so both lead
  // the camera back the same way.
  EXPECT_EQ(Rig()->View(), "ClosepaintSelect");
}

}  // namespace
}  // namespace zv
