#pragma once
// The real boot and menu scenes on a test engine: boot, then the menu's start step, with a hook
// for the store and the scene between the menu's creation and its start.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "menu/MenuManager.h"
#include "menu/RotateAround.h"
#include "platform/net/UrlOpener.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv::test {

// The stored progress of a player who owns car 1 and has opened the first three levels.
constexpr const char* kStoredCars = "True*1*1*1*2*0/True*3*1*1*1*0/False*1*1*1*0*0";
constexpr const char* kStoredLevels =
    "True*3/True*1/True*0/False*0/False*0/False*0/False*0/False*0/False*0/False*0/False*0/"
    "False*0/False*0/False*0/False*0/False*0/False*0/False*0/False*0/False*0/False*0/False*0";

class MenuRig {
 public:
  // Boots; `beforeStart` runs once the menu scene is built and before its start step.
  void Boot(const std::function<void(InstanceManager&)>& beforeStart = {}) {
    ASSERT_TRUE(e->LoadSceneNow("Boot")) << e->FatalError();
    store = InstanceManager::Instance(*e);
    ASSERT_NE(store, nullptr);
    e.Frames(1);  // the boot scene opens the menu at the end of this frame
    ASSERT_EQ(e->GetScenes().ActiveSceneName(), "Menu") << e->FatalError();
    if (beforeStart) beforeStart(*store);
    e.Frames(1);
    menu = e->FindObjectOfType<MenuManager>();
    ASSERT_NE(menu, nullptr);
  }
  // Boots straight into the garage, as after "OpenGarrage" in a level.
  void BootIntoGarage(const std::function<void(InstanceManager&)>& more = {}) {
    Boot([&](InstanceManager& s) {
      s.OpenMainMenu = false;
      s.CarSelection = true;
      if (more) more(s);
    });
  }
  void StoreProgress(int coins) {
    e.prefs->SetInt("Coins", coins);
    e.prefs->SetString("CarData", kStoredCars);
    e.prefs->SetString("LevelData", kStoredLevels);
    e.prefs->Flush();
  }

  Object* At(const std::string& path) {
    Object* o = FindByPath(*e, path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  bool Shown(const std::string& path) { return At(path)->ActiveInHierarchy(); }
  std::string Text(const std::string& path) { return At(path)->GetComponent<Label>()->Text(); }
  float SliderValue(const std::string& path) { return At(path)->GetComponent<Slider>()->Value(); }
  void Click(const std::string& path) { At(path)->GetComponent<Button>()->Click(); }
  void Cmd(const std::string& command) { menu->MainMenu(command); }
  int Played(const char* clip) {
    int n = 0;
    for (auto& c : e.audio->Calls()) n += c.op == "play" && c.clip == clip;
    return n;
  }
  std::string BodyTexture(int car) { return TextureOf("Materials/Car" + std::to_string(car)); }
  std::string WheelTexture(int car) { return TextureOf("Materials/Wheel" + std::to_string(car)); }
  std::string TextureOf(const std::string& material) {
    auto m = e->GetResources().LoadMaterial(material);
    return m->mainTexture ? m->mainTexture->name : "";
  }
  RecordingUrlOpener& Links() { return dynamic_cast<RecordingUrlOpener&>(e->GetLinks()); }
  RotateAround* Rig() { return e->FindObjectOfType<RotateAround>(); }
  // Runs until the active scene's menu manager is a new one (a reload finished and started).
  bool RunUntilNewMenu(int limit = 200) {
    // By object id: the new manager may well sit where the old one was freed.
    std::uint64_t old = menu->Obj().Id();
    for (int i = 0; i < limit; ++i) {
      e.Frames(1);
      MenuManager* now = e->FindObjectOfType<MenuManager>();
      if (now && now->Obj().Id() != old) {
        e.Frames(1);  // its start step
        menu = now;
        return true;
      }
    }
    return false;
  }

  static constexpr const char* kMain = "/Canvas/MainMenuPanel";
  static constexpr const char* kLevels = "/Canvas/LevelPanel";
  static constexpr const char* kGarage = "/Canvas/CarSelectionPanel";
  static constexpr const char* kGarageMain = "/Canvas/CarSelectionPanel/CarSelectionMain";
  static constexpr const char* kLoading = "/Canvas/LoadingPanel";
  static constexpr const char* kSettings = "/Canvas/SettingPanel";
  static constexpr const char* kCoins = "/Canvas/CoinBar/Coins";

  TestEngine e;
  InstanceManager* store = nullptr;
  MenuManager* menu = nullptr;
};

}  // namespace zv::test
