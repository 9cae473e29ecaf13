#pragma once
// How tests start the programs this build made (the game, the synthesiser, the audio probe): a
// cross-build's programs cannot run here directly, so they go through the same emulator that
// runs the tests (CMAKE_CROSSCOMPILING_EMULATOR, handed in as ZV_PROGRAM_PREFIX).
#include <string>

#ifndef ZV_PROGRAM_PREFIX
#define ZV_PROGRAM_PREFIX ""
#endif

namespace zv::test {

// True in a cross-build, whose programs run on an emulator.
inline constexpr bool kProgramsEmulated = sizeof(ZV_PROGRAM_PREFIX) > 1;

// The shell words that run `path`, quoted; arguments follow after a space.
inline std::string ProgramCommand(const std::string& path) {
  return std::string(ZV_PROGRAM_PREFIX) + "'" + path + "'";
}

}  // namespace zv::test
