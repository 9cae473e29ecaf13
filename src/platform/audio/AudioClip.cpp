/*
 * Turns the bytes of a WAVE file into interleaved 16-bit samples. LoadWav reads the whole file and
 * passes the bytes to LoadWavFromMemory, which walks the chunks, has ParseFmt check the format
 * chunk and converts the data chunk after the walk is over. Because conversion waits, the two
 * chunks may come in either order. A rejected input gives nullptr without a reason, so callers
 * must add their own context when they log it.
 */
#include "platform/audio/AudioClip.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace zv {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Anything above this is a corrupt header, not a real recording.
constexpr std::uint32_t kMaxSampleRate = 384000;

std::uint16_t Read16(const std::uint8_t* p) {
  // Builds the value from single bytes, so the host's byte order doesn't matter: 0x44 0xAC gives
  // 0xAC44, which is 44100.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* p) {
  // Each byte is widened before the shift; a promoted int would overflow when a byte of 0x80 or
  // more moves up by 24.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsId(const std::uint8_t* p, const char* id) {
  return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

struct Format {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
};

std::optional<Format> ParseFmt(std::span<const std::uint8_t> fmt) {
  if (fmt.size() < 16) return std::nullopt;
  const std::uint8_t* p = fmt.data();
  std::uint16_t tag = Read16(p);
  const std::uint16_t channels = Read16(p + 2);
  const std::uint32_t rate = Read32(p + 4);
  const std::uint16_t blockAlign = Read16(p + 12);
  const std::uint16_t bits = Read16(p + 14);
  if (tag == kFormatExtensible) {
    // cbSize, valid bits, channel mask, then the sub-format GUID whose first word is the tag.
    if (fmt.size() < 40 || Read16(p + 16) < 22) return std::nullopt;
    static constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (int i = 0; i < 14; ++i) {
      // The first GUID word counts as a format tag only when the other 14 bytes match.
      if (p[26 + i] != kGuidTail[i]) return std::nullopt;
    }
    tag = Read16(p + 24);
  }
  if (tag != kFormatPcm) return std::nullopt;
  if (channels != 1 && channels != 2) return std::nullopt;
  if (bits != 8 && bits != 16) return std::nullopt;
  if (rate == 0 || rate > kMaxSampleRate) return std::nullopt;
  // The declared frame size must agree with the one the loader computes, for example 2 channels *
  // 16 bits / 8 = 4 bytes.
  if (blockAlign != channels * bits / 8) return std::nullopt;
  return Format{channels, static_cast<int>(rate), bits};
}

}  // namespace

float AudioClip::LengthSeconds() const {
  if (sampleRate <= 0) return 0.0f;
  return static_cast<float>(FrameCount()) / static_cast<float>(sampleRate);
}

std::shared_ptr<AudioClip> LoadWavFromMemory(std::span<const std::uint8_t> bytes,
                                             std::string name) {
  if (bytes.size() < 12 || !IsId(bytes.data(), "RIFF") || !IsId(bytes.data() + 8, "WAVE")) {
    return nullptr;
  }
  // The RIFF size field is often wrong in files from streaming writers, so walk the chunks
  // against the real byte count instead.
  std::optional<Format> format;
  std::span<const std::uint8_t> data;
  bool haveData = false;
  std::size_t pos = 12;
  // pos must not exceed the byte count here, or this unsigned subtraction would wrap to a huge
  // number.
  while (bytes.size() - pos >= 8) {
    const std::uint8_t* header = bytes.data() + pos;
    const std::size_t size = Read32(header + 4);
    pos += 8;
    // Compares with what is left instead of computing pos + size, so a huge declared size can't
    // overflow the sum.
    if (size > bytes.size() - pos) return nullptr;  // truncated
    const auto body = bytes.subspan(pos, size);
    if (IsId(header, "fmt ")) {
      if (format) return nullptr;
      format = ParseFmt(body);
      if (!format) return nullptr;
    } else if (IsId(header, "data")) {
      // A flag rather than data.empty(), because an empty data chunk is accepted and gives a clip
      // with no samples.
      if (haveData) return nullptr;
      data = body;
      haveData = true;
    }
    // Chunks are word aligned; a missing pad byte at the very end is harmless.
    pos += size + (size & 1);
    // With the pad byte missing, pos ends up one past the end, so the loop has to stop before its
    // condition subtracts.
    if (pos >= bytes.size()) break;
  }
  if (pos < bytes.size() && bytes.size() - pos < 8) return nullptr;  // a cut-off chunk header
  if (!format || !haveData) return nullptr;

  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = format->sampleRate;
  clip->channels = format->channels;
  const std::size_t bytesPerSample = static_cast<std::size_t>(format->bitsPerSample / 8);
  // Can't be zero, since ParseFmt lets through only 1 or 2 channels of 8 or 16 bits.
  const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(format->channels);
  // A partial frame at the end is dropped rather than played as noise.
  const std::size_t sampleCount =
      data.size() / frameBytes * static_cast<std::size_t>(format->channels);
  // Ten bytes of 16-bit stereo hold 10 / 4 = 2 whole frames, so 4 samples; the last two bytes are
  // ignored.
  clip->samples.resize(sampleCount);
  for (std::size_t i = 0; i < sampleCount; ++i) {
    if (bytesPerSample == 1) {
      // Moves the midpoint to zero and scales up: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      clip->samples[i] = static_cast<std::int16_t>((data[i] - 128) * 256);  // 8-bit is unsigned
    } else {
      clip->samples[i] = static_cast<std::int16_t>(Read16(data.data() + 2 * i));
    }
  }
  return clip;
}

std::shared_ptr<AudioClip> LoadWav(const std::string& filePath) {
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing.
  if (!std::filesystem::is_regular_file(filePath, ec)) return nullptr;
  std::ifstream in(filePath, std::ios::binary);
  if (!in) return nullptr;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  return LoadWavFromMemory(bytes, std::filesystem::path(filePath).stem().string());
}

}  // namespace zv
