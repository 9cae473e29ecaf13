#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct RunOptions {
  bool headless = false;
  long long frames = 600;    // headless: how many frames of 1/60 s
  bool framesGiven = false;  // a window runs until closed unless --frames says otherwise
  std::string screenshot;    // window: a PNG of the last frame, written at the end
  std::string inputFile;
  std::string dataDir;  // preference store folder; empty: the user's data folder
  std::string assetDir;
  std::string scene = "Boot";
  bool silent = false;      // no audio device at all
  bool realtime = false;    // headless: each frame also lasts 1/60 s of wall time
  bool frameStats = false;  // min / median / 95th percentile frame time on standard error at exit
};

// --frames accepts 0 to this (about 19 days at 60 frames a second).
constexpr long long kMaxFrames = 100'000'000;
// Parses the command line; nullopt with a message (or the help text) in *message. Refuses
// (exit code 64, with the usage text) values out of range and a data folder that is a file.
std::optional<RunOptions> ParseArgs(int argc, char** argv, std::string* message, int* exitCode);
// The scenes that follow the first, parsed on a worker while the boot screen and the menu play,
// so the first level start only builds its scene.
constexpr std::array<std::string_view, 2> kScenesParsedAhead = {"Menu", "Game"};
// Exit code when no window can be opened.
constexpr int kExitNoDisplay = 69;
// Runs the game; returns the process exit code.
int Run(const RunOptions& options);

}  // namespace zv
