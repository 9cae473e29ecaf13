// Speed of the hot paths: a frame of play, lookups in big scenes, the engine-sound update.
#include <benchmark/benchmark.h>

#include "app/InputScript.h"
#include "app/Registration.h"
#include "level/DriveScript.h"
#include "level/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Widgets.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

std::unique_ptr<Engine> MakeEngine() {
  EngineConfig cfg;
  cfg.assetDir = ZV_ASSET_DIR;
  auto e = std::make_unique<Engine>(DefaultRegistry(), std::move(cfg));
  e->GetLog().SetCapture(false);
  return e;
}

void BM_TestCourseFrame(benchmark::State& state) {
  auto e = MakeEngine();
  e->LoadSceneNow("TestCourse");
  e->RunFrames(2);
  auto* car = e->FindObjectOfType<DriveScript>();
  car->ForwordButtion(1);
  int frames = 0;
  for (auto _ : state) {
    e->Frame(1.0f / 60.0f);
    if (++frames == 600) {  // back to the start before the course runs out
      state.PauseTiming();
      car->Obj().SetPosition({0, 1, 0});
      frames = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_TestCourseFrame)->Unit(benchmark::kMicrosecond);

std::unique_ptr<Engine> BigScene(int objects) {
  auto e = MakeEngine();
  e->LoadSceneFromJson("Big", Json{{"objects", Json::array()}});
  for (int i = 0; i < objects; ++i) {
    Object* o = e->CreateObject("Thing" + std::to_string(i));
    o->SetTag(i % 10 == 0 ? "Coin" : "Untagged");
    if (i % 2 == 0) o->AddComponent<Label>();
  }
  Object* car = e->CreateObject("Car");
  car->SetTag("car");
  car->AddComponent<DriveScript>();
  return e;
}

void BM_FindWithTag(benchmark::State& state) {
  auto e = BigScene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e->FindWithTag("car"));
}
BENCHMARK(BM_FindWithTag)->Arg(1000)->Arg(10000);

void BM_FindObjectOfType(benchmark::State& state) {
  auto e = BigScene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e->FindObjectOfType<DriveScript>());
}
BENCHMARK(BM_FindObjectOfType)->Arg(1000)->Arg(10000);

void BM_CarAudioFx(benchmark::State& state) {
  auto e = MakeEngine();
  e->LoadSceneNow("Boot");
  e->RunFrames(1);
  auto* audio = AudioManager::Instance(*e);
  audio->PlayClip("CarStat");
  float pitch = 0.56f;
  for (auto _ : state) {
    audio->CarAudioFx(pitch);
    pitch = pitch > 3 ? 0.56f : pitch + 0.01f;
  }
}
BENCHMARK(BM_CarAudioFx);

// One minute of game time on the first level with the accelerator held, from boot to the run.
void BM_LevelOneMinute(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto e = MakeEngine();
    e->LoadSceneNow("Boot");
    e->RunFrames(1);
    e->LoadSceneNow("Game");
    e->RunFrames(1);
    e->FindObjectOfType<GameManager>()->CarControllButtions("ForWord");
    state.ResumeTiming();
    e->RunFrames(3600);
  }
}
BENCHMARK(BM_LevelOneMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace zv
