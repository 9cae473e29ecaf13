#include "level/Coin.h"

#include "platform/physics/Colliders.h"

namespace zv {

namespace {
constexpr double kRemoveAfter = 1.0;  // game seconds: the pickup effect's time on screen
}

void Coin::OnTriggerEnter(Collider&) {
  // Off at once, so neither the car nor anything else takes the same coin twice.
  if (auto* box = Obj().GetComponent<BoxCollider>()) box->SetEnabled(false);
  if (Object* model = Obj().Child(0)) model->SetActive(false);
  if (Object* effect = Obj().Child(1)) effect->SetActive(true);
  StartRoutine(DistroyCoin());
}

Routine Coin::DistroyCoin() {
  // Game time: a paused game keeps the coin's effect on screen until it resumes.
  co_await WaitGameSeconds(kRemoveAfter);
  Destroy(&Obj());
}

}  // namespace zv
