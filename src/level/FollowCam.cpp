#include "level/FollowCam.h"

namespace zv {

namespace {
constexpr float kFallenBelow = -15.0f;  // the car has left the course: hold the rig's height
constexpr float kHeightAboveCar = 1.0f;
constexpr float kFastSpeed = 5.0f;
constexpr float kNearSide = 3.0f;
constexpr float kFarSide = 6.0f;
constexpr Vec3 kZoomedIn{-2.7f, 0, 0};
constexpr Vec3 kZoomedOut{0, 0, 0};
constexpr float kZoomRate = 0.5f;
}  // namespace

void FollowCam::Describe(TypeBuilder<FollowCam>& t) { t.Op("CamAni", &FollowCam::CamAni); }

void FollowCam::CamAni(const std::string& Name) { Condition = Name; }

void FollowCam::OnStart() {
  Target = FindWithTag("car");
  target_ = WeakRef<Object>(Target);
  Zpos = Obj().Child(0);
  Cam = Zpos ? Zpos->Child(0) : nullptr;
  if (Zpos) Zpos->SetLocalPosition(kZoomedOut);
}

void FollowCam::OnFrame() {
  Object* car = target_.Get();
  if (!car) {
    Target = nullptr;
    GetSpeed = nullptr;
    return;
  }
  float dt = GetTime().DeltaTime();
  Vec3 rig = Obj().Position();
  Vec3 carPos = car->Position();

  GetSpeed = car->GetComponent<RigidBody>();
  yPos = carPos.y < kFallenBelow ? rig.y : carPos.y + kHeightAboveCar;

  // Back off while fast to show more of what comes; the step is one unit per second of game
  // time, so the rig may overshoot a bound by one frame and then waits there.
  float speed = GetSpeed ? GetSpeed->Velocity().Length() : 0.0f;
  if (speed > kFastSpeed)
    xPos = rig.x < kFarSide ? rig.x + dt : rig.x;
  else
    xPos = rig.x > kNearSide ? rig.x - dt : rig.x;

  Obj().SetPosition({xPos, yPos, carPos.z});
  if (Cam) Cam->LookAt(carPos, Vec3::Up());

  // The pivot moves after the camera has turned: the aim catches up next frame.
  if (Zpos && (Condition == "Start" || Condition == "Finish")) {
    const Vec3& goal = Condition == "Start" ? kZoomedIn : kZoomedOut;
    Zpos->SetLocalPosition(Lerp(Zpos->LocalPosition(), goal, Clamp01(dt * kZoomRate)));
  }
}

}  // namespace zv
