#pragma once
// The player's car: drive torque from the buttons, the top-speed cap, flips and tilt, the plane
// lock, the stuck button, the engine pitch and the skid mark; and what it does when it touches
// the start line, the finish line, a coin or anything else.
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/Colliders.h"
#include "platform/ui/Widgets.h"

namespace zv {

class DriveScript : public Component {
 public:
  static void Describe(TypeBuilder<DriveScript>& t);

  void OnStart() override;
  void OnPhysicsStep() override;
  void OnFrame() override;
  void OnTriggerEnter(Collider& other) override;
  void OnCollisionEnter(const Collision& collision) override;

  void ForwordButtion(int Action);
  void backButtion(int Action);
  void FrontFlipButtion(int Action);
  void backFlipButtion(int Action);
  void BoomBut();

  float maxTorque = 300;
  bool ISReverce = false;
  float maxSpeed = 30;
  int Coins = 0;

  // Read by tests and tools.
  bool IsDead() const { return Dead; }
  bool Started() const { return start; }
  bool Finished() const { return finish; }
  bool Forward() const { return Forword; }
  bool Reverse() const { return BackWord; }
  bool FrontFlipHeld() const { return FrontFlip; }
  bool BackFlipHeld() const { return BackFlip; }
  const std::vector<WheelCollider*>& Wheels() const { return wheels; }
  RigidBody* Body() const { return Rb; }

 private:
  static void SetInput(bool& input, int action);
  void DeathSteps();

  bool Dead = false;
  bool FrontFlip = false;
  bool BackFlip = false;
  bool Forword = false;
  bool BackWord = false;
  // Kept with the car's fields; the tilt setting is read from the store.
  [[maybe_unused]] bool TiltControll = false;
  RigidBody* Rb = nullptr;
  std::vector<WheelCollider*> wheels;
  Object* SparkEffect = nullptr;
  Object* EplocivePartivle = nullptr;
  Object* SkidMark = nullptr;
  Label* SpeedText = nullptr;
  Label* ShowCoins = nullptr;
  Object* Boom = nullptr;
  bool start = false;
  bool finish = false;
};

}  // namespace zv
