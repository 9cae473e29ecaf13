#pragma once
#include <cstdint>

namespace zv {

// The engine clock. Game time runs at the time scale; real time does not.
class Time {
 public:
  static constexpr float kFixedStep = 0.02f;

  // Frame time in game seconds; during a physics step it reads as the step length.
  float DeltaTime() const { return inPhysicsStep_ ? kFixedStep : deltaTime_; }
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  float FixedDeltaTime() const { return kFixedStep; }
  double GameTime() const { return gameTime_; }
  double RealTime() const { return realTime_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  std::int64_t FrameCount() const { return frameCount_; }
  bool InPhysicsStep() const { return inPhysicsStep_; }

 private:
  friend class Engine;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  double gameTime_ = 0;
  double realTime_ = 0;
  float timeScale_ = 1;
  std::int64_t frameCount_ = 0;
  bool inPhysicsStep_ = false;
};

}  // namespace zv
