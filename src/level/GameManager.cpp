/*
 * Runs one level from set-up to result. OnCreate switches on the car and level that the store
 * names, while OnStart fills the panels, sets the progress slider's range and counts the coins. As
 * long as StartStopTimer is set, OnFrame adds up the run's time. GameMenu takes a command by name,
 * and on a win turns the coin count and the time into a reward, stars, ticks and an unlocked next
 * level. PauseGame and ResumeGame stop and restart game time and share the pauses counter.
 * Settings and progress live in InstanceManager, which may be null and is checked wherever it is
 * fetched.
 */
#include "level/GameManager.h"

#include <cmath>
#include <limits>
#include <string>

#include "ads/Initialize.h"
#include "level/DriveScript.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv {

namespace {
// Seconds allowed per level, indexed by the zero-based CurrentLevel: index 0 has 35 and index 21,
// the last, has 64. Goal returns 0 for a level beyond the table, so the table has to grow with the
// levels.
const float kTimeGoals[22] = {35, 25, 15, 20, 33, 37, 39, 40, 38, 37, 35,
                              50, 36, 32, 36, 60, 45, 33, 38, 60, 63, 64};

// Switches the Image component rather than the object, so the object itself stays active. A null
// object or one without an Image is skipped.
void SetImage(Object* o, bool enabled) {
  if (!o) return;
  if (auto* img = o->GetComponent<Image>()) img->SetEnabled(enabled);
}

void SetText(Label* l, const std::string& text) {
  if (l) l->SetText(text);
}
}  // namespace

std::string FormatTime(float value) {
  long long cents = std::llround(static_cast<double>(value) * 100.0);
  bool negative = cents < 0;
  if (negative) cents = -cents;
  long long whole = cents / 100;
  long long frac = cents % 100;
  std::string out = negative ? "-" : "";
  if (whole > 0) out += std::to_string(whole);
  out += '.';
  if (frac < 10) out += '0';
  out += std::to_string(frac);
  return out;
}

void GameManager::Describe(TypeBuilder<GameManager>& t) {
  t.Field("Levels", &GameManager::Levels)
      .Field("Cars", &GameManager::Cars)
      .Field("DistanceBetweenStartFinish", &GameManager::DistanceBetweenStartFinish)
      .Field("DeadPanel", &GameManager::DeadPanel)
      .Field("WinPanel", &GameManager::WinPanel)
      .Field("Stars", &GameManager::Stars)
      .Field("MainPanel", &GameManager::MainPanel)
      .Field("pauseText", &GameManager::pauseText)
      .Field("PausePanel", &GameManager::PausePanel)
      .Field("ResumeAnimation", &GameManager::ResumeAnimation)
      .Field("ShowLevelNo", &GameManager::ShowLevelNo)
      .Field("CollectedCoinsForMainPanel", &GameManager::CollectedCoinsForMainPanel)
      .Field("timerTargetForMainPanel", &GameManager::timerTargetForMainPanel)
      .Field("LoadingPanel", &GameManager::LoadingPanel)
      .Field("ShowCollectedCoins", &GameManager::ShowCollectedCoins)
      .Field("ShowWinCoins", &GameManager::ShowWinCoins)
      .Field("CollectCoinTick", &GameManager::CollectCoinTick)
      .Field("CollectCoinCross", &GameManager::CollectCoinCross)
      .Field("TimeTick", &GameManager::TimeTick)
      .Field("TimeCross", &GameManager::TimeCross)
      .Field("ShowWinTimer", &GameManager::ShowWinTimer)
      .Field("ShowTimer", &GameManager::ShowTimer)
      .Field("StartStopTimer", &GameManager::StartStopTimer)
      .Field("SoundOn", &GameManager::SoundOn)
      .Field("SoundOff", &GameManager::SoundOff)
      .Field("MusicOn", &GameManager::MusicOn)
      .Field("MusicOff", &GameManager::MusicOff)
      .Field("TiltOn", &GameManager::TiltOn)
      .Field("TiltOff", &GameManager::TiltOff)
      .Op("GameMenu", &GameManager::GameMenu)
      .Op("PauseGame", &GameManager::PauseGame)
      .Op("CarControllButtions", &GameManager::CarControllButtions);
}

GameManager::GameManager() : CurrentStageTimerGoal(std::begin(kTimeGoals), std::end(kTimeGoals)) {}

void GameManager::Show(Object* o, bool shown) {
  if (o) o->SetActive(shown);
}

void GameManager::Play(const char* sound) {
  if (AudioManager* a = AudioManager::Instance(Eng())) a->PlayClip(sound);
}

// Without a store this is level 0's goal. A level outside the table gets 0, which TimerAchived
// then counts as missed for a run longer than 0 seconds.
float GameManager::Goal() const {
  InstanceManager* s = InstanceManager::Instance(Eng());
  int level = s ? s->CurrentLevel : 0;
  return level >= 0 && level < static_cast<int>(CurrentStageTimerGoal.size())
             ? CurrentStageTimerGoal[static_cast<size_t>(level)]
             : 0.0f;
}

std::string GameManager::CoinText() const {
  return std::to_string(CoinNoCollected) + "/<color=green>" + std::to_string(GetTotalNoCions) +
         "</color>";
}

Loading* GameManager::PanelLoading() const {
  return LoadingPanel ? LoadingPanel->GetComponent<Loading>() : nullptr;
}

void GameManager::OnCreate() {
  InstanceManager* s = InstanceManager::Instance(Eng());
  if (!s) return;
  // The index comes from the store and the list from the scene, so the two may disagree; an index
  // out of range or an empty slot activates nothing.
  auto activate = [](std::vector<Object*>& list, int index) {
    if (index >= 0 && index < static_cast<int>(list.size()) && list[static_cast<size_t>(index)])
      list[static_cast<size_t>(index)]->SetActive(true);
  };
  activate(Cars, s->LastCarSlected);
  activate(Levels, s->CurrentLevel);
}

void GameManager::SetPair(Object* on, Object* off, bool flag) {
  Show(on, flag);
  Show(off, !flag);
}

// The first two children of MainPanel are the on-screen steering, shown only while tilt is off.
// Their order in the panel therefore matters.
void GameManager::SetSteering(bool shown) {
  if (!MainPanel) return;
  Show(MainPanel->Child(0), shown);
  Show(MainPanel->Child(1), shown);
}

void GameManager::FindAudios() { Audios = FindObjectsWithTag("Audio"); }

void GameManager::OnStart() {
  InstanceManager* s = InstanceManager::Instance(Eng());
  Play("CarStat");
  Play("PausebackGroundMusic");
  // Children 3 to 5 are the earned stars. They start hidden so that StartAchived only has to show
  // as many as the rating.
  if (Stars)
    for (int i = 3; i <= 5; ++i) Show(Stars->Child(i), false);
  bool sound = s ? s->Sound : true, music = s ? s->Music : true, tilt = s ? s->Tilt : false;
  SetPair(SoundOn, SoundOff, sound);
  SetPair(MusicOn, MusicOff, music);
  SetPair(TiltOn, TiltOff, tilt);
  // The slider's range is in world z, from the start line to the finish line, which lets OnFrame
  // pass the car's z straight in without scaling.
  if (DistanceBetweenStartFinish) {
    if (Object* finishLine = Find("Finish"))
      DistanceBetweenStartFinish->SetMaxValue(finishLine->Position().z);
    if (Object* startLine = Find("Start"))
      DistanceBetweenStartFinish->SetMinValue(startLine->Position().z);
  }
  // The total is taken once, here, so coins that vanish when collected do not lower it. CoinText
  // and the star rating both depend on it, which is why it comes before the labels below.
  GetTotalCoins = FindObjectsWithTag("Coin");
  GetTotalNoCions = static_cast<int>(GetTotalCoins.size());
  SetSteering(!tilt);
  SetText(CollectedCoinsForMainPanel, CoinText());
  std::string goal = FormatTime(Goal());
  SetText(timerTargetForMainPanel, goal);
  int level = s ? s->CurrentLevel : 0;
  // Entry 1 is labelled at the start and entry 0 on a win. Levels count from 0 in the store and
  // from 1 on screen, so index 4 reads as Level 5.
  if (ShowLevelNo.size() > 1)
    SetText(ShowLevelNo[1], "Level <color=green>" + std::to_string(level + 1) + "</color>");
  SetText(pauseText, "-  reach finish line \n-  finish under<color=green> " + goal +
                         " </color> Seconds \n- collect all <color=green>" +
                         std::to_string(GetTotalNoCions) + "</color> coins");
  FindAudios();
  for (Object* a : Audios)
    if (auto* src = a->GetComponent<zv::AudioSource>()) src->SetMute(!sound);
}

void GameManager::OnFrame() {
  if (DistanceBetweenStartFinish)
    if (Object* car = FindWithTag("car")) DistanceBetweenStartFinish->SetValue(car->Position().z);
  if (StartStopTimer) {
    timer += GetTime().DeltaTime();
    // The whole counted time: a run past a minute shows and is judged as it was.
    seconds = timer;
    SetText(ShowTimer, FormatTime(seconds));
  }
}

void GameManager::CoinCollected() {
  CoinNoCollected += 1;
  SetText(CollectedCoinsForMainPanel, CoinText());
}

// Turns the share of coins collected into one to three stars and raises the level's record if this
// run beat it.
void GameManager::StartAchived() {
  float collected = std::stof(std::to_string(CoinNoCollected));
  float total = std::stof(std::to_string(GetTotalNoCions));
  // With no coins in the level this is 0/0, which is NaN. NaN fails every >= test and would fall
  // through to one star, hence the isnan check ahead of the thresholds. As an example of the
  // middle band, 2 coins of 3 give 66.67 and two stars, while 1 of 3 gives 33.33 and one.
  float p = (collected / total) * 100.0f;
  // A finish earns at least one star; all the coins (or a level without any) earn three.
  int rating = std::isnan(p) || p >= 99.0f ? 3 : (p >= 66.0f ? 2 : 1);
  if (Stars)
    for (int i = 0; i < rating; ++i) Show(Stars->Child(3 + i), true);
  SetImage(CollectCoinCross, rating != 3);
  SetImage(CollectCoinTick, rating == 3);
  InstanceManager* s = InstanceManager::Instance(Eng());
  if (s && s->CurrentLevel >= 0 && s->CurrentLevel < static_cast<int>(s->levelsList.size())) {
    auto& record = s->levelsList[static_cast<size_t>(s->CurrentLevel)];
    // A worse replay leaves the earlier, better rating in place.
    if (rating > record.Stars) record.Stars = rating;
  }
}

void GameManager::TimerAchived() {
  float goal = Goal();
  // Compares the unrounded time, and a run equal to the goal counts as met. Against a goal of 35,
  // a run of 35.004 shows as 35.00 yet gets the cross.
  bool met = seconds <= goal;
  SetImage(TimeCross, !met);
  SetImage(TimeTick, met);
  SetText(ShowWinTimer,
          FormatTime(seconds) + "S / <color=green>" + FormatTime(goal) + " S</color>");
}

// Commands are matched by exact spelling, including case (TiltON but TiltOff). A name that matches
// no branch only plays the click.
void GameManager::GameMenu(const std::string& Name) {
  Play("Click");
  InstanceManager* s = InstanceManager::Instance(Eng());
  AudioManager* audio = AudioManager::Instance(Eng());
  if (Name == "win") {
    // Each coin pays 5 on top of a flat 100, so 7 coins give 135.
    int reward = CoinNoCollected * 5 + 100;
    Show(MainPanel, false);
    Show(WinPanel, true);
    Play("backGroundMusic");
    int level = s ? s->CurrentLevel : 0;
    if (!ShowLevelNo.empty())
      SetText(ShowLevelNo[0], "Level <color=green>" + std::to_string(level + 1) + "</color>");
    SetText(ShowCollectedCoins, CoinText());
    SetText(ShowWinCoins, std::to_string(reward));
    if (s) {
      // The balance stops at the largest int rather than wrapping negative.
      s->Coins = s->Coins > std::numeric_limits<int>::max() - reward
                     ? std::numeric_limits<int>::max()
                     : s->Coins + reward;
      // Winning index 4 unlocks index 5; the last level has no successor, and the size check then
      // skips the write.
      size_t next = static_cast<size_t>(level) + 1;
      if (level >= 0 && next < s->levelsList.size()) s->levelsList[next].Unlocked = true;
    }
    // Must come before Save, since StartAchived may raise the star record that Save is to store.
    StartAchived();
    TimerAchived();
    if (s) s->Save();
    // Show the interstitial loaded at an earlier win if there is one, else load one for the next.
    if (Initialize* ads = Initialize::Instance(Eng())) ads->ShowInterstitialAtWin();
  } else if (Name == "dead") {
    Show(DeadPanel, true);
    Show(MainPanel, false);
    Play("dead");
    Play("Carstop");
  } else if (Name == "Next") {
    // After the last level there is nothing to advance to, so this goes to the menu instead. The
    // return keeps the code below from changing CurrentLevel and starting a second load.
    if (s && s->CurrentLevel == static_cast<int>(Levels.size()) - 1) {
      GameMenu("BacktoMenu");
      return;
    }
    if (s) s->CurrentLevel = s->levels;
    Show(LoadingPanel, true);
    if (Loading* l = PanelLoading()) l->callLoad("Game");
  } else if (Name == "Restart") {
    // A pause leaves the time scale at 0, so it is put back to 1 before leaving the level, here
    // and in the two menu branches.
    GetTime().SetTimeScale(1);
    Show(LoadingPanel, true);
    if (Loading* l = PanelLoading()) l->StartRoutine(l->loading("Game"));
  } else if (Name == "BacktoMenu") {
    // This flag is what tells the two ways to the Menu scene apart: false here, true for
    // OpenGarrage.
    if (s) s->CarSelection = false;
    GetTime().SetTimeScale(1);
    Show(LoadingPanel, true);
    if (Loading* l = PanelLoading()) l->StartRoutine(l->loading("Menu"));
    Play("backGroundMusic");
  } else if (Name == "OpenGarrage") {
    GetTime().SetTimeScale(1);
    Show(LoadingPanel, true);
    if (Loading* l = PanelLoading()) l->StartRoutine(l->loading("Menu"));
    if (s) s->CarSelection = true;
  } else if (Name == "Resume") {
    if (ResumeAnimation) ResumeAnimation->SetTrigger("Resume");
    // The sounds restart at once, but the panel and the frozen game wait one real second for
    // ResumeGame to finish.
    StartRoutine(ResumeGame(1.0f));
    Play("CarStat");
    Play("PausebackGroundMusic");
    FindAudios();
    for (Object* a : Audios)
      if (auto* src = a->GetComponent<zv::AudioSource>()) src->Play();
  } else if (Name == "Boom") {
    if (DriveScript* car = FindObjectOfType<DriveScript>()) car->BoomBut();
  } else if (Name == "SoundOn" || Name == "SoundOff") {
    bool on = Name == "SoundOn";
    if (s) s->Sound = on;
    SetPair(SoundOn, SoundOff, on);
    if (audio) audio->MuteUnMute(on ? 2 : 1);
    // The list is gathered again so that it matches the objects in the scene now, not those
    // present at the start.
    FindAudios();
    for (Object* a : Audios)
      if (auto* src = a->GetComponent<zv::AudioSource>()) src->SetMute(!on);
  } else if (Name == "MusicOn" || Name == "MusicOff") {
    bool on = Name == "MusicOn";
    if (s) s->Music = on;
    SetPair(MusicOn, MusicOff, on);
    if (audio) audio->MuteUnMute(on ? 4 : 3);
  } else if (Name == "TiltON" || Name == "TiltOff") {
    bool on = Name == "TiltON";
    if (s) s->Tilt = on;
    SetPair(TiltOn, TiltOff, on);
    SetSteering(!on);
  }
}

void GameManager::PauseGame() {
  // A resume tapped before this pause must not end it.
  ++pauses;
  Play("Carstop");
  Play("backGroundMusic");
  Show(PausePanel, true);
  Show(MainPanel, false);
  FindAudios();
  for (Object* a : Audios)
    if (auto* src = a->GetComponent<zv::AudioSource>()) src->Pause();
  GetTime().SetTimeScale(0);
}

// Ends a pause after a delay, unless another pause came in between. If a resume starts with pauses
// at 1 and the player pauses again during the wait, the count is 2 and this routine stops, leaving
// the new pause in force.
Routine GameManager::ResumeGame(float waitTime) {
  int pausesAtStart = pauses;
  // Counts real seconds because game time stands still during a pause, and a wait in game time
  // would not end.
  co_await WaitRealSeconds(waitTime);
  if (pauses != pausesAtStart) co_return;
  Show(PausePanel, false);
  Show(MainPanel, true);
  GetTime().SetTimeScale(1);
}

void GameManager::CarControllButtions(const std::string& Name) {
  // One row ties a command name to the car method it calls and the value it passes.
  struct Row {
    const char* command;
    void (DriveScript::*op)(int);
    int action;
  };
  // The rows come in pairs, 1 to begin an input and 0 to end it. The spellings are what callers
  // must send, and they are not regular: the back flip ends with backIdel.
  static const Row kRows[] = {{"ForWord", &DriveScript::ForwordButtion, 1},
                              {"ForWordIdel", &DriveScript::ForwordButtion, 0},
                              {"backWord", &DriveScript::backButtion, 1},
                              {"backWordidel", &DriveScript::backButtion, 0},
                              {"frontFlip", &DriveScript::FrontFlipButtion, 1},
                              {"frontFlipIdel", &DriveScript::FrontFlipButtion, 0},
                              {"backFlip", &DriveScript::backFlipButtion, 1},
                              {"backIdel", &DriveScript::backFlipButtion, 0}};
  for (auto& r : kRows)
    if (Name == r.command) {
      // The car is looked up at each command, so none is held here that could go stale; with no
      // car the command is dropped.
      if (DriveScript* car = FindObjectOfType<DriveScript>()) (car->*r.op)(r.action);
      return;
    }
}

}  // namespace zv
