// The garage: car carousel and car purchase; paints, wheels and speed upgrades.
#include "level/DriveScript.h"
#include "menu/MenuManager.h"

namespace zv {

namespace {
// Indexed by wheel number minus one: wheel 1 costs 1000 and wheel 16 costs 6000. Wheel 0 has no
// price.
constexpr int kWheelPrices[] = {1000, 2000, 4000, 5000, 6000, 6000, 8000, 7000,
                                9000, 3000, 1000, 2000, 6000, 7000, 8000, 6000};

void Show(Object* o, bool shown) {
  if (o) o->SetActive(shown);
}

void ShowNumber(Label* label, int value) {
  if (label) label->SetText(std::to_string(value));
}

// An option that has no price is not for sale; its lock shows this instead of a number.
constexpr const char* kNotForSale = "N/A";

// Sets a price field and its label for an option on show that is not owned.
void ShowPrice(std::optional<int> price, int& field, Label* label) {
  // An option without a price leaves 0 in the field. That 0 is not an offer: the Buy methods look
  // the price up again and refuse an option that has none.
  field = price.value_or(0);
  if (!label) return;
  if (price)
    label->SetText(std::to_string(*price));
  else
    label->SetText(kNotForSale);
}
}  // namespace

// Paints 1 to 5 cost 1000 times their number, so paint 3 costs 3000. Paint 0 and those above 5
// have no price, which ShowPrice shows as not for sale.
std::optional<int> PaintPrice(int paint) {
  if (paint >= 1 && paint <= 5) return 1000 * paint;
  return std::nullopt;
}

std::optional<int> SpeedUpgradePrice(int upgrade) {
  if (upgrade >= 1 && upgrade <= 5) return 2000 * upgrade;
  return std::nullopt;
}

std::optional<int> WheelPriceOf(int wheel) {
  if (wheel >= 1 && wheel <= 16) return kWheelPrices[wheel - 1];
  return std::nullopt;
}

// Steps through options 0 to count - 1 and wraps at both ends: with 5 options, up from 4 gives 0
// and down from 0 gives 4. An index outside the range is brought back in, so 9 goes up to 0 or
// down to 4. With no options the result is 0, which is not a valid index, so callers check for an
// empty list first.
int StepOption(int index, int count, bool up) {
  if (count <= 0) return 0;
  if (up) return index >= 0 && index < count - 1 ? index + 1 : 0;
  return index <= 0 || index > count - 1 ? count - 1 : index - 1;
}

// Car 2 with paint 3 gives CarTextures/car2/3. Stepping runs from 0 to the count minus one, so a
// car's textures must be numbered from 0 without gaps.
std::string PaintTexturePath(int car, int paint) {
  return "CarTextures/car" + std::to_string(car) + "/" + std::to_string(paint);
}

std::string WheelTexturePath(int wheel) { return "WheelTextures/" + std::to_string(wheel); }

// The number of paints is the number of textures in the car's folder, so adding a texture adds a
// paint; a price is still needed before it can be bought.
int MenuManager::PaintCount(int car) const {
  return static_cast<int>(
      GetResources().LoadAllTextures("CarTextures/car" + std::to_string(car)).size());
}

int MenuManager::WheelCount() const {
  return static_cast<int>(GetResources().LoadAllTextures("WheelTextures").size());
}

// ---------------------------------------------------------------------------------------------
// Car carousel and car purchase

void MenuManager::CarNext() { CarStep(true); }
void MenuManager::CarPrevious() { CarStep(false); }

// Moves to the next or previous car and sets the panels to match: a locked car shows its lock and
// price, an owned one the upgrades.
void MenuManager::CarStep(bool up) {
  int n = static_cast<int>(CarsModels.size());
  if (n == 0) return;
  NoOfSelectedCar = StepOption(NoOfSelectedCar, n, up);
  CarSelect(NoOfSelectedCar);
  if (InstanceManager::Cars* r = CarRecord(NoOfSelectedCar)) {
    if (r->unlocked) {
      Show(LockedCar, false);
      Show(LockUpgrades, true);
    } else {
      Show(LockedCar, true);
      ShowNumber(lockedCarPrice, r->CarPrice);
      Show(LockUpgrades, false);
    }
  }
  FillSliders();
}

void MenuManager::CarPurchace() {
  InstanceManager* s = Store();
  // The store pointer has no null test of its own here or in the Buy methods; they rely on
  // CarRecord giving null when there is no store.
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  // An owned car is not sold twice; a negative price is bad scene data, not a gift of coins.
  if (!r || r->unlocked || r->CarPrice < 0 || s->Coins < r->CarPrice) return;
  Show(LockedCar, false);
  s->Coins -= r->CarPrice;
  ShowBalance();
  r->unlocked = true;
  Show(LockUpgrades, true);
  // Saved last, once both the payment and the unlock are in place, so the stored progress holds
  // the two together.
  s->Save();
}

// ---------------------------------------------------------------------------------------------
// Sub-panels

void MenuManager::PaintSelectionOpen() {
  Show(CarSelectionMain, false);
  Show(PaintSelection, true);
  SetView("paintSelect");
}

void MenuManager::PaintSelectionClose() {
  Show(CarSelectionMain, true);
  Show(PaintSelection, false);
  SetView("ClosepaintSelect");
  // Back from a preview to the paint the car has.
  if (InstanceManager::Cars* r = CarRecord(NoOfSelectedCar))
    if (Material* m = BodyMaterial(NoOfSelectedCar))
      m->mainTexture =
          GetResources().LoadTexture(PaintTexturePath(NoOfSelectedCar, r->LastPaintSelected));
  Show(CarPantLocked, false);
}

void MenuManager::TireSelectionOpen() {
  Show(CarSelectionMain, false);
  Show(TireSelection, true);
  SetView("TireSelect");
  // Browsing starts from wheel 0 on each visit, whatever wheel the car has, so the first step
  // forward shows wheel 1.
  WheelIndex = 0;
}

void MenuManager::TireSelectionClose() {
  Show(CarSelectionMain, true);
  Show(TireSelection, false);
  SetView("CloseTireSelect");
  // LastWheelSelected is set only for owned wheels, so this undoes the preview of a wheel that was
  // not bought.
  if (InstanceManager::Cars* r = CarRecord(NoOfSelectedCar))
    if (Material* m = WheelMaterial(NoOfSelectedCar))
      m->mainTexture = GetResources().LoadTexture(WheelTexturePath(r->LastWheelSelected));
}

void MenuManager::SpeedSelectionOpen() {
  Show(CarSelectionMain, false);
  Show(SpeedSelection, true);
  SetView("SpeedSelect");
}

// Nothing needs putting back on the car, as browsing speed upgrades changes no material.
void MenuManager::SpeedSelectionClose() {
  Show(CarSelectionMain, true);
  Show(SpeedSelection, false);
  SetView("ClosepaintSelect");
}

// ---------------------------------------------------------------------------------------------
// Browsing: an owned option becomes the car's choice at once, another is only previewed.

void MenuManager::PaintNext() { PaintStep(true); }
void MenuManager::PaintPrevious() { PaintStep(false); }

// Puts the next paint on the car before checking who owns it, so a locked paint can be seen before
// it is bought. The spray effect and sound play even if the car has no paints.
void MenuManager::PaintStep(bool up) {
  if (SprayPaintParticel) SprayPaintParticel->Play(true);
  PlaySound("SprayPaint");
  int car = NoOfSelectedCar;
  int n = PaintCount(car);
  if (n == 0) return;
  SelectedCarPaint = StepOption(SelectedCarPaint, n, up);
  if (Material* m = BodyMaterial(car))
    m->mainTexture = GetResources().LoadTexture(PaintTexturePath(car, SelectedCarPaint));
  InstanceManager::Cars* r = CarRecord(car);
  if (!r) return;
  if (OwnsOption(r->CarPaint, SelectedCarPaint)) {
    Show(CarPantLocked, false);
    // The choice changes in the record only; no Save happens while browsing.
    r->LastPaintSelected = SelectedCarPaint;
  } else {
    Show(CarPantLocked, true);
    ShowPrice(PaintPrice(SelectedCarPaint), CarPaintPrice, CarPaintPriceShow);
  }
}

void MenuManager::WheelNext() { WheelStep(true); }
void MenuManager::WheelPrevious() { WheelStep(false); }

// Works like PaintStep, but the wheel textures form one set shared by all cars, while the owned
// wheels are kept per car.
void MenuManager::WheelStep(bool up) {
  int n = WheelCount();
  if (n == 0) return;
  WheelIndex = StepOption(WheelIndex, n, up);
  if (Material* m = WheelMaterial(NoOfSelectedCar))
    m->mainTexture = GetResources().LoadTexture(WheelTexturePath(WheelIndex));
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  if (!r) return;
  if (OwnsOption(r->Wheel, WheelIndex)) {
    Show(CarWheelLockedPanel, false);
    r->LastWheelSelected = WheelIndex;
  } else {
    Show(CarWheelLockedPanel, true);
    ShowPrice(WheelPriceOf(WheelIndex), WheelPrice, ShowWheelPrice);
  }
}

void MenuManager::SpeedNext() { SpeedStep(true); }
void MenuManager::SpeedPrevious() { SpeedStep(false); }

void MenuManager::SpeedStep(bool up) {
  int n = static_cast<int>(SpeedUpgrade.size());
  if (n == 0) return;
  CarSpeedIndex = StepOption(CarSpeedIndex, n, up);
  // All are hidden first so that exactly one upgrade is on show, whichever was visible before.
  for (Object* o : SpeedUpgrade) Show(o, false);
  Show(SpeedUpgrade[static_cast<size_t>(CarSpeedIndex)], true);
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  if (!r) return;
  // Unlike paint and wheels, an owned upgrade is not noted as the car's choice; browsing only
  // hides the lock.
  if (OwnsOption(r->Speed, CarSpeedIndex)) {
    Show(CarSpeedLocked, false);
  } else {
    Show(CarSpeedLocked, true);
    ShowPrice(SpeedUpgradePrice(CarSpeedIndex), CarSpeedPrice, CarSpeedUpgatdePriceShow);
  }
}

// ---------------------------------------------------------------------------------------------
// Purchases. Each buys the option on show at its listed price, so what is charged never depends
// on what was browsed before; an option already owned or not for sale is not sold.

void MenuManager::BuyPaint() {
  InstanceManager* s = Store();
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  int k = SelectedCarPaint;
  auto price = PaintPrice(k);
  // Each refusal comes before the first change, so a refused sale leaves coins and ownership as
  // they were. A negative or zero paint number is refused too, because it has no price.
  if (!r || k >= PaintCount(NoOfSelectedCar) || OwnsOption(r->CarPaint, k) || !price) return;
  CarPaintPrice = *price;
  // Having exactly the price is enough. With 3500 coins, paint 3 at 3000 leaves 500, and the
  // balance cannot go below zero.
  if (s->Coins < CarPaintPrice) return;
  r->CarPaint = WithOption(r->CarPaint, k);
  s->Coins -= CarPaintPrice;
  r->LastPaintSelected = k;
  ShowBalance();
  Show(CarPantLocked, false);
  PlaySound("Upgrade");
  s->Save();
}

void MenuManager::BuyWheel() {
  InstanceManager* s = Store();
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  int k = WheelIndex;
  auto price = WheelPriceOf(k);
  // A price alone does not make a wheel buyable; its texture must exist as well. With 10 textures
  // the valid numbers are 0 to 9, so wheel 10 is refused although the table prices it.
  if (!r || k >= WheelCount() || OwnsOption(r->Wheel, k) || !price) return;
  WheelPrice = *price;
  if (s->Coins < WheelPrice) {
    GetLog().Info("Not EnoughCash");
    return;
  }
  r->Wheel = WithOption(r->Wheel, k);
  s->Coins -= WheelPrice;
  // The bought wheel becomes the car's choice, so TireSelectionClose keeps it on instead of
  // restoring the earlier one.
  r->LastWheelSelected = k;
  ShowBalance();
  Show(CarWheelLockedPanel, false);
  PlaySound("Upgrade");
  s->Save();
}

// Follows the same steps as the other purchases but records ownership only, with no current choice
// to update.
void MenuManager::BuySpeedUpgrade() {
  InstanceManager* s = Store();
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  int k = CarSpeedIndex;
  auto price = SpeedUpgradePrice(k);
  if (!r || k >= static_cast<int>(SpeedUpgrade.size()) || OwnsOption(r->Speed, k) || !price) return;
  CarSpeedPrice = *price;
  if (s->Coins < CarSpeedPrice) return;
  r->Speed = WithOption(r->Speed, k);
  s->Coins -= CarSpeedPrice;
  ShowBalance();
  Show(CarSpeedLocked, false);
  // Saved at once like every other purchase, so a reload of the progress cannot drop it.
  s->Save();
}

}  // namespace zv
