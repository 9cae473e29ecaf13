#pragma once
// The menu scene: the main menu, settings, level select with locks and stars, and the garage
// (car carousel, car purchase, paints, wheels and speed upgrades). Buttons reach it through
// MainMenu with a command string; the level buttons through OnLevelSelection.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Rendering.h"
#include "platform/ui/Widgets.h"
#include "services/InstanceManager.h"

namespace zv {

class Loading;

// Ownership sets: bit k (k taken modulo 32) is set when option k is owned.
inline bool OwnsOption(int set, int k) {
  return ((static_cast<std::uint32_t>(set) >> (static_cast<std::uint32_t>(k) % 32u)) & 1u) != 0;
}
inline int WithOption(int set, int k) {
  return static_cast<int>(static_cast<std::uint32_t>(set) |
                          (1u << (static_cast<std::uint32_t>(k) % 32u)));
}

// Prices of the options that are for sale; none for the others.
std::optional<int> PaintPrice(int paint);
std::optional<int> SpeedUpgradePrice(int upgrade);
std::optional<int> WheelPriceOf(int wheel);

// The carousel and option steps: "+" from the last goes to the first, "-" from the first (or from
// an index past the end, carried over from a car with more options) goes to the last.
int StepOption(int index, int count, bool up);

std::string PaintTexturePath(int car, int paint);
std::string WheelTexturePath(int wheel);

class MenuManager : public Component {
 public:
  static void Describe(TypeBuilder<MenuManager>& t);

  void OnStart() override;

  void MainMenu(const std::string& Name);
  void LevelSlect(int level);
  // The level buttons' click listener.
  void OnLevelSelection(int currentIndex);

  // Read by tests and tools.
  int SelectedCar() const { return NoOfSelectedCar; }
  int PaintOnShow() const { return SelectedCarPaint; }
  int WheelOnShow() const { return WheelIndex; }
  int SpeedUpgradeOnShow() const { return CarSpeedIndex; }
  int PlayableLevels() const { return playableLevels; }

 private:
  using Command = void (MenuManager::*)();
  struct CommandEntry {
    const char* name;
    Command run;
  };
  static const CommandEntry kCommands[];

  void Initlevel();
  void CarSelect(int Car);
  bool LevelOpen(int level) const;
  bool Playable(int level) const;

  // Main menu, settings, links and the way into a level.
  void Play();
  void BackToMenu();
  void OpenSettings();
  void CloseSettings();
  void SoundOnCmd();
  void SoundOffCmd();
  void MusicOnCmd();
  void MusicOffCmd();
  void TiltOnCmd();
  void TiltOffCmd();
  void RateUs();
  void PrivicyPolicy();
  void RemoveAds();
  void Nothing();
  void CarSelectionPanelClose();
  void Go();

  // Garage.
  void CarNext();
  void CarPrevious();
  void CarStep(bool up);
  void CarPurchace();
  void PaintSelectionOpen();
  void PaintSelectionClose();
  void PaintNext();
  void PaintPrevious();
  void PaintStep(bool up);
  void BuyPaint();
  void TireSelectionOpen();
  void TireSelectionClose();
  void WheelNext();
  void WheelPrevious();
  void WheelStep(bool up);
  void BuyWheel();
  void SpeedSelectionOpen();
  void SpeedSelectionClose();
  void SpeedNext();
  void SpeedPrevious();
  void SpeedStep(bool up);
  void BuySpeedUpgrade();

  InstanceManager* Store() const;
  InstanceManager::Cars* CarRecord(int car) const;
  void PlaySound(const char* name) const;
  void SetView(const char* view) const;
  Loading* PanelLoading() const;
  void ShowBalance() const;
  void FillSliders() const;
  int PaintCount(int car) const;
  int WheelCount() const;
  Material* BodyMaterial(int car) const;
  Material* WheelMaterial(int car) const;

  Label* ShowCoins = nullptr;
  Object* SettingPanel = nullptr;
  Object* CarSelectionPanel = nullptr;
  Object* CarSelectionMain = nullptr;
  Object* PaintSelection = nullptr;
  Object* TireSelection = nullptr;
  Object* SpeedSelection = nullptr;
  Object* LevelPanel = nullptr;
  std::vector<std::shared_ptr<Material>> CarsMeterial;
  Object* MainMenuPanel = nullptr;
  Object* LoadingPanel = nullptr;
  Slider* CarAsseleration = nullptr;
  Slider* CarSpeed = nullptr;
  int CarSpeedIndex = 0;
  std::vector<Object*> CarsModels;
  int NoOfSelectedCar = 0;
  int SelectedCarPaint = 0;
  Object* levelButtionContainer = nullptr;
  std::vector<std::shared_ptr<Material>> WheelMat;
  // Car carousel and purchase.
  Object* LockedCar = nullptr;
  Label* lockedCarPrice = nullptr;
  Object* LockUpgrades = nullptr;
  // Paints, wheels and speed upgrades.
  ParticleEffect* SprayPaintParticel = nullptr;
  Object* CarPantLocked = nullptr;
  int CarPaintPrice = 0;
  Label* CarPaintPriceShow = nullptr;
  int WheelIndex = 0;
  Object* CarWheelLockedPanel = nullptr;
  int WheelPrice = 0;
  Label* ShowWheelPrice = nullptr;
  std::vector<Object*> SpeedUpgrade;
  Object* CarSpeedLocked = nullptr;
  int CarSpeedPrice = 0;
  Label* CarSpeedUpgatdePriceShow = nullptr;
  // Settings indicator pairs.
  Object* SoundOn = nullptr;
  Object* SoundOff = nullptr;
  Object* MusicOn = nullptr;
  Object* MusicOff = nullptr;
  Object* TiltOn = nullptr;
  Object* TiltOff = nullptr;
  // How many levels the game scene has; level buttons past them stay locked whatever the
  // records say (-1: every level record has a course).
  int playableLevels = -1;
};

}  // namespace zv
