#pragma once
// The garage camera rig: a turntable that turns slowly by itself or with a one-finger swipe, a
// pivot (its child 0) that swings to a fixed orientation for each garage view, and the camera
// (the pivot's child 0) that moves in for the wheel view.
#include <string>

#include "platform/engine/Engine.h"

namespace zv {

class RotateAround : public Component {
 public:
  static void Describe(TypeBuilder<RotateAround>& t);

  void OnStart() override;
  void OnFrame() override;
  void OnPhysicsStep() override;

  // "paintSelect", "ClosepaintSelect", "TireSelect", "CloseTireSelect", "SpeedSelect"; any
  // other text is the idle view.
  void CamAni(const std::string& Name);

  // Read by tests and tools.
  const std::string& View() const { return Condition; }
  bool IdleAllowed() const { return chk; }

 private:
  void Turn(float degrees);

  bool chk = false;
  std::string Condition;
  Object* SetCameraPos = nullptr;
  Object* childRotation = nullptr;
  Object* LevelPAnel = nullptr;
};

}  // namespace zv
