#pragma once
// A hazard's blast: the first touch shows it, and it stays for the rest of the level. Whether
// the touch kills the car is the car's own rule.
//
// Layout: a trigger collider on this object, child 0 the blast effect, inactive at first.
#include "platform/engine/Engine.h"

namespace zv {

class EXplociveShockWave : public Component {
 public:
  static void Describe(TypeBuilder<EXplociveShockWave>&) {}

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace zv
