/*
 * Ties the type names found in scene data to the physics and sound classes, and leaves UI and
 * rendering to their own functions.
 */
#include "platform/engine/Platform.h"

#include "platform/audio/AudioSource.h"
#include "platform/engine/Rendering.h"
#include "platform/physics/Colliders.h"
#include "platform/ui/Widgets.h"

namespace zv {

void RegisterPlatform(ComponentRegistry& r) {
  r.Add<RigidBody>("RigidBody");
  r.Add<BoxCollider>("BoxCollider");
  r.Add<WheelCollider>("WheelCollider");
  r.Add<AudioSource>("AudioSource");
  RegisterUi(r);
  RegisterRendering(r);
}

}  // namespace zv
