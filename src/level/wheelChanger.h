#pragma once
// The car's visible wheels: one model under each wheel collider (mirrored on the left-hand side),
// kept on the pose the physics gives its wheel, and loose physical copies thrown off at death.
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/Colliders.h"

namespace zv {

class wheelChanger : public Component {
 public:
  static void Describe(TypeBuilder<wheelChanger>& t);

  wheelChanger() = default;
  // A copy takes the scene's values; it finds its own wheels at start.
  wheelChanger(const wheelChanger& o)
      : Component(o), WheelMeterial(o.WheelMeterial), wheelShape(o.wheelShape) {}

  void OnStart() override;
  void OnFrame() override;

  // Spawns one loose, falling wheel where each wheel collider is.
  void ExplodeWheel();

  std::shared_ptr<Material> WheelMeterial;
  Object* wheelShape = nullptr;  // the wheel model to clone

  // The colliders found at start that are still alive, in hierarchy order.
  std::vector<WheelCollider*> Wheels() const;

 private:
  // Weak: a wheel object destroyed under the car must not leave a dangling pointer here.
  std::vector<WeakRef<WheelCollider>> wheels;
};

}  // namespace zv
