/*
 * Checks the game's sound files themselves, not just the code that loads them. One test loads each
 * listed file and measures its format, length, loudness, offset and ends; the other runs the
 * synthesiser program into a temporary folder and compares its files with the stored ones. Both
 * walk the same table, so a sound added there gets both sets of checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Programs.h"
#include "platform/audio/AudioClip.h"

namespace {

const std::filesystem::path kAudioDir = ZV_SOURCE_DIR "/assets/Audio";

// The name is the file name without its extension. Both length limits are inclusive, and the loop
// flag picks which test of the clip's ends applies.
struct Sound {
  const char* name;
  float minSeconds, maxSeconds;
  bool loop;
};

constexpr Sound kSounds[] = {
    {"Click", 0.01f, 0.15f, false},     {"Damage", 0.15f, 0.8f, false},
    {"Coin", 0.2f, 0.8f, false},        {"Upgrated", 0.4f, 1.2f, false},
    {"SprayPaint", 0.5f, 0.75f, false}, {"StartRace", 0.8f, 1.3f, false},
    {"Dead", 1.0f, 1.5f, false},        {"Win", 1.2f, 1.8f, false},
    {"BackGround", 8.0f, 16.0f, true},  {"Engine_01", 0.8f, 1.2f, true},
    {"WinStar", 0.4f, 0.8f, false},     {"SawWhirr", 0.8f, 1.2f, true},
};

TEST(AudioAssets, GameSoundsAreWellFormed) {
  for (const Sound& s : kSounds) {
    SCOPED_TRACE(s.name);
    const auto path = kAudioDir / (std::string(s.name) + ".wav");
    auto clip = zv::LoadWav(path.string());
    ASSERT_NE(clip, nullptr) << path;
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_GE(clip->LengthSeconds(), s.minSeconds);
    EXPECT_LE(clip->LengthSeconds(), s.maxSeconds);

    const auto& x = clip->samples;
    // Two samples are the least that give one step, which the percentile lookup below needs.
    ASSERT_GE(x.size(), 2u);
    int peak = 0;
    double mean = 0;
    std::vector<int> steps;
    for (std::size_t i = 0; i < x.size(); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(x[i])));
      // Dividing while adding keeps the running value a mean on a scale of -1 to 1, so the limit
      // of 0.01 is one percent of full scale.
      mean += x[i] / 32768.0 / static_cast<double>(x.size());
      if (i > 0) steps.push_back(std::abs(x[i] - x[i - 1]));
    }
    // The limit works out at 9830, three tenths of full scale.
    EXPECT_GT(peak, 32768 * 3 / 10) << "too quiet";
    EXPECT_LT(peak, 32700) << "clipped";
    EXPECT_LT(std::abs(mean), 0.01) << "DC offset";
    if (s.loop) {
      // Seamless: stepping from the last sample back to the first is an ordinary step.
      std::nth_element(steps.begin(),
                       steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 99 / 100),
                       steps.end());
      // Compares the seam with the 99th percentile of the steps, not the largest, so a few sharp
      // jumps inside the clip cannot excuse a bad seam. One second at 22050 Hz has 22049 steps,
      // and the index is 21828.
      EXPECT_LE(std::abs(x.back() - x.front()), steps[steps.size() * 99 / 100]);
    } else {
      // One-shots start and end at rest, or they click.
      EXPECT_LT(std::abs(x.front()), 330);
      EXPECT_LT(std::abs(x.back()), 330);
    }
  }
  EXPECT_LT(std::filesystem::file_size(kAudioDir / "BackGround.wav"), 700u * 1024u);
}

// The assets are generated: the synthesiser must reproduce them byte for byte, or someone changed
// it without regenerating (run: zv_synth assets/Audio).
TEST(AudioAssets, SynthesiserReproducesTheCommittedFiles) {
  const std::filesystem::path synth = ZV_BINARY_DIR "/zv_synth";
  if (!std::filesystem::exists(synth)) GTEST_SKIP() << "zv_synth not built at " << synth;
  // A random folder name keeps test runs at the same time out of each other's output.
  std::random_device rd;
  const auto out = std::filesystem::temp_directory_path() / ("zv_synth_" + std::to_string(rd()));
  const std::string cmd =
      zv::test::ProgramCommand(synth.string()) + " '" + out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto read = [](const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  for (const Sound& s : kSounds) {
    const std::string file = std::string(s.name) + ".wav";
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole files as lists of bytes.
    EXPECT_TRUE(read(out / file) == read(kAudioDir / file))
        << file << " differs from zv_synth's output";
  }
  std::filesystem::remove_all(out);
}

}  // namespace
