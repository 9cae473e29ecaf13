/*
 * Loads small JSON scenes into a test engine and checks how wheel models are hung under
 * WheelColliders, posed from the physics and thrown loose. The tests that need a model first write
 * prefabs into a temporary folder and start the engine on it. A scene must then load and run a
 * frame before the models are looked at, because they are made at run time. Car pointers, collider
 * poses and loose clones are read back from the live engine, so the checks compare real object
 * state frame by frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "level/wheelChanger.h"
#include "platform/engine/Rendering.h"

namespace zv {
namespace {

using test::TempDir;
using test::TestEngine;

// Wheel models at a height and a turn no wheel pose has, so a model left alone is easy to tell
// apart.
void WriteWheelPrefabs(const TempDir& dir) {
  dir.Write("prefabs/WheelModel.json",
            R"({"name": "WheelModel", "position": [0, 5, 0], "rotation": [0, 0, 90],
    "components": [{"type": "MeshRenderer", "mesh": "cylinder"}]})");
  // A scale of 2 on each axis shows which part of the template's scale survives: a left wheel
  // comes out at (-2, 1, 1) and a right one at (1, 1, 1).
  dir.Write("prefabs/BigWheel.json",
            R"({"name": "BigWheel", "position": [0, 5, 0], "scale": [2, 2, 2],
    "components": [{"type": "MeshRenderer", "mesh": "cylinder"}]})");
}

// The sign of x decides the side: negative is left and gets the mirrored model. Children given
// here exist before the model is added, so the first of them stays child 0 and the model comes
// after.
Json Wheel(const std::string& name, float x, float z, Json children = Json::array()) {
  return {{"name", name},
          {"position", {x, -0.3, z}},
          {"components", {{{"type", "WheelCollider"}}}},
          {"children", std::move(children)}};
}

// Having no parent is what tells a thrown wheel from a model of the same name still hanging under
// its collider. The pointers come back in the engine's visiting order, which the explosion test
// relies on to pair wheels with spots.
std::vector<Object*> LooseWheels(Engine& e) {
  std::vector<Object*> out;
  e.ForEachObject([&](Object& o) {
    if (!o.Parent() && o.Name() == "WheelModel(Clone)") out.push_back(&o);
  });
  return out;
}

// Zero for equal turns of unit quaternions. The absolute value is needed because q and -q are the
// same rotation; without it such a pair would give 2. Turns 90 degrees apart give about 0.29.
float RotationGap(const Quat& a, const Quat& b) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  return 1 - std::fabs(d);
}

TEST(wheelChanger, MirrorsLeftHandModelsAndGivesEveryModelTheWheelMaterial) {
  struct Case {
    const char* what;
    float carScale;
    const char* shape;
    float wheelX;
    Vec3 scale;
  };
  // Mirroring is a negative x scale, and the car's own scale is divided out: under a car of scale
  // 2 the local x becomes -1 / 2 = -0.5. A wheel at x = 0 counts as not left.
  const Case cases[] = {
      {"centre wheel is not mirrored", 1, "WheelModel", 0, {1, 1, 1}},
      {"left wheel", 1, "WheelModel", -0.8f, {-1, 1, 1}},
      {"right wheel of a big model", 1, "BigWheel", 0.8f, {1, 1, 1}},
      {"left wheel keeps the big model's width", 1, "BigWheel", -0.8f, {-2, 1, 1}},
      {"left wheel under a scaled car", 2, "WheelModel", -0.8f, {-0.5f, 1, 1}},
  };
  TempDir dir;
  WriteWheelPrefabs(dir);
  TestEngine e(dir.Path());
  Json objects = Json::array();
  // The cases share one scene, so the index in the car's name is what ties each car back to its
  // case below.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    objects.push_back({{"name", "Car" + std::to_string(i)},
                       {"scale", {c.carScale, c.carScale, c.carScale}},
                       {"components",
                        {{{"type", "wheelChanger"},
                          {"wheelShape", std::string("prefab:") + c.shape},
                          {"WheelMeterial", "Materials/Wheel"}}}},
                       {"children", {Wheel("W", c.wheelX, 1)}}});
  }
  ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", objects}})) << e->FatalError();
  e.Frames(1);

  // The comparison below works because loading the same name again gives back the material that
  // the models were given.
  auto material = e->GetResources().LoadMaterial("Materials/Wheel");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Object* holder = e->Find("Car" + std::to_string(i))->Child(0);
    // The holder starts without children, so a single child must be the added model. Stops the
    // test here, since Child(0) is used next.
    ASSERT_EQ(holder->ChildCount(), 1);
    Object* model = holder->Child(0);
    EXPECT_EQ(model->Name(), std::string(c.shape) + "(Clone)");
    EXPECT_EQ(model->LocalScale(), c.scale);
    EXPECT_EQ(model->GetComponent<MeshRenderer>()->GetMaterial(), material);
  }
  // The template itself is left as it was.
  EXPECT_EQ(e->PrefabTemplate("BigWheel")->LocalScale(), Vec3(2, 2, 2));
  EXPECT_EQ(e->PrefabTemplate("WheelModel")->GetComponent<MeshRenderer>()->GetMaterial(), nullptr);
}

TEST(wheelChanger, ChildZeroOfEachColliderFollowsTheWheelPoseEveryFrame) {
  TempDir dir;
  WriteWheelPrefabs(dir);
  TestEngine e(dir.Path());
  Json car = {
      {"name", "Car"},
      {"position", {0, 1.5, 0}},
      {"components",
       {{{"type", "RigidBody"}, {"mass", 100}},
        {{"type", "wheelChanger"}, {"wheelShape", "prefab:WheelModel"}}}},
      {"children", {Wheel("Front", 0.8f, 1.5f, {{{"name", "Hub"}}}), Wheel("Rear", -0.8f, -1.5f)}}};
  // A box 1 high centred at y = -0.5 puts the ground's surface at y = 0.
  Json ground = {{"name", "Ground"},
                 {"position", {0, -0.5, 0}},
                 {"components", {{{"type", "BoxCollider"}, {"size", {20, 1, 40}}}}}};
  ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", {car, ground}}})) << e->FatalError();
  Object* front = e->Find("Front");
  Object* rear = e->Find("Rear");

  e.Frames(1);
  // The Hub was there first, so the model lands at index 1 under the front wheel, while under the
  // rear wheel it is child 0.
  ASSERT_EQ(front->ChildCount(), 2);
  EXPECT_EQ(front->Child(0)->Name(), "Hub");
  EXPECT_EQ(front->Child(1)->Name(), "WheelModel(Clone)");
  Object* idle = front->Child(1);
  // Local, not world, position is kept: the world position changes as the car falls, the local one
  // must not.
  const Vec3 idleAtStart = idle->LocalPosition();
  EXPECT_NEAR((idle->Position() - Vec3{0, 5, 0}).Length(), 0, 1e-5f);  // placed where the model was

  // The car drops onto its springs, so the poses change from frame to frame.
  for (int frame = 0; frame < 40; ++frame) {
    e.Frames(1);
    for (Object* holder : {front, rear}) {
      Vec3 pos;
      Quat rot;
      // Read after the frame has run, so it is the pose the changer should already have applied to
      // child 0, be that the Hub or the model.
      holder->GetComponent<WheelCollider>()->GetWorldPose(pos, rot);
      Object* shown = holder->Child(0);
      EXPECT_NEAR((shown->Position() - pos).Length(), 0, 1e-4f) << holder->Name();
      EXPECT_NEAR(RotationGap(shown->Rotation(), rot), 0, 1e-5f) << holder->Name();
    }
  }
  // Shows the fall ended within the 40 frames, so the loop above covered both free fall and
  // contact with the ground.
  EXPECT_TRUE(front->GetComponent<WheelCollider>()->IsGrounded());
  // The model under the front wheel is not child 0: it moves only with the car.
  EXPECT_EQ(idle->LocalPosition(), idleAtStart);
}

TEST(wheelChanger, EachExplosionLeavesOneLooseFallingWheelPerCollider) {
  TempDir dir;
  WriteWheelPrefabs(dir);
  TestEngine e(dir.Path());
  Json car = {{"name", "Car"},
              {"position", {0, 2, 0}},
              {"components",
               {{{"type", "RigidBody"}, {"mass", 100}},
                {{"type", "wheelChanger"},
                 {"wheelShape", "prefab:WheelModel"},
                 {"WheelMeterial", "Materials/Wheel"}}}},
              {"children",
               {Wheel("FL", -0.8f, 1.5f), Wheel("FR", 0.8f, 1.5f), Wheel("RL", -0.8f, -1.5f),
                Wheel("RR", 0.8f, -1.5f)}}};
  Json ground = {{"name", "Ground"},
                 {"position", {0, -0.5, 0}},
                 {"components", {{{"type", "BoxCollider"}, {"size", {20, 1, 40}}}}}};
  ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", {car, ground}}})) << e->FatalError();
  e.Frames(1);

  // What the car's death does: hide the wheels, then throw the loose ones.
  auto* changer = e->FindObjectOfType<wheelChanger>();
  // Taken before the throw and in Wheels() order, so that spots[i] belongs to loose[i].
  std::vector<Vec3> spots;
  for (WheelCollider* w : changer->Wheels()) {
    spots.push_back(w->Obj().Position());
    w->Obj().SetActive(false);
  }
  changer->ExplodeWheel();

  // Collected before another frame runs, so the wheels have not begun to fall and must sit exactly
  // at the colliders, although those are inactive by now.
  auto loose = LooseWheels(*e);
  ASSERT_EQ(loose.size(), 4u);
  for (size_t i = 0; i < loose.size(); ++i) {
    Object* w = loose[i];
    EXPECT_NEAR((w->Position() - spots[i]).Length(), 0, 1e-5f);
    // No turn at all: the prefab's own 90 degrees about z would give w of about 0.71.
    EXPECT_EQ(w->Rotation().w, 1);
    // The template's own look: no mirroring, no wheel material.
    EXPECT_EQ(w->LocalScale(), Vec3::One());
    EXPECT_EQ(w->GetComponent<MeshRenderer>()->GetMaterial(), nullptr);
    // The prefab has just a MeshRenderer, so body and box must have been added by the throw.
    // Without them the wheel could neither fall nor come to rest.
    ASSERT_NE(w->GetComponent<RigidBody>(), nullptr);
    ASSERT_NE(w->GetComponent<BoxCollider>(), nullptr);
  }

  e.Frames(120);
  for (Object* w : loose) {
    ASSERT_TRUE(w->IsAlive());
    EXPECT_NEAR(w->Position().y, 0.5f, 0.05f);  // resting on the ground in its unit box
  }

  // The first four stay in the scene, so a second throw makes 4 + 4 = 8, even with the colliders
  // still hidden.
  changer->ExplodeWheel();  // the stuck button on a dead car throws another set
  EXPECT_EQ(LooseWheels(*e).size(), 8u);
}

TEST(wheelChanger, WithoutAModelTheWheelsGetNothingAndNothingIsThrown) {
  TestEngine e;
  Json car = {{"name", "Car"},
              {"components", {{{"type", "wheelChanger"}}}},
              {"children", {Wheel("W", -0.8f, 1, {{{"name", "Hub"}, {"position", {0, 7, 0}}}})}}};
  ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", {car}}})) << e->FatalError();
  // Counted before the first frame, so an object made at start-up, in a later frame or by the
  // throw would show up as a difference.
  size_t objects = e->ObjectCount();
  e.Frames(5);
  auto* changer = e->FindObjectOfType<wheelChanger>();
  changer->ExplodeWheel();
  EXPECT_EQ(e->ObjectCount(), objects);
  // The collider is still collected when there is no model to hang under it.
  EXPECT_EQ(changer->Wheels().size(), 1u);
  EXPECT_FLOAT_EQ(e->Find("Hub")->LocalPosition().y, 7);  // not moved to the wheel pose
}

}  // namespace
}  // namespace zv
