/*
 * Ties scene data to the rendering components and keeps the clock of particle effects.
 * RegisterRendering enters the component types under the names scene entries use as "type", and
 * the Describe functions list the fields such an entry may set. Nothing is drawn here: an effect
 * only moves between playing and stopped.
 */
#include "platform/engine/Rendering.h"

namespace zv {

namespace {
template <size_t N>
bool ReadFloats(const Json& j, float (&out)[N], BindContext& ctx) {
  // N is 4 for the colors here, so three or four numbers pass; with three, the fourth element
  // keeps its earlier value, such as the default alpha of 1.
  if (!j.is_array() || j.size() < 3 || j.size() > N) return ctx.Fail("expected [r, g, b(, a)]");
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return ctx.Fail("expected numbers");
    out[i] = j[i].get<float>();
  }
  return true;
}
}  // namespace

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Field("mesh", &MeshRenderer::mesh)
      .Field("size", &MeshRenderer::size)
      .Field("material", &MeshRenderer::material)
      .Custom("color", [](MeshRenderer& m, const Json& j, BindContext& c) {
        return ReadFloats(j, m.color, c);
      });
}

void ParticleEffect::Describe(TypeBuilder<ParticleEffect>& t) {
  t.Field("playOnAwake", &ParticleEffect::playOnAwake)
      .Field("duration", &ParticleEffect::duration)
      .Field("loop", &ParticleEffect::loop)
      .Field("destroyOnFinish", &ParticleEffect::destroyOnFinish)
      .Field("spread", &ParticleEffect::spread)
      .Custom("color", [](ParticleEffect& p, const Json& j, BindContext& c) {
        return ReadFloats(j, p.color, c);
      });
}

void ParticleEffect::Play(bool withChildren) {
  playing_ = true;
  age_ = 0;
  // The children get Play(false), so none of them walks its own subtree again.
  if (withChildren)
    for (auto* p : Obj().GetComponentsInChildren<ParticleEffect>())
      if (p != this) p->Play(false);
}

void ParticleEffect::Stop() { playing_ = false; }

void ParticleEffect::OnFrame() {
  if (!playing_) return;
  age_ += GetTime().DeltaTime();
  // With duration 1, an age of 0.99 plus a 0.02 step gives 1.01: a looping effect restarts from 0,
  // dropping the extra 0.01.
  if (age_ >= duration) {
    if (loop)
      age_ = 0;
    else {
      playing_ = false;
      if (destroyOnFinish) Destroy(&Obj());
    }
  }
}

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Custom("clearColor", [](Camera& cam, const Json& j, BindContext& c) {
        return ReadFloats(j, cam.clearColor, c);
      });
}

void RegisterRendering(ComponentRegistry& r) {
  r.Add<MeshRenderer>("MeshRenderer");
  r.Add<ParticleEffect>("ParticleEffect");
  r.Add<Camera>("Camera");
}

}  // namespace zv
