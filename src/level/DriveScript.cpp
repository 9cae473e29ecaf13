/*
 * Drives the car and judges its run over the course. The button operations only set flags;
 * OnPhysicsStep turns the drive flags into wheel torque, while OnFrame turns the flip flags, keys
 * and tilt into torque on the body. Triggers move the shared state on: start makes coins and the
 * finish line count, finish brakes the wheels, and Dead ends the control in OnFrame. Both endings
 * reach GameManager::GameMenu, as "win" from the finish trigger or "dead" from DeathSteps.
 */
#include "level/DriveScript.h"

#include <cmath>

#include "level/FollowCam.h"
#include "level/GameManager.h"
#include "level/wheelChanger.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv {

namespace {
constexpr float kFlipTorque = 20000.0f;
constexpr float kDriveFactor = 40.0f;
constexpr float kStuckSpeed = 2.0f;
constexpr float kPitchFloor = 0.56f;
constexpr double kTiltThreshold = 0.4;
constexpr float kFinishBrake = 1000.0f;

void SetActiveIf(Object* o, bool active) {
  if (o) o->SetActive(active);
}
}  // namespace

void DriveScript::Describe(TypeBuilder<DriveScript>& t) {
  t.Field("maxTorque", &DriveScript::maxTorque)
      .Field("ISReverce", &DriveScript::ISReverce)
      .Field("maxSpeed", &DriveScript::maxSpeed)
      .Field("Coins", &DriveScript::Coins)
      .Field("SparkEffect", &DriveScript::SparkEffect)
      .Field("EplocivePartivle", &DriveScript::EplocivePartivle)
      .Field("SkidMark", &DriveScript::SkidMark)
      .Field("SpeedText", &DriveScript::SpeedText)
      .Field("ShowCoins", &DriveScript::ShowCoins)
      .Field("Boom", &DriveScript::Boom)
      .Op("ForwordButtion", &DriveScript::ForwordButtion)
      .Op("backButtion", &DriveScript::backButtion)
      .Op("FrontFlipButtion", &DriveScript::FrontFlipButtion)
      .Op("backFlipButtion", &DriveScript::backFlipButtion)
      .Op("BoomBut", &DriveScript::BoomBut);
}

void DriveScript::OnStart() {
  Dead = false;
  SetActiveIf(EplocivePartivle, false);
  SetActiveIf(SkidMark, false);
  start = false;
  finish = false;
  wheels = Obj().GetComponentsInChildren<WheelCollider>();
  Rb = Obj().GetComponent<RigidBody>();
}

// 1 sets the flag and 0 clears it; another number leaves it as it was.
void DriveScript::SetInput(bool& input, int action) {
  if (action == 1)
    input = true;
  else if (action == 0)
    input = false;
}

void DriveScript::ForwordButtion(int Action) { SetInput(Forword, Action); }
void DriveScript::backButtion(int Action) { SetInput(BackWord, Action); }
void DriveScript::FrontFlipButtion(int Action) { SetInput(FrontFlip, Action); }
void DriveScript::backFlipButtion(int Action) { SetInput(BackFlip, Action); }

void DriveScript::OnPhysicsStep() {
  if (!Rb) return;
  float dt = GetTime().DeltaTime();
  float speed = Rb->Velocity().Length();
  float ratio = speed * 3.6f / maxSpeed;

  if (start) SetActiveIf(Boom, speed < kStuckSpeed && !finish);

  // A standing car has a ratio of 0 but still sends 0.56, the lowest value passed on.
  if (AudioManager* audio = AudioManager::Instance(Eng()))
    audio->CarAudioFx(ratio < kPitchFloor ? kPitchFloor : ratio);

  // The last wheel decides for all whether the car is on the ground.
  bool grounded = !wheels.empty() && wheels.back()->IsGrounded();
  for (WheelCollider* w : wheels) {
    if (speed < maxSpeed && Forword && grounded) {
      // Scaled by the step length: a step of 0.02 s gives 40 * 0.02 = 0.8 of maxTorque.
      w->SetMotorTorque(maxTorque * kDriveFactor * dt);
      w->SetBrakeTorque(0);
    } else if (speed < maxSpeed && BackWord && grounded) {
      w->SetMotorTorque(maxTorque * -kDriveFactor * dt);
      w->SetBrakeTorque(0);
    } else if (!(Forword && BackWord)) {
      w->SetMotorTorque(0);
      w->SetBrakeTorque(0);
    }
    // Must follow the branches, each of which sets the brake to 0 and would wipe out the finish
    // brake.
    if (finish) w->SetBrakeTorque(kFinishBrake);
  }
}

void DriveScript::OnFrame() {
  float speed = Rb ? Rb->Velocity().Length() : 0.0f;
  // Comes before the Dead test, so the display keeps following a wreck.
  if (SpeedText) SpeedText->SetText(std::to_string(static_cast<long long>(std::round(speed))));
  if (Dead || !Rb) return;

  float dt = GetTime().DeltaTime();
  // FrontFlip wins when both are held. In a frame of 1/60 s the torque is 20000 / 60, about 333; a
  // key or tilt below adds its own on top.
  float flip = FrontFlip ? kFlipTorque * dt : (BackFlip ? -kFlipTorque * dt : 0.0f);
  Rb->AddTorque({flip, 0, 0});

  Input& in = GetInput();
  // Compared as double, a float reading of 0.4 widens to slightly above 0.4 and so already counts
  // as tilted.
  double tilt = static_cast<double>(in.Acceleration().x);
  auto tiltOn = [&] {
    InstanceManager* store = InstanceManager::Instance(Eng());
    return store && store->Tilt;
  };
  if (in.GetKey(Key::D) || (tilt > kTiltThreshold && tiltOn()))
    Rb->AddTorque({kFlipTorque * dt, 0, 0});
  if (in.GetKey(Key::A) || (tilt < -kTiltThreshold && tiltOn()))
    Rb->AddTorque({-kFlipTorque * dt, 0, 0});

  Vec3 p = Obj().Position();
  // Holds the car in the plane x = 0 against sideways drift; a wreck is no longer held, since Dead
  // returned above.
  Obj().SetPosition({0, p.y, p.z});

  bool grounded = !wheels.empty() && wheels.back()->IsGrounded();
  SetActiveIf(SkidMark, grounded && speed > kStuckSpeed);
}

void DriveScript::OnTriggerEnter(Collider& other) {
  Object& o = other.Obj();
  GameManager* manager = FindObjectOfType<GameManager>();
  FollowCam* cam = FindObjectOfType<FollowCam>();
  AudioManager* audio = AudioManager::Instance(Eng());
  if (o.Name() == "Start") {
    start = true;
    if (manager) manager->StartStopTimer = true;
    if (cam) cam->CamAni("Start");
  } else if (o.Name() == "Finish" && start) {
    // A wreck rolling over the line has not finished the course.
    if (Dead) return;
    if (manager) manager->StartStopTimer = false;
    if (audio) audio->PlayClip("Carstop");
    // On a further entry of the finish trigger the win menu and the level update are skipped. With
    // CurrentLevel 3, levels becomes 4.
    if (!finish) {
      if (manager) manager->GameMenu("win");
      if (InstanceManager* store = InstanceManager::Instance(Eng()))
        store->levels = store->CurrentLevel + 1;
    }
    finish = true;
    if (cam) cam->CamAni("Finish");
  } else if (o.Tag() == "Coin" && start) {
    Coins += 5;
    if (ShowCoins) ShowCoins->SetText(std::to_string(Coins));
    if (audio) audio->PlayClip("Coin");
    if (manager) manager->CoinCollected();
  } else if (!Dead) {
    // Every other trigger is a hazard; a finish line or coin before the start line too.
    DeathSteps();
  }
}

void DriveScript::OnCollisionEnter(const Collision& collision) {
  if (!SparkEffect || collision.contacts.empty() || !collision.other) return;
  Object* spark = Instantiate(*SparkEffect);
  spark->SetPosition(collision.contacts.front().point);
  spark->LookAt(collision.other->Position(), Vec3::Up());
  Vec3 e = spark->Rotation().EulerAngles();
  // Negates each angle, so (10, 30, 0) becomes (-10, -30, 0); this is not in general the inverse
  // rotation, which would also reverse the order of the turns.
  spark->SetRotation(Quat::Euler(-e.x, -e.y, -e.z));
}

void DriveScript::BoomBut() { DeathSteps(); }

void DriveScript::DeathSteps() {
  for (WheelCollider* w : wheels) w->Obj().SetActive(false);
  if (wheelChanger* visual = FindObjectOfType<wheelChanger>()) visual->ExplodeWheel();
  SetActiveIf(EplocivePartivle, true);
  Dead = true;
  // A crash beyond the finish line still wrecks the car but does not ask for the "dead" menu after
  // the "win" one.
  if (!finish)
    if (GameManager* manager = FindObjectOfType<GameManager>()) manager->GameMenu("dead");
}

}  // namespace zv
