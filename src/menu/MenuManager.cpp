// The menu's start step, the level buttons, the command dispatcher and the commands of the main
// menu, settings and links. The garage commands are in MenuGarage.cpp.
#include "menu/MenuManager.h"

#include "level/DriveScript.h"
#include "menu/RotateAround.h"
#include "platform/prefs/PrefStore.h"
#include "services/AudioManager.h"
#include "services/Loading.h"

namespace zv {

namespace {
// The store page opens on this app whatever the platform reports as the running package.
constexpr const char* kPackageId = "com.quillomark.zarvolt";
constexpr Color kLockedGrey{0.5f, 0.5f, 0.5f, 1};
constexpr int kStarContainer = 2;  // child of a level button
constexpr int kLockIcon = 3;       // child of a level button
// The three stars are children 3, 4 and 5 of the container; Initlevel adds 0, 1 or 2 to this
// index.
constexpr int kFirstStar = 3;      // child of the star container
const Vec3 kDisplayCarSpot{0, 0.4f, 0};

// A null object is skipped, so a panel or child that the scene does not provide needs no check at
// the call.
void Show(Object* o, bool shown) {
  if (o) o->SetActive(shown);
}

// Keeps exactly one of the two visible: with flag true, on appears and off is hidden.
void ShowPair(Object* on, Object* off, bool flag) {
  Show(on, flag);
  Show(off, !flag);
}
}  // namespace

// Every command string, matched exactly.
const MenuManager::CommandEntry MenuManager::kCommands[] = {
    {"Play", &MenuManager::Play},
    {"backToMenu", &MenuManager::BackToMenu},
    {"OpenSettings", &MenuManager::OpenSettings},
    {"CloseSettings", &MenuManager::CloseSettings},
    {"SoundOn", &MenuManager::SoundOnCmd},
    {"SoundOff", &MenuManager::SoundOffCmd},
    {"MusicOn", &MenuManager::MusicOnCmd},
    {"MusicOff", &MenuManager::MusicOffCmd},
    {"TiltON", &MenuManager::TiltOnCmd},
    {"TiltOff", &MenuManager::TiltOffCmd},
    {"RateUs", &MenuManager::RateUs},
    {"PrivicyPolicy", &MenuManager::PrivicyPolicy},
    {"RemoveAds", &MenuManager::RemoveAds},
    {"purchasePaint", &MenuManager::Nothing},
    {"CarSelectionPanelOpen", &MenuManager::Nothing},
    {"CarSelectionPanelClose", &MenuManager::CarSelectionPanelClose},
    {"Go", &MenuManager::Go},
    {"CarSelect+", &MenuManager::CarNext},
    {"CarSelect-", &MenuManager::CarPrevious},
    {"CarPurchace", &MenuManager::CarPurchace},
    {"PaintSelectionOpen", &MenuManager::PaintSelectionOpen},
    {"PaintSelectionClose", &MenuManager::PaintSelectionClose},
    {"Selectpaint+", &MenuManager::PaintNext},
    {"Selectpaint-", &MenuManager::PaintPrevious},
    {"BuyPaint", &MenuManager::BuyPaint},
    {"TireSelectionOpen", &MenuManager::TireSelectionOpen},
    {"TireSelectionClose", &MenuManager::TireSelectionClose},
    {"Wheels+", &MenuManager::WheelNext},
    {"Wheels-", &MenuManager::WheelPrevious},
    {"BuyWheel", &MenuManager::BuyWheel},
    {"SpeedSelectionOpen", &MenuManager::SpeedSelectionOpen},
    {"SpeedSelectionClose", &MenuManager::SpeedSelectionClose},
    {"CarSpeedUpgrade+", &MenuManager::SpeedNext},
    {"CarSpeedUpgrade-", &MenuManager::SpeedPrevious},
    {"BuySpeedUpgrade", &MenuManager::BuySpeedUpgrade},
};

// The strings are the names by which fields and operations are bound, so their spelling has to
// stay as it is. OnLevelSelection is also spelled out in the listeners that Initlevel adds, and
// the two must match.
void MenuManager::Describe(TypeBuilder<MenuManager>& t) {
  using M = MenuManager;
  t.Field("ShowCoins", &M::ShowCoins)
      .Field("SettingPanel", &M::SettingPanel)
      .Field("CarSelectionPanel", &M::CarSelectionPanel)
      .Field("CarSelectionMain", &M::CarSelectionMain)
      .Field("PaintSelection", &M::PaintSelection)
      .Field("TireSelection", &M::TireSelection)
      .Field("SpeedSelection", &M::SpeedSelection)
      .Field("LevelPanel", &M::LevelPanel)
      .Field("CarsMeterial", &M::CarsMeterial)
      .Field("MainMenuPanel", &M::MainMenuPanel)
      .Field("LoadingPanel", &M::LoadingPanel)
      .Field("CarAsseleration", &M::CarAsseleration)
      .Field("CarSpeed", &M::CarSpeed)
      .Field("CarsModels", &M::CarsModels)
      .Field("levelButtionContainer", &M::levelButtionContainer)
      .Field("WheelMat", &M::WheelMat)
      .Field("LockedCar", &M::LockedCar)
      .Field("lockedCarPrice", &M::lockedCarPrice)
      .Field("LockUpgrades", &M::LockUpgrades)
      .Field("SprayPaintParticel", &M::SprayPaintParticel)
      .Field("CarPantLocked", &M::CarPantLocked)
      .Field("CarPaintPriceShow", &M::CarPaintPriceShow)
      .Field("CarWheelLockedPanel", &M::CarWheelLockedPanel)
      .Field("ShowWheelPrice", &M::ShowWheelPrice)
      .Field("SpeedUpgrade", &M::SpeedUpgrade)
      .Field("CarSpeedLocked", &M::CarSpeedLocked)
      .Field("CarSpeedUpgatdePriceShow", &M::CarSpeedUpgatdePriceShow)
      .Field("SoundOn", &M::SoundOn)
      .Field("SoundOff", &M::SoundOff)
      .Field("MusicOn", &M::MusicOn)
      .Field("MusicOff", &M::MusicOff)
      .Field("TiltOn", &M::TiltOn)
      .Field("TiltOff", &M::TiltOff)
      .Field("playableLevels", &M::playableLevels)
      .Op("MainMenu", &M::MainMenu)
      .Op("LevelSlect", &M::LevelSlect)
      .Op("OnLevelSelection", &M::OnLevelSelection);
}

InstanceManager* MenuManager::Store() const { return InstanceManager::Instance(Eng()); }

// Null stands for a missing store as well as an index outside the list, so a caller holding a
// record also knows that the store exists. The pointer refers to the entry inside Carlist, so
// writes through it change the stored record.
InstanceManager::Cars* MenuManager::CarRecord(int car) const {
  InstanceManager* s = Store();
  if (!s || car < 0 || car >= static_cast<int>(s->Carlist.size())) return nullptr;
  return &s->Carlist[static_cast<size_t>(car)];
}

void MenuManager::PlaySound(const char* name) const {
  if (AudioManager* a = AudioManager::Instance(Eng())) a->PlayClip(name);
}

// Only hands the name over: the rig keeps it and does the swing over its following frames. Without
// a rig in the scene the call does nothing.
void MenuManager::SetView(const char* view) const {
  if (RotateAround* rig = FindObjectOfType<RotateAround>()) rig->CamAni(view);
}

Loading* MenuManager::PanelLoading() const {
  return LoadingPanel ? LoadingPanel->GetComponent<Loading>() : nullptr;
}

void MenuManager::ShowBalance() const {
  if (ShowCoins)
    if (InstanceManager* s = Store()) ShowCoins->SetText(std::to_string(s->Coins));
}

// Reads the figures from a DriveScript found in the scene, so the car has to be shown before this
// is called. If none is found, the sliders keep their previous values.
void MenuManager::FillSliders() const {
  // Each slider looks the car up for itself: the one display car that is active.
  if (CarAsseleration)
    if (auto* car = FindObjectOfType<DriveScript>()) CarAsseleration->SetValue(car->maxTorque);
  if (CarSpeed)
    if (auto* car = FindObjectOfType<DriveScript>()) CarSpeed->SetValue(car->maxSpeed);
}

// The returned pointer is borrowed; CarsMeterial keeps the ownership. Null means the index is out
// of range or the slot is empty.
Material* MenuManager::BodyMaterial(int car) const {
  return car >= 0 && car < static_cast<int>(CarsMeterial.size())
             ? CarsMeterial[static_cast<size_t>(car)].get()
             : nullptr;
}

Material* MenuManager::WheelMaterial(int car) const {
  return car >= 0 && car < static_cast<int>(WheelMat.size())
             ? WheelMat[static_cast<size_t>(car)].get()
             : nullptr;
}

// With playableLevels at 5, levels 0 to 4 pass and 5 fails; with a negative value, every level
// from 0 up passes.
bool MenuManager::Playable(int level) const {
  return level >= 0 && (playableLevels < 0 || level < playableLevels);
}

// The order of the tests matters: Playable turns away negative numbers before the level is used as
// an index, and the size test comes before the list is read.
bool MenuManager::LevelOpen(int level) const {
  InstanceManager* s = Store();
  return s && Playable(level) && level < static_cast<int>(s->levelsList.size()) &&
         s->levelsList[static_cast<size_t>(level)].Unlocked;
}

// ---------------------------------------------------------------------------------------------
// Start and level select

void MenuManager::OnStart() {
  InstanceManager* s = Store();
  // Without a store nothing is set up: the panels stay as the scene has them and the level buttons
  // get no listener.
  if (!s) return;
  // First run: seed the stored progress with the store's starting values.
  if (!GetPrefs().HasKey("CarData")) s->Save();

  Show(PaintSelection, false);
  Show(TireSelection, false);
  Show(SpeedSelection, false);

  // OpenMainMenu is tested first, so it wins if both flags are set. With neither set, the level
  // list opens.
  if (s->OpenMainMenu) {
    Show(MainMenuPanel, true);
  } else if (s->CarSelection) {
    Show(CarSelectionMain, true);
    Show(LevelPanel, false);
    Show(MainMenuPanel, false);
  } else {
    Show(MainMenuPanel, false);
    Show(LevelPanel, true);
  }

  ShowBalance();
  Initlevel();

  int cars = static_cast<int>(CarsModels.size());
  // The stored index is checked against the models in this scene: with 5 models, a stored 4 is
  // kept, while 5 or -1 falls back to car 0.
  NoOfSelectedCar = s->LastCarSlected >= 0 && s->LastCarSlected < cars ? s->LastCarSlected : 0;
  if (cars > 0) {
    Show(CarsModels[static_cast<size_t>(NoOfSelectedCar)], true);
    // The garage may open straight away (back from a level): its sliders show this car.
    FillSliders();
  }

  // Covers every car and not just the one on show, since each has its own body and wheel material.
  // Records are looked up by index, so the first missing one means the rest are missing too: 6
  // models with 4 records dress cars 0 to 3.
  for (int i = 0; i < cars; ++i) {
    InstanceManager::Cars* r = CarRecord(i);
    if (!r) break;
    // A stored choice without a texture leaves the material as it is.
    if (Material* body = BodyMaterial(i))
      if (auto tex = GetResources().LoadTexture(PaintTexturePath(i, r->LastPaintSelected)))
        body->mainTexture = tex;
    if (Material* wheels = WheelMaterial(i))
      if (auto tex = GetResources().LoadTexture(WheelTexturePath(r->LastWheelSelected)))
        wheels->mainTexture = tex;
  }
}

// The position of a button among the container's children is its level number, so reordering them
// changes which level each one opens. Listeners are appended, so a second call on the same buttons
// would make one click run OnLevelSelection twice.
void MenuManager::Initlevel() {
  if (!levelButtionContainer) return;
  int i = 0;
  for (Object* button : levelButtionContainer->Children()) {
    int level = i++;
    Button* b = button->GetComponent<Button>();
    if (b) {
      OpArg arg;
      arg.kind = OpArg::Kind::Int;
      arg.i = level;
      // The level travels with the listener as its int argument, which lets all buttons share one
      // handler. Locked buttons get the listener too; they are merely made non-interactable below.
      b->onClick.push_back({WeakRef<Object>(&Obj()), TypeName(), "OnLevelSelection", arg});
    }
    Object* stars = button->Child(kStarContainer);
    // Gives null when the button has no star container, which Show then ignores.
    auto star = [&](int k) { return stars ? stars->Child(kFirstStar + k) : nullptr; };
    if (!LevelOpen(level)) {
      // Locked, or a level the game scene has no course for yet.
      if (b) b->SetInteractable(false);
      if (Image* img = button->GetComponent<Image>()) img->SetColor(kLockedGrey);
      Show(button->Child(kLockIcon), true);
      for (int k = 0; k < 3; ++k) Show(star(k), false);
      continue;
    }
    Show(button->Child(kLockIcon), false);
    // LevelOpen has just confirmed that the store exists and that this index is in the list, so
    // neither is tested again.
    int rating = Store()->levelsList[static_cast<size_t>(level)].Stars;
    // A rating of 2 shows stars 0 and 1 and hides star 2; 0 hides all three. A rating outside 0 to
    // 3 leaves the stars as the scene has them.
    if (rating >= 0 && rating <= 3)
      for (int k = 0; k < 3; ++k) Show(star(k), k < rating);
  }
}

void MenuManager::OnLevelSelection(int currentIndex) {
  // Only an open level with a course behind it; its button is the only way here.
  if (!LevelOpen(currentIndex)) return;
  // Go reads this back to decide whether the game may start.
  Store()->CurrentLevel = currentIndex;
  Show(LevelPanel, false);
  Show(CarSelectionPanel, true);
  Show(CarSelectionMain, true);
  PlaySound("Click");
  FillSliders();
}

// All cars are hidden before the index is checked, so an index out of range leaves none on show.
void MenuManager::CarSelect(int Car) {
  for (Object* car : CarsModels) Show(car, false);
  if (Car < 0 || Car >= static_cast<int>(CarsModels.size())) return;
  Object* shown = CarsModels[static_cast<size_t>(Car)];
  if (!shown) return;
  shown->SetActive(true);
  shown->SetPosition(kDisplayCarSpot);
}

// Asks Playable and not LevelOpen, so the Unlocked flag plays no part here, unlike in
// OnLevelSelection.
void MenuManager::LevelSlect(int level) {
  InstanceManager* s = Store();
  if (!s || !Playable(level)) return;
  GetScenes().LoadScene("Game");
  s->levels = level;
  s->CurrentLevel = level;
}

// ---------------------------------------------------------------------------------------------
// The dispatcher and the commands of the main menu, settings and links

void MenuManager::MainMenu(const std::string& Name) {
  // The click sounds for any string, even one that matches no command.
  PlaySound("Click");
  // The comparison is case-sensitive: "TiltON" finds its entry, "TiltOn" finds none and falls
  // through without effect.
  for (const auto& c : kCommands)
    if (Name == c.name) {
      (this->*c.run)();
      return;
    }
}

void MenuManager::Play() {
  InstanceManager* s = Store();
  Show(MainMenuPanel, false);
  Show(LevelPanel, true);
  // The reloaded menu tests this flag in OnStart; left true, it would bring up the main menu again
  // instead of moving on.
  if (s) s->OpenMainMenu = false;
  Show(LoadingPanel, true);
  if (Loading* l = PanelLoading()) l->callLoad("Menu");
  // Read after the reload has started and before it can finish: the new menu sees it.
  if (s) s->Load();
}

void MenuManager::BackToMenu() {
  Show(MainMenuPanel, true);
  Show(LevelPanel, false);
  if (InstanceManager* s = Store()) s->OpenMainMenu = true;
}

void MenuManager::OpenSettings() {
  Show(SettingPanel, true);
  // The indicators are set from the store at each opening; the commands below then keep flag and
  // indicator in step while the panel is open.
  if (InstanceManager* s = Store()) {
    ShowPair(SoundOn, SoundOff, s->Sound);
    ShowPair(MusicOn, MusicOff, s->Music);
    ShowPair(TiltOn, TiltOff, s->Tilt);
  }
}

void MenuManager::CloseSettings() { Show(SettingPanel, false); }

void MenuManager::SoundOnCmd() {
  if (InstanceManager* s = Store()) s->Sound = true;
  ShowPair(SoundOn, SoundOff, true);
  // The argument is a code, not a flag: the commands here pass 2 for sound on, 1 for sound off, 4
  // for music on and 3 for music off.
  if (AudioManager* a = AudioManager::Instance(Eng())) a->MuteUnMute(2);
}

void MenuManager::SoundOffCmd() {
  if (InstanceManager* s = Store()) s->Sound = false;
  ShowPair(SoundOn, SoundOff, false);
  if (AudioManager* a = AudioManager::Instance(Eng())) a->MuteUnMute(1);
}

void MenuManager::MusicOnCmd() {
  if (InstanceManager* s = Store()) s->Music = true;
  ShowPair(MusicOn, MusicOff, true);
  if (AudioManager* a = AudioManager::Instance(Eng())) a->MuteUnMute(4);
}

void MenuManager::MusicOffCmd() {
  if (InstanceManager* s = Store()) s->Music = false;
  ShowPair(MusicOn, MusicOff, false);
  if (AudioManager* a = AudioManager::Instance(Eng())) a->MuteUnMute(3);
}

// Unlike sound and music there is no audio call: tilt is just a stored flag and its indicator.
void MenuManager::TiltOnCmd() {
  if (InstanceManager* s = Store()) s->Tilt = true;
  ShowPair(TiltOn, TiltOff, true);
}

void MenuManager::TiltOffCmd() {
  if (InstanceManager* s = Store()) s->Tilt = false;
  ShowPair(TiltOn, TiltOff, false);
}

void MenuManager::RateUs() {
  GetLinks().Open(GetSettings().storeListingBase + "/store/apps/details?id=" + kPackageId);
}

void MenuManager::PrivicyPolicy() {
  GetLinks().Open(GetSettings().privacyPolicyBase + "/privacy-policy/");
}

// Flushed at once: a purchase must not be lost to a crash before the next save.
void MenuManager::RemoveAds() {
  auto& prefs = GetPrefs();
  prefs.SetInt("RemoveAds", 1);
  prefs.Flush();
}

// Gives purchasePaint and CarSelectionPanelOpen an entry in the table; pressing them plays the
// click and changes nothing.
void MenuManager::Nothing() {}

void MenuManager::CarSelectionPanelClose() {
  Show(CarSelectionPanel, false);
  Show(LevelPanel, true);
}

void MenuManager::Go() {
  InstanceManager::Cars* r = CarRecord(NoOfSelectedCar);
  InstanceManager* s = Store();
  // The store needs no null test of its own, because a record can only come from an existing
  // store. A locked car or a level without a course ends the command silently, before anything is
  // changed.
  if (!r || !r->unlocked || !Playable(s->CurrentLevel)) return;
  // OnStart picks this car again when the menu next opens.
  s->LastCarSlected = NoOfSelectedCar;
  Show(LoadingPanel, true);
  PlaySound("go");
  if (Loading* l = PanelLoading()) l->callLoad("Game");
}

}  // namespace zv
