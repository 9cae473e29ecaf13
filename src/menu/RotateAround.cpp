#include "menu/RotateAround.h"

namespace zv {

namespace {
struct GarageView {
  const char* name;
  Vec3 pivot;    // world Euler angles the pivot swings to
  float factor;  // of the frame time, for the swing
  bool idleAllowed;
  bool moveCamera;
  Vec3 camera;  // local position the camera eases to
};

constexpr Vec3 kIdleCamera{0, 1.42f, -3.056f};

constexpr GarageView kViews[] = {
    {"paintSelect", {10, 154.354f, 0}, 2.0f, false, false, {}},
    {"ClosepaintSelect", {0, 87.4f, 0}, 3.0f, true, false, {}},
    {"TireSelect", {0, 131.04f, 0}, 2.5f, false, true, {-0.155f, 0.5f, -2.135f}},
    {"CloseTireSelect", {0, 87.4f, 0}, 3.0f, true, true, kIdleCamera},
    {"SpeedSelect", {17, 180, 0}, 3.0f, false, false, {}},
};

// Below this y component the pivot has swung far enough round for the idle view to take over.
constexpr float kReturnY = 0.8011158f;
constexpr float kIdleSpin = 5.0f;    // degrees per second
constexpr float kSwipeTurn = 0.1f;   // degrees per pixel
constexpr float kCameraEase = 2.5f;  // of the frame time

// The y the return test reads, taken from the one of q and -q (the same orientation) whose w is
// not negative: the turntable's quaternion changes sign every 360 degrees of spin, which would
// otherwise flip the test and end a close view after one frame.
float ReturnY(const Quat& q) {
  Quat n = q.Normalized();
  return n.w < 0 ? -n.y : n.y;
}

const GarageView* FindView(const std::string& name) {
  for (const auto& v : kViews)
    if (name == v.name) return &v;
  return nullptr;
}
}  // namespace

void RotateAround::Describe(TypeBuilder<RotateAround>& t) {
  t.Field("LevelPAnel", &RotateAround::LevelPAnel).Op("CamAni", &RotateAround::CamAni);
}

void RotateAround::OnStart() {
  childRotation = Obj().Child(0);
  SetCameraPos = childRotation ? childRotation->Child(0) : nullptr;
  chk = true;
}

void RotateAround::CamAni(const std::string& Name) { Condition = Name; }

void RotateAround::OnFrame() {
  float dt = GetTime().DeltaTime();
  const GarageView* view = FindView(Condition);
  if (view) {
    chk = view->idleAllowed;
    if (childRotation) {
      Quat q = childRotation->Rotation();
      childRotation->SetRotation(Quat::Nlerp(q, Quat::Euler(view->pivot), view->factor * dt));
    }
    if (Condition == "ClosepaintSelect") GetLog().Info("Close");
  }
  if ((!view || view->moveCamera) && SetCameraPos) {
    Vec3 p = SetCameraPos->LocalPosition();
    Vec3 target = view ? view->camera : kIdleCamera;
    SetCameraPos->SetLocalPosition(p + (target - p) * Clamp01(kCameraEase * dt));
  }
  if (childRotation && chk && ReturnY(childRotation->Rotation()) < kReturnY) Condition.clear();
}

void RotateAround::OnPhysicsStep() {
  float dt = GetTime().DeltaTime();
  Input& in = GetInput();
  int touches = in.TouchCount();
  if (touches <= 0 && chk) Turn(kIdleSpin * dt);
  // The level panel sits over the garage; a swipe there is meant for its buttons.
  if (touches == 1 && !(LevelPAnel && LevelPAnel->ActiveSelf()))
    Turn(kSwipeTurn * in.TouchDelta().x);
}

void RotateAround::Turn(float degrees) {
  if (degrees == 0) return;
  Obj().SetRotation((Quat::AxisAngle(Vec3::Up(), degrees) * Obj().Rotation()).Normalized());
}

}  // namespace zv
