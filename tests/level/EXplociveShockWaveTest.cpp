/*
 * Sends two bodies through a trigger in zero gravity and checks that the first touch shows the
 * blast and the second does not restart it. Counters on the bodies tell when each touch happens,
 * and the age of the effect tells whether it began again.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "level/EXplociveShockWave.h"
#include "platform/engine/Rendering.h"
#include "platform/physics/Colliders.h"

namespace zv {
namespace {

using test::TestEngine;

struct Entries : Component {
  int count = 0;
  void OnTriggerEnter(Collider&) override { ++count; }
};

TEST(EXplociveShockWave, FirstTouchShowsTheBlastAndLaterTouchesLeaveItRunning) {
  TestEngine e;
  e->GetPhysics().SetGravity({0, 0, 0});
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"name": "Mine", "components": [{"type": "EXplociveShockWave"}, {"type": "BoxCollider", "isTrigger": true}],
     "children": [{"name": "Blast", "active": false,
                   "components": [{"type": "ParticleEffect", "duration": 10}]}]},
    {"name": "A", "position": [0, 0, -2], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]},
    {"name": "B", "position": [0, 0, -5], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}
  ]})"))
      << e->FatalError();
  Object* blast = e->Find("Mine")->Child(0);
  Entries* a = e->Find("A")->AddComponent<Entries>();
  Entries* b = e->Find("B")->AddComponent<Entries>();
  // At speed 10, B's start 3 units further back puts it 0.3 s behind A.
  for (Entries* body : {a, b}) body->Obj().GetComponent<RigidBody>()->SetVelocity({0, 0, 10});

  auto runUntil = [&](Entries* body) {
    // Sixty frames cover 10 units, enough for either body; the limit ends the loop if no touch
    // comes, and the count check then fails.
    for (int i = 0; i < 60 && body->count == 0; ++i) e.Frames(1);
  };
  runUntil(a);
  ASSERT_EQ(a->count, 1);
  ASSERT_EQ(b->count, 0);
  ASSERT_TRUE(blast->ActiveSelf());
  auto* effect = blast->GetComponent<ParticleEffect>();
  ASSERT_TRUE(effect->IsPlaying());

  // The hazard stays a trigger: B's touch 0.3 s later is reported too, but the blast runs on.
  runUntil(b);
  ASSERT_EQ(b->count, 1);
  e.Frames(1);
  EXPECT_TRUE(blast->ActiveSelf());
  EXPECT_TRUE(effect->IsPlaying());
  // A restart at B's touch would leave an age of a frame or two, about 0.03 s, far below 0.25.
  EXPECT_GT(effect->Age(), 0.25f);
}

}  // namespace
}  // namespace zv
