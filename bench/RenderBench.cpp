// A rendered frame of each scene a player sees: the engine's frame, its drawing, the swap, and
// glFinish so the GPU's share is in the time. SDL's off-screen driver when there is no X display
// (DISPLAY unset); under `xvfb-run -s "-screen 0 1280x720x24"` the same frames in an X window.
// Counters: median and 95th percentile frame in ms (the figures the 60 fps budget is held to);
// within it the median of the engine's frame with the drawing handed to GL (under X this also
// waits for the server to have taken the last frame) and of the swap (the copy to the window);
// and the CPU the whole process spent a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "app/Registration.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/engine/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/MemoryPrefStore.h"

namespace zv {
namespace {

struct Stage {
  const char* script;  // inputs that bring the game to the scene
  int warmFrames;      // engine frames before the timed ones (the last 30 drawn)
};

// From the boot scene: the main menu stands after a few frames; Play, then a level, opens the
// garage; Go starts the course and the accelerator drives it; the first course is won by
// frame ~1190 with the accelerator held.
const char* kToGarage =
    "10 click /Canvas/MainMenuPanel/Play\n"
    "140 click /Canvas/LevelPanel/Levels/Level1\n";
const char* kDrive =
    "10 click /Canvas/MainMenuPanel/Play\n"
    "140 click /Canvas/LevelPanel/Levels/Level1\n"
    "180 click /Canvas/CarSelectionPanel/CarSelectionMain/LockUpgrades/Go\n"
    "300 press /Canvas/MainPanel/Accelerate\n";

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RenderedFrame(benchmark::State& state, Stage stage) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  EngineConfig cfg;
  cfg.assetDir = ZV_ASSET_DIR;
  cfg.prefs = std::make_unique<MemoryPrefStore>();
  cfg.audio = std::make_unique<NullAudioDevice>();
  cfg.ads = std::make_unique<ads::StandInAdsSdk>();
  cfg.links = std::make_unique<RecordingUrlOpener>();
  cfg.web = std::make_unique<OfflineHttpClient>();
  Engine engine(DefaultRegistry(), std::move(cfg));
  engine.GetLog().SetCapture(false);
  std::string error;
  auto window = DesktopWindow::Open(engine, &error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  InputScript script;
  if (!script.Parse(stage.script, &error) || !engine.LoadSceneNow("Boot")) {
    state.SkipWithError(error.empty() ? engine.FatalError().c_str() : error.c_str());
    return;
  }
  auto frame = [&] {
    script.Apply(engine, engine.GetTime().FrameCount() + 1);
    engine.Frame(1.0f / 60.0f);
  };
  for (int i = 0; i < stage.warmFrames; ++i) {
    if (i == stage.warmFrames - 30) engine.onEndOfFrame = [&](Engine&) { window->Draw(); };
    frame();
    if (engine.onEndOfFrame) window->Present();
  }
  engine.onEndOfFrame = [&](Engine&) { window->Draw(); };
  std::vector<double> ms, presentMs, submitMs;
  double cpuStart = ProcessCpuSeconds();
  using Clock = std::chrono::steady_clock;
  auto msSince = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };
  for (auto _ : state) {
    auto start = Clock::now();
    frame();
    submitMs.push_back(msSince(start));
    // Drawing finished first, so that the swap's own share (under X, the copy to the window)
    // shows apart.
    window->Finish();
    auto drawn = Clock::now();
    window->Present();
    window->Finish();
    presentMs.push_back(msSince(drawn));
    double s = msSince(start) / 1000;
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  double cpu = ProcessCpuSeconds() - cpuStart;
  engine.onEndOfFrame = nullptr;
  if (ms.empty()) return;
  for (auto* v : {&ms, &presentMs, &submitMs}) std::sort(v->begin(), v->end());
  state.counters["submit_ms"] = submitMs[submitMs.size() / 2];
  state.counters["present_ms"] = presentMs[presentMs.size() / 2];
  // The rasterizer's threads included: on a busy machine the wall time says more about the
  // neighbours, this about our work.
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(ms.size());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

// 300 frames each (5 s of play): the drive stays on the course and short of the finish.
BENCHMARK_CAPTURE(BM_RenderedFrame, Menu, Stage{"", 90})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderedFrame, Garage, Stage{kToGarage, 240})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderedFrame, LevelDriving, Stage{kDrive, 420})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderedFrame, WinPanel, Stage{kDrive, 1300})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
