/*
 * Builds the table that ties component names to C++ types, the platform's first and then the
 * game's; Run hands it to the Engine through DefaultRegistry. A game component needs its own line
 * in RegisterAll to be in that table.
 */
#include "app/Registration.h"

#include "ads/Initialize.h"
#include "level/Coin.h"
#include "level/DriveScript.h"
#include "level/EXplociveShockWave.h"
#include "level/EasySuspension.h"
#include "level/FollowCam.h"
#include "level/GameManager.h"
#include "level/wheelChanger.h"
#include "menu/MenuManager.h"
#include "menu/RotateAround.h"
#include "platform/engine/Platform.h"
#include "promotion/CPManager.h"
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
  r.Add<wheelChanger>("wheelChanger");
  r.Add<EasySuspension>("EasySuspension");
  r.Add<FollowCam>("FollowCam");
  r.Add<Coin>("Coin");
  r.Add<EXplociveShockWave>("EXplociveShockWave");
  r.Add<Initialize>("Initialize");
  r.Add<GameManager>("GameManager");
  r.Add<MenuManager>("MenuManager");
  r.Add<RotateAround>("RotateAround");
  r.Add<CPManager>("CPManager");
}

const ComponentRegistry& DefaultRegistry() {
  // Built on the first call and const from then on; the language runs this initialiser once even
  // if several threads arrive together.
  static const ComponentRegistry registry = [] {
    ComponentRegistry r;
    RegisterAll(r);
    return r;
  }();
  return registry;
}

}  // namespace zv
