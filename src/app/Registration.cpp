#include "app/Registration.h"

#include "level/DriveScript.h"
#include "platform/engine/Platform.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"
#include "services/Loading.h"

namespace zv {

void RegisterAll(ComponentRegistry& r) {
  RegisterPlatform(r);
  r.Add<InstanceManager>("InstanceManager");
  r.Add<AudioManager>("AudioManager");
  r.Add<Loading>("Loading");
  r.Add<MenuLoader>("MenuLoader");
  r.Add<DriveScript>("DriveScript");
}

const ComponentRegistry& DefaultRegistry() {
  static const ComponentRegistry registry = [] {
    ComponentRegistry r;
    RegisterAll(r);
    return r;
  }();
  return registry;
}

}  // namespace zv
