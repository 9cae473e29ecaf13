#include <gtest/gtest.h>

#include "TestSupport.h"
#include "level/Coin.h"
#include "platform/engine/Rendering.h"
#include "platform/physics/Colliders.h"

namespace zv {
namespace {

using test::TestEngine;

// Counts the triggers its object enters.
struct Entries : Component {
  int count = 0;
  void OnTriggerEnter(Collider&) override { ++count; }
};

// A coin at z = 0 and two bodies in zero gravity on their way through it, 0.3 s apart.
class CoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e->GetPhysics().SetGravity({0, 0, 0});
    ASSERT_TRUE(e.Load("S", R"({"objects": [
      {"name": "Coin", "tag": "Coin",
       "components": [{"type": "Coin"}, {"type": "BoxCollider", "isTrigger": true}],
       "children": [{"name": "Model", "components": [{"type": "MeshRenderer"}]},
                    {"name": "Effect", "active": false, "components": [{"type": "ParticleEffect"}]}]},
      {"name": "A", "position": [0, 0, -2], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]},
      {"name": "B", "position": [0, 0, -5], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}
    ]})"))
        << e->FatalError();
    coin = e->Find("Coin");
    life = WeakRef<Object>(coin);
    model = coin->Child(0);
    effect = coin->Child(1);
    for (const char* name : {"A", "B"}) {
      Object* o = e->Find(name);
      counters.push_back(o->AddComponent<Entries>());
      o->GetComponent<RigidBody>()->SetVelocity({0, 0, 10});
    }
  }
  // Frames until the coin is taken; false if it never is.
  bool RunUntilTaken() {
    for (int i = 0; i < 60; ++i) {
      e.Frames(1);
      if (!model->ActiveSelf()) return true;
    }
    return false;
  }

  TestEngine e;
  Object* coin = nullptr;
  WeakRef<Object> life;
  Object* model = nullptr;
  Object* effect = nullptr;
  std::vector<Entries*> counters;
};

TEST_F(CoinTest, TouchHidesTheModelShowsTheEffectAndRemovesTheCoinASecondLater) {
  ASSERT_TRUE(RunUntilTaken());
  EXPECT_TRUE(effect->ActiveInHierarchy());
  EXPECT_TRUE(effect->GetComponent<ParticleEffect>()->IsPlaying());
  EXPECT_FALSE(coin->GetComponent<BoxCollider>()->Enabled());
  EXPECT_EQ(counters[0]->count, 1);

  e.Frames(59);
  ASSERT_TRUE(life);
  // B has passed through where the coin is by now, but the coin no longer reports anyone.
  EXPECT_GT(e->Find("B")->Position().z, 1);
  EXPECT_EQ(counters[1]->count, 0);
  EXPECT_EQ(e->RoutineCount(), 1u);

  e.Frames(1);  // one second of game time after the touch
  EXPECT_FALSE(life);
  EXPECT_EQ(e->Find("Model"), nullptr);
  EXPECT_EQ(e->Find("Effect"), nullptr);
  EXPECT_EQ(counters[0]->count, 1);
}

TEST_F(CoinTest, PausedGameKeepsATakenCoinUntilASecondOfGameTimeHasPassed) {
  ASSERT_TRUE(RunUntilTaken());
  e->GetTime().SetTimeScale(0);
  e.Frames(300);
  ASSERT_TRUE(life);
  EXPECT_TRUE(effect->ActiveSelf());

  e->GetTime().SetTimeScale(1);
  e.Frames(59);
  EXPECT_TRUE(life);
  e.Frames(1);
  EXPECT_FALSE(life);
}

}  // namespace
}  // namespace zv
