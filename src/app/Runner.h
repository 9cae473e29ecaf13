#pragma once
#include <optional>
#include <string>

namespace zv {

struct RunOptions {
  bool headless = true;
  long long frames = 600;  // headless: how many frames of 1/60 s
  std::string inputFile;
  std::string dataDir;  // preference store folder; empty: the user's data folder
  std::string assetDir;
  std::string scene = "Boot";
  bool silent = false;  // no audio device at all
};

// Parses the command line; nullopt with a message (or the help text) in *message.
std::optional<RunOptions> ParseArgs(int argc, char** argv, std::string* message, int* exitCode);
// Runs the game; returns the process exit code.
int Run(const RunOptions& options);

}  // namespace zv
