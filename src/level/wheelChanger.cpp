#include "level/wheelChanger.h"

#include "platform/engine/Rendering.h"

namespace zv {

void wheelChanger::Describe(TypeBuilder<wheelChanger>& t) {
  t.Field("WheelMeterial", &wheelChanger::WheelMeterial)
      .Field("wheelShape", &wheelChanger::wheelShape)
      .Op("ExplodeWheel", &wheelChanger::ExplodeWheel);
}

std::vector<WheelCollider*> wheelChanger::Wheels() const {
  std::vector<WheelCollider*> out;
  for (const auto& w : wheels)
    if (WheelCollider* c = w.Get()) out.push_back(c);
  return out;
}

void wheelChanger::OnStart() {
  wheels.clear();
  for (WheelCollider* w : Obj().GetComponentsInChildren<WheelCollider>()) wheels.emplace_back(w);
  if (!wheelShape) return;

  for (WheelCollider* w : Wheels()) {
    Object& holder = w->Obj();
    Object* model = Instantiate(*wheelShape);
    model->SetParent(&holder, true);
    // One mesh serves both sides: the left-hand wheels get it flipped so the rim faces out.
    if (holder.LocalPosition().x < 0)
      model->SetLocalScale({-model->LocalScale().x, 1, 1});
    else
      model->SetLocalScale(Vec3::One());
    if (auto* mesh = model->GetComponent<MeshRenderer>()) mesh->SetMaterial(WheelMeterial);
  }
}

void wheelChanger::OnFrame() {
  if (!wheelShape) return;
  for (WheelCollider* w : Wheels()) {
    // Child 0, not the model we added: a collider that came with a child of its own keeps
    // that one as its visible wheel.
    Object* shown = w->Obj().Child(0);
    if (!shown) continue;
    Vec3 pos;
    Quat rot;
    w->GetWorldPose(pos, rot);
    shown->SetPositionAndRotation(pos, rot);
  }
}

void wheelChanger::ExplodeWheel() {
  if (!wheelShape) return;
  for (WheelCollider* w : Wheels()) {
    Object* loose = Instantiate(*wheelShape, w->Obj().Position(), Quat::Identity());
    loose->AddComponent<RigidBody>();
    loose->AddComponent<BoxCollider>();
  }
}

}  // namespace zv
