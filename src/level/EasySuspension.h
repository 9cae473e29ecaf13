#pragma once
// Tunes the car's wheel springs once at start from the share of the body's weight each wheel
// carries, so one set of values suits cars of any mass.
#include "platform/engine/Engine.h"

namespace zv {

class EasySuspension : public Component {
 public:
  static void Describe(TypeBuilder<EasySuspension>& t);

  void OnStart() override;

  float naturalFrequency = 10;  // editor range 0 to 20
  float dampingRatio = 0.8f;    // editor range 0 to 3
  float forceShift = 0.03f;     // editor range -1 to 1
  bool setSuspensionDistance = true;
};

}  // namespace zv
