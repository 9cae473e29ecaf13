/*
 * Changes scenes, either at once or through a routine that waits a second and then loads in the
 * background.
 */
#include "services/Loading.h"

namespace zv {

void Loading::Describe(TypeBuilder<Loading>& t) { t.Op("callLoad", &Loading::callLoad); }

void Loading::callLoad(const std::string& SceneName) { StartRoutine(loading(SceneName)); }

// The name is taken by value because the routine still needs it after callLoad has returned.
Routine Loading::loading(std::string SceneName) {
  co_await WaitGameSeconds(1.0);
  co_await NextFrame();
  auto load = GetScenes().LoadSceneAsync(SceneName);
  load->SetAllowSceneActivation(false);
  while (!load->IsDone()) {
    // Activation stays held back until progress reaches 0.9.
    if (load->Progress() >= 0.9f) load->SetAllowSceneActivation(true);
    co_await NextFrame();
  }
}

void MenuLoader::Describe(TypeBuilder<MenuLoader>& t) { t.Op("Changed", &MenuLoader::Changed); }

void MenuLoader::Changed() { GetScenes().LoadScene("Menu"); }

}  // namespace zv
