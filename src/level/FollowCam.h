#pragma once
// The side-on chase camera: a rig level with the car and at its place along the course, drifting
// out sideways while the car is fast and back in when it is slow, with a zoom pivot that eases
// in after the start line and out again at the finish.
//
// Rig layout: this object, its child 0 the zoom pivot, the pivot's child 0 the camera.
#include <string>

#include "platform/engine/Engine.h"
#include "platform/physics/Colliders.h"

namespace zv {

class FollowCam : public Component {
 public:
  static void Describe(TypeBuilder<FollowCam>& t);

  void OnStart() override;
  void OnFrame() override;

  // Sets the zoom state: "Start" eases in, "Finish" eases back out, anything else holds.
  void CamAni(const std::string& Name);

  // All set by code.
  Object* Target = nullptr;  // the car
  Object* Cam = nullptr;
  Object* Zpos = nullptr;  // the zoom pivot
  std::string Condition;
  float yPos = 0;
  float xPos = 0;
  RigidBody* GetSpeed = nullptr;

 private:
  WeakRef<Object> target_;
};

}  // namespace zv
