// The menu scene as the game boots into it: first-run save, opening panel, level buttons, the
// way into the garage and into a level, settings, links and the remove-ads flag.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "MenuRig.h"
#include "level/DriveScript.h"
#include "level/GameManager.h"

namespace zv {
namespace {

// The fixture is itself a MenuRig, so tests use its helpers unqualified. A test that needs several
// boots makes local rigs, each with its own TestEngine, so no store, prefs or scene state passes
// from one case to the next.
class MenuScene : public ::testing::Test, public test::MenuRig {
 protected:
  static std::string LevelButton(int index) {
    // Indexes count from zero and object names from one: index 2 is "Level3".
    return "/Canvas/LevelPanel/Levels/Level" + std::to_string(index + 1);
  }
  // Which of the three star icons of a level button are shown, as "101".
  std::string Stars(int index) {
    // The icons hang under the button's third child, as its children 3 to 5.
    Object* stars = At(LevelButton(index))->Child(2);
    std::string out;
    for (int k = 3; k < 6; ++k) out += stars->Child(k)->ActiveSelf() ? '1' : '0';
    return out;
  }
};

TEST_F(MenuScene, FirstRunSeedsTheStoredProgressAndALaterRunWritesNothing) {
  Boot();
  // The rig starts with empty prefs, so the seed must have been written, and in a single flush
  // rather than one per key.
  EXPECT_EQ(e.prefs->FlushCount(), 1);
  EXPECT_EQ(e.prefs->FlushedString("CarData"), "True*1*1*1*0*0/False*1*1*1*0*0/False*1*1*1*0*0");
  // rfind with start 0 can match only at the front, which makes this a prefix test: level 1 open,
  // level 2 locked, both without stars.
  EXPECT_EQ(e.prefs->FlushedString("LevelData").rfind("True*0/False*0/", 0), 0u);
  EXPECT_TRUE(e.prefs->FlushedHasKey("Coins"));

  test::MenuRig later;
  // The first car is "False" here and "True" in the seed, so seeding over stored data would show.
  // The values are set without a flush, which leaves the flush count to the boot alone.
  later.e.prefs->SetString("CarData", "False*1*1*1*0*0");
  later.e.prefs->SetInt("Coins", 900);
  later.Boot();
  EXPECT_EQ(later.e.prefs->FlushCount(), 0);
  EXPECT_EQ(later.e.prefs->GetString("CarData"), "False*1*1*1*0*0");
  // Nothing is read before "Play": the store and the label keep the starting values.
  EXPECT_EQ(later.store->Coins, 0);
  // 900 coins are stored, yet the label shows 0, because the start step shows the store's values
  // and not the prefs.
  EXPECT_EQ(later.Text(kCoins), "0");
}

TEST_F(MenuScene, OpeningPanelFollowsTheNavigationFlags) {
  struct Case {
    bool openMain, carSelection;
    bool main, levels, garageMain;
  } cases[] = {
      {true, false, true, false, false},
      {true, true, true, false, false},  // the main menu wins; the rest keep their scene state
      {false, true, false, false, true},
      {false, false, false, true, false},
  };
  for (auto& c : cases) {
    test::MenuRig rig;
    // The flags have to be set in this hook: the scene exists by then, but the start step that
    // picks the panel has not run.
    rig.Boot([&](InstanceManager& s) {
      s.OpenMainMenu = c.openMain;
      s.CarSelection = c.carSelection;
      s.LastCarSlected = 2;
    });
    SCOPED_TRACE(testing::Message()
                 << "OpenMainMenu " << c.openMain << " CarSelection " << c.carSelection);
    EXPECT_EQ(rig.Shown(kMain), c.main);
    // Shown() asks for the whole parent chain to be active, while ActiveSelf() below looks at one
    // object's own flag.
    EXPECT_EQ(rig.Shown(kLevels), c.levels);
    EXPECT_EQ(rig.Shown(kGarageMain), c.garageMain);
    // The garage root is active in all four cases; whether the garage is seen depends on
    // CarSelectionMain beneath it.
    EXPECT_TRUE(rig.At(kGarage)->ActiveSelf());
    for (const char* sub : {"PaintSelection", "TireSelection", "SpeedSelection"})
      EXPECT_FALSE(rig.At(std::string(kGarage) + "/" + sub)->ActiveSelf()) << sub;
    // Only the chosen car is on show, and the garage's sliders describe it.
    EXPECT_TRUE(rig.Shown("/DisplayCars/Car2"));
    EXPECT_FALSE(rig.Shown("/DisplayCars/Car0"));
    // 95 and 31 are the torque and speed of car 2. They are expected in every case, so the sliders
    // are filled even while another panel is open.
    EXPECT_EQ(rig.SliderValue(std::string(kGarageMain) + "/Stats/Acceleration"), 95);
    EXPECT_EQ(rig.SliderValue(std::string(kGarageMain) + "/Stats/TopSpeed"), 31);
  }
}

TEST_F(MenuScene, StartShowsTheCoinsAndPutsEachCarsChosenPaintAndWheelOnItsMaterials) {
  Boot([&](InstanceManager& s) {
    s.Coins = 1234;
    s.Carlist[1].LastPaintSelected = 3;
    s.Carlist[2].LastPaintSelected = 2;
    s.Carlist[2].LastWheelSelected = 1;
    s.Carlist[0].LastPaintSelected = 9;  // no such texture: the material keeps what it has
  });
  EXPECT_EQ(Text(kCoins), "1234");
  // TextureOf() gives "" for a material without a main texture, so paint 9 has left car 0 with
  // none.
  EXPECT_EQ(BodyTexture(0), "");
  EXPECT_EQ(WheelTexture(0), "WheelTextures/0");
  // Body paints have a folder per car, while wheel textures share one: car 1 with paint 3 reads
  // "car1/3", car 2 with wheel 1 reads just "WheelTextures/1".
  EXPECT_EQ(BodyTexture(1), "CarTextures/car1/3");
  EXPECT_EQ(BodyTexture(2), "CarTextures/car2/2");
  EXPECT_EQ(WheelTexture(2), "WheelTextures/1");
}

TEST_F(MenuScene, LevelButtonsShowLocksAndStarsFromTheStore) {
  const Color accent = {0.2f, 0.45f, 0.85f, 1};
  const Color grey = {0.5f, 0.5f, 0.5f, 1};
  // Counts from 0 to 3 light that many icons from the left, so 2 gives "110". Counts outside that
  // range, here 4 and -1, leave the icons alone, and a locked level clears them even with 3 stars
  // stored.
  struct Case {
    int level;
    bool unlocked;
    int stars;
    const char* shown;  // star icons afterwards, the scene having shown "101"
    bool open;
  } cases[] = {
      {1, true, 0, "000", true}, {1, true, 1, "100", true},  {1, true, 3, "111", true},
      {1, true, 4, "101", true}, {1, true, -1, "101", true}, {1, false, 3, "000", false},
      {3, true, 2, "110", true}, {21, true, 3, "111", true},
  };
  // The fixture's own boot serves only to count the buttons; the cases below each boot a rig of
  // their own.
  Boot();
  EXPECT_EQ(At("/Canvas/LevelPanel/Levels")->ChildCount(), 22);
  for (auto& c : cases) {
    test::MenuRig rig;
    rig.Boot([&](InstanceManager& s) {
      s.levelsList[static_cast<size_t>(c.level)] = {c.unlocked, c.stars};
      Object* stars = rig.At(LevelButton(c.level))->Child(2);
      // The outer two icons are lit beforehand so that an untouched row reads "101", which differs
      // from what any count from 0 to 3 gives.
      stars->Child(3)->SetActive(true);
      stars->Child(5)->SetActive(true);
    });
    SCOPED_TRACE(testing::Message() << "level " << c.level << " stars " << c.stars);
    Object* button = rig.At(LevelButton(c.level));
    std::string shown;
    // Stars() would read the fixture's engine, so the icons of this local rig are gathered by
    // hand.
    for (int k = 3; k < 6; ++k) shown += button->Child(2)->Child(k)->ActiveSelf() ? '1' : '0';
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(button->Child(3)->ActiveSelf(), !c.open);  // the lock
    EXPECT_EQ(button->GetComponent<Button>()->Interactable(), c.open);
    EXPECT_EQ(button->GetComponent<Image>()->GetColor(), c.open ? accent : grey);
  }
}

TEST_F(MenuScene, ALevelButtonOpensTheGarageForItsLevelAndLockedOnesDoNothing) {
  Boot([&](InstanceManager& s) {
    s.OpenMainMenu = false;
    // Index 1 is opened by hand because a first run leaves it locked; 2, 3 and 12 stay locked for
    // the loop below.
    s.levelsList[1].Unlocked = true;
  });
  ASSERT_TRUE(Shown(kLevels));
  for (int locked : {2, 3, 12}) {
    // The click tests the button and the direct call tests the handler, so each has to refuse a
    // locked level by itself.
    Click(LevelButton(locked));
    menu->OnLevelSelection(locked);  // not even when called past the button
  }
  EXPECT_EQ(store->CurrentLevel, 0);
  EXPECT_TRUE(Shown(kLevels));
  EXPECT_EQ(Played("Audio/Click"), 0);

  Click(LevelButton(1));
  EXPECT_EQ(store->CurrentLevel, 1);
  // Choosing a level sets CurrentLevel only. The levels field keeps its 0 here; the LevelSlect
  // test below finds it changed once a level is loaded.
  EXPECT_EQ(store->levels, 0);
  EXPECT_EQ(Played("Audio/Click"), 1);
  EXPECT_FALSE(Shown(kLevels));
  EXPECT_TRUE(Shown(kGarage));
  EXPECT_TRUE(Shown(kGarageMain));
  // 75 and 25 belong to car 0, the selected car after a plain boot.
  EXPECT_EQ(SliderValue(std::string(kGarageMain) + "/Stats/Acceleration"), 75);
  EXPECT_EQ(SliderValue(std::string(kGarageMain) + "/Stats/TopSpeed"), 25);
}

TEST_F(MenuScene, PlayStartsTheReloadThenReadsTheStoredProgressWhichTheNewMenuShows) {
  StoreProgress(4321);
  Boot();
  ASSERT_TRUE(Shown(kMain));
  // Taken now because RunUntilNewMenu() points `menu` at the new manager.
  std::uint64_t first = menu->Obj().Id();
  Cmd("Play");
  EXPECT_FALSE(Shown(kMain));
  EXPECT_TRUE(Shown(kLevels));
  EXPECT_TRUE(Shown(kLoading));
  EXPECT_FALSE(store->OpenMainMenu);
  // The panels and the store change within the call itself, before any frame runs, while the scene
  // is still the old one.
  EXPECT_EQ(store->Coins, 4321);
  EXPECT_TRUE(store->Carlist[1].unlocked);
  EXPECT_TRUE(store->levelsList[2].Unlocked);
  EXPECT_EQ(e->GetScenes().ActiveSceneName(), "Menu");

  // Waits for a manager with another object id, then runs one more frame so that its start step
  // has filled the panels checked below.
  ASSERT_TRUE(RunUntilNewMenu());
  EXPECT_NE(menu->Obj().Id(), first);
  EXPECT_TRUE(Shown(kLevels));
  EXPECT_FALSE(Shown(kMain));
  EXPECT_EQ(Text(kCoins), "4321");
  // The stored levels begin "True*3/True*1/True*0/False*0", so index 0 shows three stars, index 1
  // shows one, index 2 is open without stars and index 3 is locked.
  EXPECT_EQ(Stars(0), "111");
  EXPECT_EQ(Stars(1), "100");
  EXPECT_TRUE(At(LevelButton(2))->GetComponent<Button>()->Interactable());
  EXPECT_FALSE(At(LevelButton(3))->GetComponent<Button>()->Interactable());
  // The fifth field of a car record is its chosen paint: "True*1*1*1*2*0" puts paint 2 on car 0,
  // and the 1 in the second record puts paint 1 on car 1.
  EXPECT_EQ(BodyTexture(0), "CarTextures/car0/2");
  EXPECT_EQ(BodyTexture(1), "CarTextures/car1/1");
}

TEST_F(MenuScene, GoDrivesTheChosenCarOnTheChosenLevel) {
  StoreProgress(0);
  Boot();
  Cmd("Play");
  // `menu` is replaced here but `store` is not fetched again: the checks below rely on the store
  // outliving the menu scene.
  ASSERT_TRUE(RunUntilNewMenu());
  Click(LevelButton(2));
  ASSERT_TRUE(Shown(kGarageMain));

  // The last car is not owned: "Go" only clicks.
  Cmd("CarSelect-");
  // Stepping back from car 0 wraps round to car 2, whose stored record starts with "False"; one
  // more step back reaches car 1, which is owned.
  ASSERT_EQ(menu->SelectedCar(), 2);
  int clicks = Played("Audio/Click");
  Cmd("Go");
  EXPECT_EQ(Played("Audio/Click"), clicks + 1);
  EXPECT_FALSE(Shown(kLoading));
  // Still 0: a refused "Go" must not remember the car, or the level would open with one the player
  // does not own.
  EXPECT_EQ(store->LastCarSlected, 0);

  Cmd("CarSelect-");
  ASSERT_EQ(menu->SelectedCar(), 1);
  Cmd("Go");
  EXPECT_EQ(store->LastCarSlected, 1);
  EXPECT_TRUE(Shown(kLoading));
  EXPECT_EQ(Played("Audio/StartRace"), 1);

  GameManager* level = nullptr;
  // The load takes an unspecified number of frames, so the loop stops at the first GameManager and
  // gives up after 200. The extra frame afterwards lets the new scene run its start step.
  for (int i = 0; i < 200 && !level; ++i) {
    e.Frames(1);
    level = e->FindObjectOfType<GameManager>();
  }
  ASSERT_NE(level, nullptr);
  e.Frames(1);
  EXPECT_EQ(e->GetScenes().ActiveSceneName(), "Game");
  // Level index 2 is the object "Level3".
  EXPECT_NE(e->Find("Level3"), nullptr);
  EXPECT_EQ(e->Find("Level1"), nullptr);
  auto cars = e->FindObjectsOfType<DriveScript>();
  ASSERT_EQ(cars.size(), 1u);
  DriveScript* car = cars[0];
  EXPECT_EQ(car->Obj().Name(), "Car1");
  // 85 is also the torque of the display car with the same index.
  EXPECT_EQ(car->maxTorque, 85);
  // The paint chosen in the garage is on the car: the scenes share the material.
  EXPECT_EQ(car->Obj().GetComponent<MeshRenderer>()->GetMaterial()->mainTexture->name,
            "CarTextures/car1/1");

  level->CarControllButtions("ForWord");
  // Holds the pedal until the car reports a start, for at most 900 frames; if it never does, the
  // check below fails instead of the test hanging.
  for (int i = 0; i < 900 && !car->Started(); ++i) e.Frames(1);
  EXPECT_TRUE(car->Started());
  EXPECT_FALSE(car->IsDead());
}

TEST_F(MenuScene, LevelSlectLoadsOnlyLevelsTheGameSceneHas) {
  struct Case {
    int level;
    const char* scene;
  } cases[] = {{1, "Game"}, {21, "Game"}, {22, "Menu"}, {-1, "Menu"}};
  // Valid indexes run from 0 to 21, so 22 is the first one past the end and -1 the first one
  // before the start.
  for (auto& c : cases) {
    test::MenuRig rig;
    rig.Boot([](InstanceManager& s) { s.OpenMainMenu = false; });
    rig.menu->LevelSlect(c.level);
    // LevelSlect() does not bring up the loading panel, and one frame is enough for the scene to
    // change.
    EXPECT_FALSE(rig.Shown(kLoading)) << c.level;
    rig.e.Frames(1);
    EXPECT_EQ(rig.e->GetScenes().ActiveSceneName(), c.scene) << c.level;
    if (std::string(c.scene) == "Game") {
      // A load sets both fields to the zero-based index, while the object looked up next is
      // numbered from one.
      EXPECT_EQ(rig.store->levels, c.level);
      EXPECT_EQ(rig.store->CurrentLevel, c.level);
      EXPECT_NE(rig.e->Find("Level" + std::to_string(c.level + 1)), nullptr);
    } else {
      // A refused index must not reach the store, where it would remain as the current level.
      EXPECT_EQ(rig.store->CurrentLevel, 0) << c.level;
    }
  }
}

TEST_F(MenuScene, SettingsSwitchTheFlagsTheirIndicatorsAndTheMutes) {
  Boot();
  auto* audio = AudioManager::Instance(*e);
  const std::string s = kSettings;
  struct Case {
    const char* command;
    // A pointer to member lets one loop body check three different flags through store->*c.flag.
    bool InstanceManager::*flag;
    bool value;
    // These name the indicator objects under the settings panel, whose spelling can differ from
    // the command: "TiltON" goes with the object "TiltOn".
    const char* on;
    const char* off;
  } cases[] = {
      {"SoundOff", &InstanceManager::Sound, false, "SoundOn", "SoundOff"},
      {"MusicOff", &InstanceManager::Music, false, "MusicOn", "MusicOff"},
      {"TiltON", &InstanceManager::Tilt, true, "TiltOn", "TiltOff"},
      {"SoundOn", &InstanceManager::Sound, true, "SoundOn", "SoundOff"},
      {"MusicOn", &InstanceManager::Music, true, "MusicOn", "MusicOff"},
      {"TiltOff", &InstanceManager::Tilt, false, "TiltOn", "TiltOff"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    Cmd("CloseSettings");
    EXPECT_FALSE(Shown(s));
    Cmd(c.command);
    EXPECT_EQ(store->*c.flag, c.value);
    // Reopening shows the pair by the flag.
    Object* on = At(s + "/" + c.on);
    Object* off = At(s + "/" + c.off);
    // Both indicators are first set the wrong way round, so the checks pass only if "OpenSettings"
    // really sets them from the flag.
    on->SetActive(!c.value);
    off->SetActive(c.value);
    Cmd("OpenSettings");
    EXPECT_TRUE(Shown(s));
    EXPECT_EQ(on->ActiveSelf(), c.value);
    EXPECT_EQ(off->ActiveSelf(), !c.value);
    bool effectsMuted = std::string(c.command) == "SoundOff";
    bool musicMuted = std::string(c.command) == "MusicOff";
    // Sound covers the effects and the engine, music has a source of its own, and tilt must mute
    // neither.
    EXPECT_EQ(audio->EffectsA()->Mute(), effectsMuted);
    EXPECT_EQ(audio->EngineSource()->Mute(), effectsMuted);
    EXPECT_EQ(audio->MusicSource()->Mute(), musicMuted);
    // Each step ends switched back on, so the next one starts from sound and music on.
    if (effectsMuted) Cmd("SoundOn");
    if (musicMuted) Cmd("MusicOn");
  }
}

TEST_F(MenuScene, OnlyExactCommandStringsActAndEveryCallClicks) {
  Boot();
  int clicks = Played("Audio/Click");
  // Counted beforehand so that a routine started by a near match, such as a reload from "Play ",
  // would show up in the later comparison.
  size_t routines = e->RoutineCount();
  for (const char* near : {"play", " Play", "Play ", "", "GO", "Selectpaint", "RemoveAds\n"})
    Cmd(near);
  // None of the seven strings is a command, yet each plays the click, hence the 7.
  EXPECT_EQ(Played("Audio/Click"), clicks + 7);
  EXPECT_TRUE(Shown(kMain));
  EXPECT_FALSE(Shown(kLoading));
  EXPECT_TRUE(store->OpenMainMenu);
  EXPECT_FALSE(e.prefs->HasKey("RemoveAds"));
  EXPECT_EQ(e->RoutineCount(), routines);

  // "backToMenu" after the garage is closed: the main menu, the garage panel as it was.
  Cmd("Play");
  // No frame has run since "Play", so its reload is still pending and these checks see the first
  // menu.
  Cmd("CarSelectionPanelClose");
  EXPECT_FALSE(At(kGarage)->ActiveSelf());
  Cmd("backToMenu");
  EXPECT_TRUE(Shown(kMain));
  EXPECT_FALSE(Shown(kLevels));
  // "Play" had cleared this flag; unless it is set again, the next menu would not open on its main
  // panel.
  EXPECT_TRUE(store->OpenMainMenu);
  EXPECT_FALSE(At(kGarage)->ActiveSelf());
}

TEST_F(MenuScene, LinksOpenTheStorePageAndThePrivacyPolicy) {
  Boot();
  Cmd("RateUs");
  Cmd("PrivicyPolicy");
  // Comparing the whole list also checks the order and that nothing else was opened.
  EXPECT_EQ(Links().opened,
            (std::vector<std::string>{
                "https://play.google.com/store/apps/details?id=com.quillomark.zarvolt",
                "https://quillomark.com/privacy-policy/"}));
}

TEST_F(MenuScene, RemoveAdsReachesStorageAtOnce) {
  Boot();
  // The first-run seed has already flushed once, so the test counts from here and not from zero.
  int flushes = e.prefs->FlushCount();
  Cmd("RemoveAds");
  EXPECT_EQ(e.prefs->GetInt("RemoveAds"), 1);
  // GetInt() also sees values not yet flushed; FlushedInt() sees only what has reached storage.
  EXPECT_EQ(e.prefs->FlushedInt("RemoveAds"), 1);  // what a crash now would leave on disk
  EXPECT_EQ(e.prefs->FlushCount(), flushes + 1);
}

TEST_F(MenuScene, EveryMenuCommandHasAButtonAndEveryButtonIsBound) {
  Boot();
  std::set<std::string> bound;
  e->ForEachObject([&](Object& o) {
    Button* b = o.GetComponent<Button>();
    // Level buttons are left out because they do not go through MainMenu; they are checked at the
    // end.
    if (!b || o.Path().rfind("/Canvas/LevelPanel/Levels/", 0) == 0) return;
    EXPECT_FALSE(b->onClick.empty()) << o.Path();
    for (auto& binding : b->onClick)
      if (binding.op == "MainMenu") bound.insert(binding.arg.s);
  });
  // The two commands that only click need no button of their own.
  for (const char* command : {"Play",
                              "backToMenu",
                              "OpenSettings",
                              "CloseSettings",
                              "SoundOn",
                              "SoundOff",
                              "MusicOn",
                              "MusicOff",
                              "TiltON",
                              "TiltOff",
                              "RateUs",
                              "PrivicyPolicy",
                              "RemoveAds",
                              "CarSelectionPanelClose",
                              "Go",
                              "CarSelect+",
                              "CarSelect-",
                              "CarPurchace",
                              "PaintSelectionOpen",
                              "PaintSelectionClose",
                              "Selectpaint+",
                              "Selectpaint-",
                              "BuyPaint",
                              "TireSelectionOpen",
                              "TireSelectionClose",
                              "Wheels+",
                              "Wheels-",
                              "BuyWheel",
                              "SpeedSelectionOpen",
                              "SpeedSelectionClose",
                              "CarSpeedUpgrade+",
                              "CarSpeedUpgrade-",
                              "BuySpeedUpgrade"})
    EXPECT_EQ(bound.count(command), 1u) << command;
  // The level buttons are bound by the menu itself, one listener each.
  Object* levels = At("/Canvas/LevelPanel/Levels");
  // Exactly one, so a listener added twice fails as well as a missing one.
  for (Object* b : levels->Children())
    EXPECT_EQ(b->GetComponent<Button>()->onClick.size(), 1u) << b->Name();
}

// Each display car rests where the carousel shows it, so a step moves nothing, and its tyres
// touch the floor.
TEST_F(MenuScene, DisplayCarsStandOnTheFloorWhereTheCarouselShowsThem) {
  constexpr float kTyreRadius = 0.4f;  // of the wheel model, before the car's scale
  BootIntoGarage();
  Object* floor = At("/Floor");
  // Centre height plus half the mesh height in world scale: a mesh 1 high, scaled by 0.2 and
  // centred at -0.1, would have its top at 0.
  float floorTop = floor->Position().y +
                   floor->GetComponent<MeshRenderer>()->size.y * 0.5f * floor->LossyScale().y;
  const int cars = 3;
  // Recorded before the first step, since the carousel may place a car when it shows it.
  std::vector<Vec3> resting;
  for (int i = 0; i < cars; ++i) {
    Object* car = At("/DisplayCars/Car" + std::to_string(i));
    resting.push_back(car->Position());
    int wheels = 0;
    for (Object* w : car->Children()) {
      if (w->Name().rfind("Wheel", 0) != 0) continue;
      ++wheels;
      // The lowest point of a tyre is its centre minus the scaled radius.
      EXPECT_NEAR(w->Position().y - kTyreRadius * w->LossyScale().y, floorTop, 1e-3f)
          << "car " << i << " " << w->Name();
    }
    // Without this count, renamed or missing wheels would be skipped above and the test would pass
    // without checking them.
    EXPECT_EQ(wheels, 4) << "car " << i;
  }
  for (int step = 1; step <= cars; ++step) {
    Cmd("CarSelect+");
    // Steps 1, 2 and 3 show cars 1, 2 and 0, so the last one also covers the wrap back to the
    // first car.
    int shown = step % cars;
    Vec3 now = At("/DisplayCars/Car" + std::to_string(shown))->Position();
    EXPECT_NEAR(now.x, resting[shown].x, 1e-4f) << "car " << shown;
    EXPECT_NEAR(now.y, resting[shown].y, 1e-4f) << "car " << shown;
    EXPECT_NEAR(now.z, resting[shown].z, 1e-4f) << "car " << shown;
  }
}

TEST_F(MenuScene, DisplayCarsMatchTheGameScenesCarsAndLevels) {
  Boot();
  EXPECT_EQ(menu->PlayableLevels(), 22);
  struct Car {
    float torque, speed;
  } game[] = {{75, 25}, {85, 28}, {95, 31}};
  for (int i = 0; i < 3; ++i) {
    Object* car = At("/DisplayCars/Car" + std::to_string(i));
    auto* drive = car->GetComponent<DriveScript>();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->maxTorque, game[i].torque);
    EXPECT_EQ(drive->maxSpeed, game[i].speed);
    // Display cars carry a DriveScript for its figures but no body for physics to move.
    EXPECT_EQ(car->GetComponent<RigidBody>(), nullptr);
    // This compares the material object itself, not its contents: sharing it is what carries paint
    // chosen in the garage over to the level.
    EXPECT_EQ(car->GetComponent<MeshRenderer>()->GetMaterial(),
              e->GetResources().LoadMaterial("Materials/Car" + std::to_string(i)));
    for (Object* child : car->Children()) {
      if (child->Name().rfind("Wheel", 0) != 0) continue;
      EXPECT_EQ(child->GetComponent<MeshRenderer>()->GetMaterial(),
                e->GetResources().LoadMaterial("Materials/Wheel" + std::to_string(i)));
    }
  }
  // Replaces the menu scene, so nothing fetched from it, `menu` included, is used from here on.
  ASSERT_TRUE(e->LoadSceneNow("Game"));
  for (int i = 0; i < 22; ++i) EXPECT_NE(At("/Levels/Level" + std::to_string(i + 1)), nullptr);
  // FindByPath() is called directly because At() reports a missing object as a failure, and here
  // it has to be missing.
  EXPECT_EQ(FindByPath(*e, "/Levels/Level23"), nullptr);
}

}  // namespace
}  // namespace zv
