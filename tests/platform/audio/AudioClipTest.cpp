/*
 * Builds WAV files byte by byte in memory and checks what the loader makes of them. Small helpers
 * stack up: integers and ids go into chunks, chunks go into a RIFF file, and a test can distort
 * one field at a time. Good files must decode to exact 16-bit samples, and broken or unsupported
 * ones must give a null clip. Most tests load from memory, while those about file names and paths
 * go through a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as RIFF files need: 0x1234 becomes 34 12. Bits above the lower
// sixteen are dropped.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Copies exactly four characters without a terminator, so shorter ids must be padded by the
// caller, as "fmt " is.
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}

// A chunk with its real size unless told otherwise; odd sizes get their pad byte.
Bytes Chunk(const char* id, const Bytes& body, std::int64_t size = -1, bool pad = true) {
  Bytes b;
  PutId(b, id);
  // The size parameter is 64 bits wide so that 0xFFFFFFFF stays a real value and does not turn
  // into the -1 that means "use the body's size". The pad byte is not counted in the field.
  Put32(b, static_cast<std::uint32_t>(size < 0 ? body.size() : size));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && body.size() % 2) b.push_back(0);
  return b;
}

Bytes Fmt(int tag, int channels, int rate, int bits, int blockAlign = -1) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // The usual frame size in bytes: 2 channels of 16 bits give 4. Tests pass their own value to
  // make the header contradict itself.
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  Put32(b, static_cast<std::uint32_t>(static_cast<std::int64_t>(rate) *
                                      blockAlign));  // absurd rates wrap as a file would
  Put16(b, blockAlign);
  Put16(b, bits);
  return b;
}

// WAVE_FORMAT_EXTENSIBLE carrying `subTag` in its sub-format GUID (1 = PCM, 3 = float).
Bytes FmtExtensible(int channels, int rate, int bits, int subTag) {
  Bytes b = Fmt(0xFFFE, channels, rate, bits);
  // The number of bytes that follow this field: 2 for the bits, 4 for the channel mask, 2 for the
  // sub-format tag and 14 for the tail.
  Put16(b, 22);
  Put16(b, bits);
  Put32(b, channels == 2 ? 3 : 4);
  Put16(b, subTag);
  const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  b.insert(b.end(), tail, tail + 14);
  return b;
}

Bytes Pcm16(const std::vector<int>& samples) {
  Bytes b;
  // The cast keeps the two's complement pattern of negative samples: -1000 is stored as 0xFC18.
  for (int s : samples) Put16(b, static_cast<std::uint16_t>(s));
  return b;
}

Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes body;
  PutId(body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutId(b, "RIFF");
  // The size covers the form id and the chunks but not the eight bytes of the RIFF header itself.
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Owns a randomly named folder for one test and deletes it with its contents when it goes out of
// scope, also when an ASSERT returns early. Paths it hands out are valid only until then.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("zv_wav_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const auto p = path_ / name;
    // The stream is a temporary that closes at the end of this statement, so the whole file is
    // written before the path is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file and what it must decode to. Samples are interleaved, left and right in turn for stereo.
struct GoodCase {
  const char* what;
  Bytes file;
  int rate;
  int channels;
  std::vector<std::int16_t> samples;
};

TEST(LoadWav, DecodesSupportedLayouts) {
  // 8-bit samples are centred on 128 and scaled by 256: 255 becomes 127 * 256 = 32512, 0 becomes
  // -32768 and 129 becomes 256. In the partial frame row, five bytes at four bytes a frame leave
  // one frame, and the ninth value is lost.
  const std::vector<GoodCase> cases = {
      {"16-bit mono",
       Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Pcm16({0, 1000, -1000, 32767, -32768}))}),
       22050, 1, {0, 1000, -1000, 32767, -32768}},
      {"8-bit stereo is unsigned",
       Riff({Chunk("fmt ", Fmt(1, 2, 11025, 8)), Chunk("data", {128, 255, 0, 129})}),
       11025, 2, {0, 32512, -32768, 256}},
      {"extensible header, metadata chunks and an odd chunk with its pad byte",
       Riff({Chunk("LIST", {'I', 'N', 'F', 'O'}), Chunk("fmt ", FmtExtensible(2, 44100, 16, 1)),
             Chunk("junk", {1, 2, 3}), Chunk("data", Pcm16({5, -5, 7, -7}))}),
       44100, 2, {5, -5, 7, -7}},
      {"data before fmt", Riff({Chunk("data", Pcm16({3, 4})), Chunk("fmt ", Fmt(1, 1, 8000, 16))}),
       8000, 1, {3, 4}},
      {"a partial frame at the end is dropped",
       Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 0, 2, 0, 9})}), 22050, 2,
       {1, 2}},
      {"last odd chunk without its pad byte",
       Riff({Chunk("fmt ", Fmt(1, 1, 22050, 8)), Chunk("data", {128, 129, 127}, -1, false)}),
       22050, 1, {0, 256, -256}},
      {"RIFF size field wrong, as streaming writers leave it", [] {
         Bytes b = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Pcm16({1, 2}))});
         // Bytes 4 to 7 hold the RIFF size. The chunks still fit the real data, so the loader must
         // go by the bytes it has.
         b[4] = b[5] = b[6] = b[7] = 0xFF;
         return b;
       }(), 22050, 1, {1, 2}},
  };
  TempDir dir;
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto clip = zv::LoadWav(dir.Write("Tone.wav", c.file));
    ASSERT_NE(clip, nullptr);
    // The clip is named after the file, without folder or extension.
    EXPECT_EQ(clip->name, "Tone");
    EXPECT_EQ(clip->sampleRate, c.rate);
    EXPECT_EQ(clip->channels, c.channels);
    EXPECT_EQ(clip->samples, c.samples);
  }
}

TEST(LoadWav, LengthCountsFramesNotSamples) {
  // Twelve samples in two channels are six frames, and at 4 Hz they last 1.5 seconds. Counting
  // samples would give 3.
  auto clip =
      zv::LoadWavFromMemory(Riff({Chunk("fmt ", Fmt(1, 2, 4, 16)),
                                  Chunk("data", Pcm16({1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}))}),
                            "x");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->FrameCount(), 6);
  EXPECT_FLOAT_EQ(clip->LengthSeconds(), 1.5f);
}

TEST(LoadWav, MissingFileOrDirectoryIsNull) {
  TempDir dir;
  EXPECT_EQ(zv::LoadWav((dir.Path() / "nope.wav").string()), nullptr);
  // The folder does exist, so checking only that the path exists would not be enough.
  EXPECT_EQ(zv::LoadWav(dir.Path().string()), nullptr);
}

TEST(LoadWav, RejectsBrokenOrUnsupportedFiles) {
  // Valid parts that the rows below combine with a broken or missing one, so a rejection can be
  // put down to that part.
  const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 22050, 16));
  const Bytes data = Chunk("data", Pcm16({1, 2, 3, 4}));
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"only the RIFF tag", {'R', 'I', 'F', 'F', 4, 0, 0, 0}},
      {"not a WAVE form", Riff({fmt, data}, "AVI ")},
      {"RIFX (big endian)", [&] {
         Bytes b = Riff({fmt, data});
         b[3] = 'X';
         return b;
       }()},
      {"no fmt chunk", Riff({data})},
      {"no data chunk", Riff({fmt})},
      {"fmt chunk too short", Riff({Chunk("fmt ", Bytes(14, 1)), data})},
      {"IEEE float", Riff({Chunk("fmt ", Fmt(3, 1, 22050, 32)), data})},
      {"extensible float", Riff({Chunk("fmt ", FmtExtensible(1, 22050, 32, 3)), data})},
      {"extensible header cut short", Riff({Chunk("fmt ", Bytes(Fmt(0xFFFE, 1, 22050, 16))), data})},
      {"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 24)), data})},
      {"3 channels", Riff({Chunk("fmt ", Fmt(1, 3, 22050, 16)), data})},
      {"0 channels", Riff({Chunk("fmt ", Fmt(1, 0, 22050, 16, 2)), data})},
      {"sample rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), data})},
      {"absurd sample rate", Riff({Chunk("fmt ", Fmt(1, 1, 0x7FFFFFFF, 16)), data})},
      {"block align disagrees with the format", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16, 2)), data})},
      {"data size past the end", Riff({fmt, Chunk("data", Pcm16({1, 2}), 400)})},
      {"chunk size 0xFFFFFFFF", Riff({Chunk("LIST", {}, 0xFFFFFFFF), fmt, data})},
      {"two fmt chunks", Riff({fmt, Chunk("fmt ", Fmt(1, 2, 8000, 16)), data})},
      {"cut off inside a chunk header", [&] {
         Bytes b = Riff({fmt, data});
         // Three stray bytes are too few for the eight-byte header of another chunk. The file is
         // refused although the chunks before them are complete.
         b.insert(b.end(), {'L', 'I', 'S'});
         return b;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zv::LoadWavFromMemory(c.file, "bad"), nullptr) << c.what;
  }
}

TEST(LoadWav, EveryTruncationIsRejectedAndCorruptHeadersNeverCrash) {
  // The file is 72 bytes: 12 of RIFF header, 24 for the format, 12 for the padded LIST chunk and
  // 24 of data. The data comes last, so a cut before byte 48 loses that chunk completely and a
  // later one leaves it short.
  const Bytes good = Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("LIST", {'a', 'b', 'c'}),
                           Chunk("data", Pcm16({1, 2, 3, 4, 5, 6, 7, 8}))});
  ASSERT_NE(zv::LoadWavFromMemory(good, "good"), nullptr);
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(zv::LoadWavFromMemory(cut, "cut"), nullptr) << "cut at " << n;
  }
  // The fixed seed repeats the same 5000 damaged files on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(1234);
  for (int i = 0; i < 5000; ++i) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    auto clip = zv::LoadWavFromMemory(b, "fuzz");
    // A damaged file may be refused or still load, as when only a sample changed. What does load
    // must keep the rules below, which playback code can then rely on.
    if (!clip) continue;
    ASSERT_TRUE(clip->channels == 1 || clip->channels == 2);
    ASSERT_GT(clip->sampleRate, 0);
    ASSERT_EQ(clip->samples.size() % static_cast<std::size_t>(clip->channels), 0u);
    // A sample takes at least one byte in the file, so a clip with more samples than the file has
    // bytes would have read past its data.
    ASSERT_LE(clip->samples.size(), b.size());
  }
}

}  // namespace
