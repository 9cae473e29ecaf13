#pragma once
// Shared fixtures: an engine on the headless backends, scenes written to a temporary asset
// folder, and a component that records the moments it hears.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Programs.h"
#include "app/Registration.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/MemoryPrefStore.h"

namespace zv::test {

// Records each moment as "<object>.<moment>" into a list the test owns.
class Recorder : public Component {
 public:
  static void Describe(TypeBuilder<Recorder>& t) { t.Field("label", &Recorder::label); }
  static std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
  }
  std::string label;
  void Note(const char* m) { Events().push_back((label.empty() ? Obj().Name() : label) + "." + m); }
  void OnCreate() override { Note("create"); }
  void OnStart() override { Note("start"); }
  void OnFrame() override { Note("frame"); }
  void OnPhysicsStep() override { Note("physics"); }
  void OnDestroy() override { Note("destroy"); }
};

inline const ComponentRegistry& TestRegistry() {
  static const ComponentRegistry r = [] {
    ComponentRegistry reg;
    RegisterAll(reg);
    reg.Add<Recorder>("Recorder");
    return reg;
  }();
  return r;
}

// A temporary folder laid out like assets/, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      path_ = base / ("zarvolt-test-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter()++) + "-" + std::to_string(i));
      if (std::filesystem::create_directories(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& rel, const std::string& text) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }

 private:
  static int& counter() {
    static int c = 0;
    return c;
  }
  std::filesystem::path path_;
};

// The tests' headless backends, for whatever a rig leaves unset: preferences in memory, the
// recording sound device, the stand-in ads network, the recording link opener, no network.
inline std::unique_ptr<Engine> MakeEngine(EngineConfig cfg,
                                          const ComponentRegistry& registry = TestRegistry()) {
  bool anyPrefs = cfg.prefs || cfg.makePrefs, anyAudio = cfg.audio || cfg.makeAudio;
  bool anyLinks = cfg.links || cfg.makeLinks, anyWeb = cfg.web || cfg.makeWeb;
  if (!anyPrefs) cfg.prefs = std::make_unique<MemoryPrefStore>();
  if (!anyAudio) cfg.audio = std::make_unique<RecordingAudioDevice>();
  if (!cfg.ads) cfg.ads = std::make_unique<ads::StandInAdsSdk>();
  if (!anyLinks) cfg.links = std::make_unique<RecordingUrlOpener>();
  if (!anyWeb) cfg.web = std::make_unique<OfflineHttpClient>();
  return std::make_unique<Engine>(registry, std::move(cfg));
}

struct TestEngine {
  explicit TestEngine(std::filesystem::path assets = ZV_SOURCE_DIR "/assets") {
    EngineConfig cfg;
    cfg.assetDir = std::move(assets);
    auto p = std::make_unique<MemoryPrefStore>();
    prefs = p.get();
    cfg.prefs = std::move(p);
    auto a = std::make_unique<RecordingAudioDevice>();
    audio = a.get();
    cfg.audio = std::move(a);
    engine = MakeEngine(std::move(cfg));
    Recorder::Events().clear();
  }
  Engine& operator*() { return *engine; }
  Engine* operator->() { return engine.get(); }
  // Loads scene data given as JSON text; fails the test on bad data.
  bool Load(const std::string& name, const std::string& json) {
    return engine->LoadSceneFromJson(name, Json::parse(json), name + ".json");
  }
  void Frames(int n) { engine->RunFrames(n); }

  std::unique_ptr<Engine> engine;
  MemoryPrefStore* prefs = nullptr;
  RecordingAudioDevice* audio = nullptr;
};

struct RunResult {
  int code = -1;
  std::string err;
};

// Runs the game binary with `env` (arguments of env(1)) and `args`; its standard error comes
// back, standard output is dropped. The services point at placeholder hosts, so the game sends
// nothing off the machine unless `env` points them elsewhere.
inline RunResult RunBinary(const std::string& args, const std::string& env = "") {
  std::string cmd =
      "env ZARVOLT_GEO_URL=https://geo.test.invalid/json "
      "ZARVOLT_PROMOTION_SERVER=https://promo.test.invalid env " +
      env + " ALSOFT_DRIVERS=null " + ProgramCommand(ZV_BINARY_DIR "/zarvolt") + " " + args +
      " 2>&1 >/dev/null";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.err.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace zv::test
