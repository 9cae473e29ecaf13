// What a player feels, measured on the real scenes: a frame of driving, the stall of a level
// start, lookups and teardown in big scenes, and the engine-sound update on the real device.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/Registration.h"
#include "app/Runner.h"
#include "level/DriveScript.h"
#include "level/GameManager.h"
#include "menu/MenuManager.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/OpenAlDevice.h"
#include "platform/engine/Engine.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/MemoryPrefStore.h"
#include "platform/ui/Widgets.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// CPU time of this thread, in seconds: a frame's cost without the noise of other processes.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::unique_ptr<Engine> MakeEngine(std::unique_ptr<AudioDevice> audio = nullptr,
                                   std::vector<std::string> prefetch = {}) {
  EngineConfig cfg;
  cfg.assetDir = ZV_ASSET_DIR;
  cfg.prefetchScenes = std::move(prefetch);
  cfg.prefs = std::make_unique<MemoryPrefStore>();
  cfg.audio = audio ? std::move(audio) : std::make_unique<NullAudioDevice>();
  cfg.ads = std::make_unique<ads::StandInAdsSdk>();
  cfg.links = std::make_unique<RecordingUrlOpener>();
  cfg.web = std::make_unique<OfflineHttpClient>();
  auto e = std::make_unique<Engine>(DefaultRegistry(), std::move(cfg));
  e->GetLog().SetCapture(false);
  return e;
}

// The Game scene on `level` (0-based) with the accelerator held, as the menu would open it.
std::unique_ptr<Engine> DrivingGame(int level) {
  auto e = MakeEngine();
  e->LoadSceneNow("Boot");
  e->RunFrames(1);
  InstanceManager::Instance(*e)->CurrentLevel = level;
  e->LoadSceneNow("Game");
  e->RunFrames(2);
  e->FindObjectOfType<GameManager>()->CarControllButtions("ForWord");
  return e;
}

// A frame of play on the real Game scene: the longest of them is what a player sees as a hitch.
// When the car wins or dies the level is opened afresh (untimed) and driving goes on.
void BM_GameDrivingFrame(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  auto e = DrivingGame(level);
  double longest = 0;
  int sinceStart = 0;
  for (auto _ : state) {
    double t0 = ThreadCpuSeconds();
    e->Frame(kFrame);
    longest = std::max(longest, ThreadCpuSeconds() - t0);
    auto* car = e->FindObjectOfType<DriveScript>();
    if (++sinceStart > 3600 || !car || car->Finished() || car->IsDead()) {
      state.PauseTiming();
      e = DrivingGame(level);
      sinceStart = 0;
      state.ResumeTiming();
    }
  }
  state.counters["longest_frame_ms"] = longest * 1e3;
}
BENCHMARK(BM_GameDrivingFrame)->Arg(0)->Arg(21)->Unit(benchmark::kMicrosecond);

// A level restart through the pause panel, as a player does it: the loading wait, the load and
// the first frames of the new level. The time reported is the longest single frame (CPU).
void BM_GameLevelStart(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  auto e = DrivingGame(level);
  double worst = 0;
  for (auto _ : state) {
    GameManager* old = e->FindObjectOfType<GameManager>();
    std::uint64_t oldId = old->Obj().Id();  // the new one may take the freed one's address
    old->GameMenu("Restart");
    double longest = 0;
    int framesAfter = -1;
    for (int i = 0; i < 600 && framesAfter < 5; ++i) {
      double t0 = ThreadCpuSeconds();
      e->Frame(kFrame);
      longest = std::max(longest, ThreadCpuSeconds() - t0);
      GameManager* now = e->FindObjectOfType<GameManager>();
      if (framesAfter >= 0 || (now && now->Obj().Id() != oldId)) ++framesAfter;
    }
    if (framesAfter < 5) state.SkipWithError("the level did not restart");
    state.SetIterationTime(longest);
    worst = std::max(worst, longest);
    e->FindObjectOfType<GameManager>()->CarControllButtions("ForWord");
  }
  state.counters["worst_frame_ms"] = worst * 1e3;
}
BENCHMARK(BM_GameLevelStart)->Arg(0)->Arg(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first level start of a run, as a player makes it: the game starts with the scenes parsed
// ahead as the program does (src/app), the boot screen hands over to the menu, the player looks
// at it for a moment and presses the first level's button. The time reported is the longest
// frame's CPU from the press to the level's second frame (the worst of them in "worst_frame_ms");
// "wall_ms", the same frame's wall time on average, would show a wait for the parsing worker.
void BM_GameFirstStart(benchmark::State& state) {
  double wallSum = 0, worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = MakeEngine(nullptr, {kScenesParsedAhead.begin(), kScenesParsedAhead.end()});
    e->LoadSceneNow("Boot");
    for (int i = 0; i < 600 && e->GetScenes().ActiveSceneName() != "Menu"; ++i) e->Frame(kFrame);
    e->RunFrames(2);
    auto* menu = e->FindObjectOfType<MenuManager>();
    if (!menu) {
      state.SkipWithError("the menu did not open");
      break;
    }
    // Far less than a player takes: the boot screen alone shows for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
    menu->LevelSlect(0);
    double longest = 0, longestWall = 0;
    for (int i = 0; i < 3; ++i) {
      auto wall0 = std::chrono::steady_clock::now();
      double t0 = ThreadCpuSeconds();
      e->Frame(kFrame);
      longest = std::max(longest, ThreadCpuSeconds() - t0);
      longestWall =
          std::max(longestWall,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
    }
    wallSum += longestWall;
    worst = std::max(worst, longest);
    if (e->GetScenes().ActiveSceneName() != "Game") state.SkipWithError("the level did not start");
    state.SetIterationTime(longest);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worst * 1e3;
  state.counters["wall_ms"] = benchmark::Counter(wallSum * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GameFirstStart)->UseManualTime()->Unit(benchmark::kMillisecond);

// `objects` tagged "Coin" with a Label each, all but the last under an inactive parent: like the
// 21 courses that stay switched off while one is played.
std::unique_ptr<Engine> MostlyInactive(int objects) {
  auto e = MakeEngine();
  e->LoadSceneFromJson("Big", Json{{"objects", Json::array()}});
  Object* off = e->CreateObject("Off");
  off->SetActive(false);
  for (int i = 0; i < objects; ++i) {
    Object* o = e->CreateObject("Thing" + std::to_string(i), i + 1 < objects ? off : nullptr);
    o->SetTag("Coin");
    o->AddComponent<Label>();
  }
  return e;
}

void BM_FindWithTagMostlyInactive(benchmark::State& state) {
  auto e = MostlyInactive(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e->FindWithTag("Coin"));
}
BENCHMARK(BM_FindWithTagMostlyInactive)->Arg(1000)->Arg(10000);

void BM_FindObjectsWithTagMostlyInactive(benchmark::State& state) {
  auto e = MostlyInactive(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e->FindObjectsWithTag("Coin"));
}
BENCHMARK(BM_FindObjectsWithTagMostlyInactive)->Arg(1000)->Arg(10000);

void BM_FindObjectOfTypeMostlyInactive(benchmark::State& state) {
  auto e = MostlyInactive(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e->FindObjectOfType<Label>());
}
BENCHMARK(BM_FindObjectOfTypeMostlyInactive)->Arg(1000)->Arg(10000);

// Replacing a scene of `roots` untagged roots (each with a child) by an empty one.
void BM_SceneTeardown(benchmark::State& state) {
  const int roots = static_cast<int>(state.range(0));
  auto e = MakeEngine();
  for (auto _ : state) {
    state.PauseTiming();
    e->LoadSceneFromJson("Big", Json{{"objects", Json::array()}});
    for (int i = 0; i < roots; ++i) e->CreateObject("Child", e->CreateObject("Root"));
    state.ResumeTiming();
    e->LoadSceneFromJson("Empty", Json{{"objects", Json::array()}});
  }
}
BENCHMARK(BM_SceneTeardown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The engine hum's pitch, set every physics step, on the device the game would open: OpenAL
// where it opens, else the silent null device, and the benchmark's name says which.
void CarAudioFx(benchmark::State& state, std::unique_ptr<AudioDevice>* device) {
  auto e = MakeEngine(std::move(*device));
  e->LoadSceneNow("Boot");
  e->RunFrames(1);
  auto* audio = AudioManager::Instance(*e);
  audio->PlayClip("CarStat");
  float pitch = 0.56f;
  for (auto _ : state) {
    audio->CarAudioFx(pitch);
    pitch = pitch > 3 ? 0.56f : pitch + 0.01f;
  }
  state.SetLabel(e->GetAudio().Name());
}

const bool kCarAudioRegistered = [] {
  static Log log;
  log.SetCapture(false);
  static std::unique_ptr<AudioDevice> device = CreateOpenAlDevice(log);
  bool real = device->Name() != "null";
  benchmark::RegisterBenchmark(real ? "BM_CarAudioFx/openal" : "BM_CarAudioFx/null-device",
                               CarAudioFx, &device)
      ->Iterations(200000);
  return true;
}();

}  // namespace
}  // namespace zv
