#pragma once
// What the renderer draws: meshes with a material, particle effects and the camera.
#include <memory>
#include <string>

#include "platform/engine/Engine.h"

namespace zv {

class MeshRenderer : public Component {
 public:
  static void Describe(TypeBuilder<MeshRenderer>& t);
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer&) = default;
  const std::shared_ptr<Material>& GetMaterial() const { return material; }
  void SetMaterial(std::shared_ptr<Material> m) { material = std::move(m); }

  std::string mesh = "box";  // box, cylinder (along x), sphere
  Vec3 size = Vec3::One();
  std::shared_ptr<Material> material;
  float color[4] = {0.8f, 0.8f, 0.8f, 1};
};

// A particle effect: Play starts it (and the effects below it, when asked); the desktop renderer
// draws its sparks, the headless run only keeps the state.
class ParticleEffect : public Component {
 public:
  static void Describe(TypeBuilder<ParticleEffect>& t);
  ParticleEffect() = default;
  ParticleEffect(const ParticleEffect&) = default;
  void Play(bool withChildren = true);
  void Stop();
  bool IsPlaying() const { return playing_; }
  void OnCreate() override {
    if (playOnAwake) Play(false);
  }
  void OnFrame() override;

  bool playOnAwake = true;
  float duration = 1.0f;
  bool loop = false;
  bool destroyOnFinish = false;  // a one-shot effect clone removes itself when done
  float color[4] = {1, 0.7f, 0.2f, 1};
  float spread = 1.0f;

  float Age() const { return age_; }

 private:
  bool playing_ = false;
  float age_ = 0;
};

class Camera : public Component {
 public:
  static void Describe(TypeBuilder<Camera>& t);
  Camera() = default;
  Camera(const Camera&) = default;
  float fieldOfView = 60;
  float nearClip = 0.1f;
  float farClip = 500;
  float clearColor[4] = {0.45f, 0.7f, 0.95f, 1};
};

void RegisterRendering(ComponentRegistry& r);

}  // namespace zv
