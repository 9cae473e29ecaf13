// Plays one level of the Game scene headless with a chosen car and input script, and says how the
// run ended: the tool behind the course scripts in tests/data/courses (tools/course_search.py
// drives it to find and check them).
//
//   zv_course_run --level N --car C [--script FILE | --hold] [--trace EVERY] [--max SECONDS]
//   zv_course_run --batch      runs read from standard input: "run N C", script lines, "end"
//
// A run boots the game, sets the chosen level and car in the progress store and loads "Game";
// script frames count from 1 at the first frame of the Game scene. One line per run:
//   result won|dead|stuck|timeout time=<s> coins=<got>/<total> frame=<n> z=<m> y=<m>
// "stuck" is the stuck button shown for 3 s on end; --trace prints the car every EVERY frames.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/InputScript.h"
#include "app/Registration.h"
#include "level/DriveScript.h"
#include "level/GameManager.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/MemoryPrefStore.h"
#include "services/InstanceManager.h"

#ifndef ZV_ASSET_DIR
#define ZV_ASSET_DIR "assets"
#endif

namespace zv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kStuckFrames = 180;

struct Options {
  int level = 0, car = 0, trace = 0;
  float maxSeconds = 0;  // 0: the level's goal plus a margin
  std::string assets = ZV_ASSET_DIR;
};

bool Shown(Engine& e, const char* path) {
  Object* o = FindByPath(e, path);
  return o && o->ActiveInHierarchy();
}

std::string Play(const Options& o, const std::string& scriptText) {
  InputScript script;
  std::string error;
  if (!script.Parse(scriptText, &error)) return "error " + error;
  EngineConfig cfg;
  cfg.assetDir = o.assets;
  cfg.prefs = std::make_unique<MemoryPrefStore>();
  cfg.audio = std::make_unique<NullAudioDevice>();
  // The tests' headless backends: the stand-in ads network, no links opened, no network.
  cfg.ads = std::make_unique<ads::StandInAdsSdk>();
  cfg.links = std::make_unique<RecordingUrlOpener>();
  cfg.web = std::make_unique<OfflineHttpClient>();
  Engine e(DefaultRegistry(), std::move(cfg));
  e.GetLog().SetCapture(false);
  if (!e.LoadSceneNow("Boot")) return "error " + e.FatalError();
  e.Frame(kFrame);
  InstanceManager* store = InstanceManager::Instance(e);
  if (!store) return "error no progress store";
  store->CurrentLevel = o.level;
  store->LastCarSlected = o.car;
  if (!e.LoadSceneNow("Game")) return "error " + e.FatalError();
  auto* manager = e.FindObjectOfType<GameManager>();
  auto* drive = e.FindObjectOfType<DriveScript>();
  if (!manager || !drive) return "error no level manager or car";
  float goal = manager->TimeGoals()[o.level];
  int limit = static_cast<int>((o.maxSeconds > 0 ? o.maxSeconds : goal * 1.3f + 8) * 60);
  const char* outcome = "timeout";
  int frame = 1, stuck = 0;
  for (; frame <= limit; ++frame) {
    script.Apply(e, frame);
    e.Frame(kFrame);
    if (!e.FatalError().empty()) return "error " + e.FatalError();
    if (o.trace && frame % o.trace == 0) {
      Vec3 p = drive->Obj().Position();
      Vec3 f = drive->Obj().Forward();
      float pitch = std::atan2(f.y, f.z) * 57.29578f;
      Vec3 v = drive->Body()->Velocity();
      bool ground = !drive->Wheels().empty() && drive->Wheels().back()->IsGrounded();
      std::printf("trace %d z=%.2f y=%.2f pitch=%.1f v=%.2f vy=%.2f w=%.2f ground=%d coins=%d\n",
                  frame, p.z, p.y, pitch, v.Length(), v.y, drive->Body()->AngularVelocity().x,
                  ground, manager->CoinsCollected());
    }
    if (Shown(e, "/Canvas/WinPanel")) {
      outcome = "won";
      break;
    }
    if (Shown(e, "/Canvas/DeadPanel")) {
      outcome = "dead";
      break;
    }
    stuck = Shown(e, "/Canvas/MainPanel/Boom") ? stuck + 1 : 0;
    if (stuck >= kStuckFrames) {
      outcome = "stuck";
      break;
    }
  }
  Vec3 p = drive->Obj().Position();
  char line[256];
  std::snprintf(line, sizeof line,
                "result %s time=%.3f coins=%d/%d frame=%d z=%.2f y=%.2f goal=%.0f", outcome,
                manager->Timer(), manager->CoinsCollected(), manager->TotalCoins(), frame, p.z, p.y,
                goal);
  return line;
}

int Main(int argc, char** argv) {
  Options o;
  std::string scriptFile;
  bool hold = false, batch = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--level")
      o.level = std::atoi(next().c_str());
    else if (a == "--car")
      o.car = std::atoi(next().c_str());
    else if (a == "--script")
      scriptFile = next();
    else if (a == "--hold")
      hold = true;
    else if (a == "--trace")
      o.trace = std::atoi(next().c_str());
    else if (a == "--max")
      o.maxSeconds = std::strtof(next().c_str(), nullptr);
    else if (a == "--assets")
      o.assets = next();
    else if (a == "--batch")
      batch = true;
    else {
      std::fprintf(stderr, "zv_course_run: unknown option %s\n", a.c_str());
      return 64;
    }
  }
  if (batch) {
    std::string line, text;
    Options run = o;
    while (std::getline(std::cin, line)) {
      std::istringstream ls(line);
      std::string word;
      ls >> word;
      if (word == "run") {
        ls >> run.level >> run.car;
        text.clear();
      } else if (word == "end") {
        std::printf("%s\n", Play(run, text).c_str());
        std::fflush(stdout);
      } else {
        text += line + "\n";
      }
    }
    return 0;
  }
  std::string text = hold ? "1 press /Canvas/MainPanel/Accelerate\n" : "";
  if (!scriptFile.empty()) {
    InputScript check;
    std::string error;
    if (!check.LoadFile(scriptFile, &error)) {
      std::fprintf(stderr, "zv_course_run: %s\n", error.c_str());
      return 64;
    }
    std::ifstream in(scriptFile);
    std::stringstream ss;
    ss << in.rdbuf();
    text += ss.str();
  }
  std::string r = Play(o, text);
  std::printf("%s\n", r.c_str());
  return r.rfind("error", 0) == 0 ? 2 : 0;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) { return zv::Main(argc, argv); }
