#pragma once
// Scene changes behind a loading panel: a moment's wait, then a background load that takes over
// once it is far enough.
#include <string>

#include "platform/engine/Engine.h"

namespace zv {

class Loading : public Component {
 public:
  static void Describe(TypeBuilder<Loading>& t);
  void callLoad(const std::string& SceneName);
  Routine loading(std::string SceneName);
};

// The boot scene's one component: opens the menu scene at once.
class MenuLoader : public Component {
 public:
  static void Describe(TypeBuilder<MenuLoader>& t);
  void OnStart() override { Changed(); }
  void Changed();
};

}  // namespace zv
