#include "level/EasySuspension.h"

#include <cmath>

#include "platform/physics/Colliders.h"

namespace zv {

void EasySuspension::Describe(TypeBuilder<EasySuspension>& t) {
  t.Field("naturalFrequency", &EasySuspension::naturalFrequency)
      .Field("dampingRatio", &EasySuspension::dampingRatio)
      .Field("forceShift", &EasySuspension::forceShift)
      .Field("setSuspensionDistance", &EasySuspension::setSuspensionDistance);
}

void EasySuspension::OnStart() {
  // Without a body of its own there is no centre of mass to place the force against.
  auto* body = Obj().GetComponent<RigidBody>();
  if (!body) return;
  float gravity = GetPhysics().Gravity().Length();

  for (WheelCollider* wheel : Obj().GetComponentsInChildren<WheelCollider>()) {
    JointSpring spring = wheel->SuspensionSpring();
    float sprungMass = wheel->SprungMass();
    float root = std::sqrt(sprungMass) * naturalFrequency;
    spring.spring = root * root;
    spring.damper = 2 * dampingRatio * std::sqrt(spring.spring * sprungMass);
    wheel->SetSuspensionSpring(spring);

    // Pushing at the centre of mass's height, a little lower, keeps the car from rolling over
    // its wheels in hard turns.
    Vec3 wheelInCar = Obj().InverseTransformPoint(wheel->Obj().Position());
    float distance = body->CenterOfMass().y - wheelInCar.y + wheel->Radius();
    wheel->SetForceAppPointDistance(distance - forceShift);

    // Travel chosen so the car rests at the spring's target position under its own weight.
    if (spring.targetPosition > 0 && setSuspensionDistance)
      wheel->SetSuspensionDistance(sprungMass * gravity / (spring.targetPosition * spring.spring));
  }
}

}  // namespace zv
