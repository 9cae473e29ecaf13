#pragma once
// Decoded sound: 16-bit PCM in memory, shared between the asset cache and the voices playing it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zv {

struct AudioClip {
  std::string name;  // file stem ("Coin"), used in logs and by the null device's call record
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved

  int FrameCount() const {
    return channels > 0 ? static_cast<int>(samples.size() / static_cast<std::size_t>(channels)) : 0;
  }
  float LengthSeconds() const;
};

// RIFF WAVE, PCM 8 or 16 bit, mono or stereo (plain or WAVE_FORMAT_EXTENSIBLE header).
// Returns nullptr for a missing, truncated or unsupported file.
std::shared_ptr<AudioClip> LoadWav(const std::string& filePath);

// The same parser over bytes already in memory; `name` becomes the clip's name.
std::shared_ptr<AudioClip> LoadWavFromMemory(std::span<const std::uint8_t> bytes, std::string name);

}  // namespace zv
