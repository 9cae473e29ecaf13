#pragma once
// A coin of the course: whatever touches it, its model vanishes, its pickup effect shows and
// the coin is removed a second of game time later. Counting it is the car's business.
//
// Layout: a box trigger on this object, child 0 the model, child 1 the pickup effect.
#include "platform/engine/Engine.h"

namespace zv {

class Coin : public Component {
 public:
  static void Describe(TypeBuilder<Coin>&) {}

  void OnTriggerEnter(Collider& other) override;

 private:
  Routine DistroyCoin();
};

}  // namespace zv
