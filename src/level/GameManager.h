#pragma once
// The level manager of the game scene: sets up the chosen car and level, runs the heads-up
// display, progress slider and timer, counts coins, and carries out the level's commands.
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Widgets.h"
#include "services/Loading.h"

namespace zv {

// "#.00": two decimals, rounded half away from zero, no leading zero below one (.50).
std::string FormatTime(float seconds);

class GameManager : public Component {
 public:
  static void Describe(TypeBuilder<GameManager>& t);

  GameManager();

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  void CoinCollected();
  void GameMenu(const std::string& Name);
  void PauseGame();
  void CarControllButtions(const std::string& Name);

  bool StartStopTimer = false;

  // Read by tests and tools.
  float Timer() const { return timer; }
  float Seconds() const { return seconds; }
  int CoinsCollected() const { return CoinNoCollected; }
  int TotalCoins() const { return GetTotalNoCions; }
  const std::vector<float>& TimeGoals() const { return CurrentStageTimerGoal; }

 private:
  void StartAchived();
  void TimerAchived();
  Routine ResumeGame(float waitTime);
  void FindAudios();
  void SetPair(Object* on, Object* off, bool flag);
  void SetSteering(bool shown);
  void Show(Object* o, bool shown);
  void Play(const char* sound);
  float Goal() const;
  std::string CoinText() const;
  Loading* PanelLoading() const;

  std::vector<Object*> Audios;
  std::vector<Object*> Levels;
  std::vector<Object*> Cars;
  Slider* DistanceBetweenStartFinish = nullptr;
  Object* DeadPanel = nullptr;
  Object* WinPanel = nullptr;
  Object* Stars = nullptr;
  Object* MainPanel = nullptr;
  Label* pauseText = nullptr;
  Object* PausePanel = nullptr;
  Animator* ResumeAnimation = nullptr;
  std::vector<Label*> ShowLevelNo;
  Label* CollectedCoinsForMainPanel = nullptr;
  Label* timerTargetForMainPanel = nullptr;
  Object* LoadingPanel = nullptr;
  int GetTotalNoCions = 0;
  int CoinNoCollected = 0;
  std::vector<Object*> GetTotalCoins;
  Label* ShowCollectedCoins = nullptr;
  Label* ShowWinCoins = nullptr;
  Object* CollectCoinTick = nullptr;
  Object* CollectCoinCross = nullptr;
  Object* TimeTick = nullptr;
  Object* TimeCross = nullptr;
  Label* ShowWinTimer = nullptr;
  Label* ShowTimer = nullptr;
  std::vector<float> CurrentStageTimerGoal;
  float timer = 0;
  float seconds = 0;
  int pauses = 0;  // pauses so far; a resume whose wait saw one more gives up
  Object* SoundOn = nullptr;
  Object* SoundOff = nullptr;
  Object* MusicOn = nullptr;
  Object* MusicOff = nullptr;
  Object* TiltOn = nullptr;
  Object* TiltOff = nullptr;
};

}  // namespace zv
