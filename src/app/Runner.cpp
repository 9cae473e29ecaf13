#include "app/Runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/FrameStats.h"
#include "app/InputScript.h"
#include "app/Registration.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/OpenAlDevice.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/engine/Engine.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/FilePrefStore.h"

#ifndef ZV_ASSET_DIR
#define ZV_ASSET_DIR "assets"
#endif

namespace zv {

namespace {
const char* kUsage =
    "usage: zarvolt [--headless] [--frames N] [--screenshot FILE] [--input FILE] [--data DIR]\n"
    "               [--assets DIR] [--scene NAME] [--silent] [--realtime] [--frame-stats]\n"
    "  --headless         run without a window, frames of 1/60 s, engine log on standard error\n"
    "  --frames N         stop after N frames (headless default 600; a window runs until closed)\n"
    "  --screenshot FILE  window: write a PNG of the last frame, then exit\n"
    "  --input FILE       timed inputs, applied before the frame they name (see the README)\n"
    "  --data DIR         folder of the saved progress (default $ZARVOLT_DATA, else\n"
    "                     $XDG_DATA_HOME/zarvolt or ~/.local/share/zarvolt)\n"
    "  --assets DIR       game data folder (default: the source tree's assets)\n"
    "  --scene NAME       first scene (default Boot)\n"
    "  --silent           no sound device\n"
    "  --realtime         headless: keep pace with the clock, 1/60 s a frame (replies from\n"
    "                     servers then arrive after as many frames as in play)\n"
    "  --frame-stats      at exit, print the min / median / 95th percentile frame time\n"
    "                     (a window's frames timed with the drawing finished)\n";

// True if `dir` is a folder or could be made one: the nearest part of it that exists is a folder.
// A data folder naming a file would otherwise fail, and log, at every save.
bool CanBeFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
    auto st = std::filesystem::status(p, ec);
    if (std::filesystem::exists(st)) return std::filesystem::is_directory(st);
    if (p == p.parent_path()) break;
  }
  return true;  // a relative path whose first part does not exist yet
}

constexpr float kHeadlessFrame = 1.0f / 60.0f;

// The two service addresses of the build, replaced for one run by the environment; an empty
// value leaves the build's address.
void ApplyServiceOverrides(AppSettings& settings) {
  if (const char* v = std::getenv("ZARVOLT_GEO_URL"); v && *v) settings.geoLookupUrl = v;
  if (const char* v = std::getenv("ZARVOLT_PROMOTION_SERVER"); v && *v)
    settings.promotionServerBase = v;
}
// A longer frame (a stall, a dragged window) is played as this much, so physics stays sane.
constexpr double kLongestFrame = 0.1;

int RunInWindow(Engine& engine, DesktopWindow* window, InputScript& script,
                const RunOptions& options) {
  std::string error;
  engine.onEndOfFrame = [window](Engine&) { window->Draw(); };
  auto save = [&] {
    if (window->SaveScreenshot(options.screenshot, &error)) return true;
    std::cerr << "zarvolt: " << error << "\n";
    return false;
  };
  bool saved = false, ok = true;
  double last = window->Seconds();
  FrameStats stats;
  double frameStart = last;
  for (long long i = 0; !options.framesGiven || i < options.frames; ++i) {
    window->HandleEvents();
    if (engine.QuitRequested()) break;
    script.Apply(engine, engine.GetTime().FrameCount() + 1);
    double now = window->Seconds();
    double dt = i == 0 ? kHeadlessFrame : std::clamp(now - last, 0.0, kLongestFrame);
    last = now;
    engine.Frame(static_cast<float>(dt));
    if (!engine.FatalError().empty()) {
      std::cerr << "zarvolt: " << engine.FatalError() << "\n";
      engine.onEndOfFrame = nullptr;
      return 2;
    }
    // Read before the swap: afterwards the back buffer's contents are undefined.
    if (!options.screenshot.empty() && options.framesGiven && i + 1 == options.frames) {
      ok = save();
      saved = true;
    }
    window->Present();
    if (options.frameStats) {
      // The swap only queues the drawing; waiting for it makes the time what the player sees.
      window->Finish();
      double end = window->Seconds();
      stats.Add(end - frameStart);
      frameStart = end;
    }
  }
  if (options.frameStats) std::cerr << "zarvolt: " << stats.Line() << "\n";
  if (!options.screenshot.empty() && !saved) {
    window->Draw();
    ok = save();
  }
  engine.onEndOfFrame = nullptr;
  engine.Shutdown();
  return ok ? 0 : 1;
}
}  // namespace

std::optional<RunOptions> ParseArgs(int argc, char** argv, std::string* message, int* exitCode) {
  RunOptions o;
  o.assetDir = ZV_ASSET_DIR;
  if (const char* d = std::getenv("ZARVOLT_DATA"); d && *d) o.dataDir = d;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--silent") {
      o.silent = true;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--frame-stats") {
      o.frameStats = true;
    } else if (a == "--frames" && value(v)) {
      // Digits only: no sign, no spaces, no empty text; strtoll's saturation is not a value.
      bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
      errno = 0;
      long long n = digits ? std::strtoll(v.c_str(), nullptr, 10) : -1;
      if (!digits || errno == ERANGE || n > kMaxFrames) {
        *message = "zarvolt: --frames needs a whole number from 0 to " +
                   std::to_string(kMaxFrames) + "\n" + kUsage;
        *exitCode = 64;
        return std::nullopt;
      }
      o.frames = n;
      o.framesGiven = true;
    } else if (a == "--screenshot" && value(v)) {
      o.screenshot = v;
    } else if (a == "--input" && value(v)) {
      o.inputFile = v;
    } else if (a == "--data" && value(v)) {
      o.dataDir = v;
    } else if (a == "--assets" && value(v)) {
      o.assetDir = v;
    } else if (a == "--scene" && value(v)) {
      o.scene = v;
    } else if (a == "--help" || a == "-h") {
      *message = kUsage;
      *exitCode = 0;
      return std::nullopt;
    } else {
      *message = "zarvolt: unknown or incomplete option \"" + a + "\"\n" + kUsage;
      *exitCode = 64;
      return std::nullopt;
    }
  }
  if (!o.dataDir.empty() && !CanBeFolder(o.dataDir)) {
    *message = "zarvolt: the data folder \"" + o.dataDir + "\" is not a folder\n" + kUsage;
    *exitCode = 64;
    return std::nullopt;
  }
  return o;
}

int Run(const RunOptions& options) {
  InputScript script;
  std::string error;
  if (!options.inputFile.empty() && !script.LoadFile(options.inputFile, &error)) {
    std::cerr << "zarvolt: " << error << "\n";
    return 64;
  }

  EngineConfig config;
  config.assetDir = options.assetDir;
  std::string dataDir =
      options.dataDir.empty() ? FilePrefStore::DefaultFolder().string() : options.dataDir;
  config.makePrefs = [dataDir](Log& log) { return std::make_unique<FilePrefStore>(dataDir, log); };
  // The game's backends. The silent device keeps no record of what it was asked, so a run
  // without sound can last for ever; the ads network is the stand-in until a real SDK is wired.
  if (options.silent)
    config.audio = std::make_unique<NullAudioDevice>();
  else
    config.makeAudio = [](Log& log) { return CreateOpenAlDevice(log); };
  config.ads = std::make_unique<ads::StandInAdsSdk>();
  config.makeLinks = [](Log& log) { return std::make_unique<SystemUrlOpener>(log); };
  ApplyServiceOverrides(config.settings);
  config.prefetchScenes.assign(kScenesParsedAhead.begin(), kScenesParsedAhead.end());
  CurlHttpClient::Options web;
  // Services on this machine (a local test server) are reachable without any other network.
  web.loopbackIsNetwork = IsLoopbackUrl(config.settings.geoLookupUrl) &&
                          IsLoopbackUrl(config.settings.promotionServerBase);
  config.makeWeb = [web](Log&) { return std::make_unique<CurlHttpClient>(web); };

  // Log lines go out as they are written, so a tester sees them while the game runs.
  Engine engine(DefaultRegistry(), std::move(config));
  for (auto& e : engine.GetLog().Captured()) std::cerr << Log::Format(e) << "\n";
  engine.GetLog().ClearCaptured();
  engine.GetLog().SetCapture(false);
  engine.GetLog().AddSink([](const LogEntry& e) { std::cerr << Log::Format(e) << "\n"; });

  // The window before the scene: without a display the run stops at once, saying why.
  std::unique_ptr<DesktopWindow> window;
  if (!options.headless) {
    window = DesktopWindow::Open(engine, &error);
    if (!window) {
      std::cerr << "zarvolt: " << error << "; use --headless to run without a window\n";
      return kExitNoDisplay;
    }
  }
  if (!engine.LoadSceneNow(options.scene)) {
    std::cerr << "zarvolt: " << engine.FatalError() << "\n";
    return 2;
  }
  if (window) return RunInWindow(engine, window.get(), script, options);
  const auto started = std::chrono::steady_clock::now();
  const std::chrono::duration<double> frameLength(kHeadlessFrame);
  FrameStats stats;
  for (long long i = 0; i < options.frames && !engine.QuitRequested(); ++i) {
    if (options.realtime)
      std::this_thread::sleep_until(started +
                                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        frameLength * static_cast<double>(i)));
    script.Apply(engine, engine.GetTime().FrameCount() + 1);
    auto start = std::chrono::steady_clock::now();
    engine.Frame(kHeadlessFrame);
    if (options.frameStats)
      stats.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!engine.FatalError().empty()) {
      std::cerr << "zarvolt: " << engine.FatalError() << "\n";
      return 2;
    }
  }
  if (options.frameStats) std::cerr << "zarvolt: " << stats.Line() << "\n";
  engine.Shutdown();
  return 0;
}

}  // namespace zv
