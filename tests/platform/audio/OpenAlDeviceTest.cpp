#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "Programs.h"
#include "platform/audio/OpenAlDevice.h"
#include "platform/engine/Log.h"

namespace {

std::shared_ptr<zv::AudioClip> Sine(int frames) {
  auto c = std::make_shared<zv::AudioClip>();
  c->name = "sine";
  c->sampleRate = 22050;
  c->channels = 1;
  for (int i = 0; i < frames; ++i) {
    c->samples.push_back(
        static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 22050.0)));
  }
  return c;
}

// OpenAL picks its driver on first use, so this is the only test in this process that opens it.
TEST(OpenAlDevice, NullDriverTracksSourceStateAndSharesBuffers) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  zv::Log log;
  auto dev = zv::CreateOpenAlDevice(log);
  ASSERT_EQ(dev->Name().rfind("openal: ", 0), 0u) << dev->Name();
  EXPECT_EQ(log.Captured().size(), 1u);
  auto* al = dynamic_cast<zv::OpenAlDevice*>(dev.get());
  ASSERT_NE(al, nullptr);

  std::shared_ptr<const zv::AudioClip> clip = Sine(22050);
  const auto a = dev->CreateVoice();
  const auto b = dev->CreateVoice();
  ASSERT_NE(a, 0);
  ASSERT_NE(a, b);
  dev->SetClip(a, clip);
  dev->SetClip(b, clip);
  EXPECT_EQ(al->BufferCount(), 1);  // one buffer per clip, not per voice

  dev->SetLoop(a, true);
  dev->SetPitch(a, 4.0f);
  dev->SetMuted(a, true);  // muted is still playing
  dev->Play(a);
  EXPECT_TRUE(dev->IsPlaying(a));
  EXPECT_FALSE(dev->IsPlaying(b));
  dev->Pause(a);
  EXPECT_FALSE(dev->IsPlaying(a));
  dev->Play(a);
  EXPECT_TRUE(dev->IsPlaying(a));
  dev->Stop(a);
  EXPECT_FALSE(dev->IsPlaying(a));

  // Out-of-range values must not leave the source in a broken state.
  dev->SetPitch(a, -1.0f);
  dev->SetPitch(a, std::numeric_limits<float>::quiet_NaN());
  dev->SetVolume(a, -3.0f);
  dev->Play(a);
  EXPECT_TRUE(dev->IsPlaying(a));

  for (auto silent :
       {std::shared_ptr<const zv::AudioClip>(), std::shared_ptr<const zv::AudioClip>(Sine(0))}) {
    dev->SetClip(a, silent);
    EXPECT_FALSE(dev->IsPlaying(a));  // SetClip stops
    dev->Play(a);
    EXPECT_FALSE(dev->IsPlaying(a));
  }

  // Still held by voice b: the buffer stays; once nobody holds the clip it goes.
  clip.reset();
  dev->Update(0.016);
  EXPECT_EQ(al->BufferCount(), 1);
  dev->DestroyVoice(b);
  dev->Update(0.016);
  EXPECT_EQ(al->BufferCount(), 0);
  EXPECT_FALSE(dev->IsPlaying(b));
  dev->Play(b);  // a destroyed voice is ignored
  EXPECT_EQ(log.Captured().size(), 1u);
}

// The wave-file driver needs a fresh process: the probe plays into a file we then read back.
class WaveProbe : public ::testing::Test {
 protected:
  struct Run {
    int exitCode = -1;
    std::string output;
    std::shared_ptr<zv::AudioClip> wave;  // nullptr if no file was written
  };

  void SetUp() override {
    if (!std::filesystem::exists(probe_)) GTEST_SKIP() << "zv_audio_probe not built at " << probe_;
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("zv_alsoft_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  Run RunProbe(const std::string& scenario, double seconds, const std::string& driver = "wave") {
    const auto conf = dir_ / "alsoft.conf";
    const auto wav = dir_ / "out.wav";
    std::ofstream(conf) << "[general]\ndrivers = " << driver
                        << "\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
                        << "[wave]\nfile = " << wav.string() << "\n";
    // -u: a driver named in our own environment would override the config file.
    const std::string cmd = "env -u ALSOFT_DRIVERS ALSOFT_CONF='" + conf.string() + "' " +
                            zv::test::ProgramCommand(probe_) + " " + scenario + " " +
                            std::to_string(seconds) + " 2>&1";
    Run run;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) run.output += buf;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.wave = zv::LoadWav(wav.string());
    return run;
  }

  // The part of the recording between two fractions of its length, as -1..1, both counted from
  // the first audible sample (over 1% of full scale): the device writes dither from the moment it
  // opens, a while before the voice starts (0.1-0.2 s of the run under an emulator).
  static std::vector<double> Span(const zv::AudioClip& c, double from, double to) {
    const auto start = std::find_if(c.samples.begin(), c.samples.end(),
                                    [](std::int16_t x) { return std::abs(x) > 327; });
    const auto n = static_cast<double>(c.samples.end() - start);
    std::vector<double> out;
    for (auto i = static_cast<std::ptrdiff_t>(from * n); i < static_cast<std::ptrdiff_t>(to * n);
         ++i) {
      out.push_back(start[i] / 32768.0);
    }
    return out;
  }

  static double Rms(const std::vector<double>& s) {
    double sum = 0;
    for (double x : s) sum += x * x;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
  }

  static double ZeroCrossingHz(const std::vector<double>& s, int rate) {
    int rising = 0;
    for (std::size_t i = 1; i < s.size(); ++i) rising += s[i - 1] < 0 && s[i] >= 0;
    return rising * rate / static_cast<double>(s.size());
  }

  std::string probe_ = ZV_BINARY_DIR "/zv_audio_probe";
  std::filesystem::path dir_;
};

TEST_F(WaveProbe, WritesTheSineAtTheVoicePitch) {
  for (auto [scenario, hz] : {std::pair{"plain", 440.0}, std::pair{"pitch2", 880.0}}) {
    SCOPED_TRACE(scenario);
    const Run run = RunProbe(scenario, 0.8);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("device: openal: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("playing: 1"), std::string::npos) << run.output;
    ASSERT_NE(run.wave, nullptr) << "no finished wave file";
    ASSERT_GT(run.wave->LengthSeconds(), 0.4f);
    const auto mid = Span(*run.wave, 0.2, 0.8);
    EXPECT_NEAR(ZeroCrossingHz(mid, run.wave->sampleRate), hz, hz * 0.02);
    EXPECT_GT(Rms(mid), 0.1);  // the probe's 16000/32768 sine at full gain is ~0.35
  }
}

TEST_F(WaveProbe, PausedAndMutedVoicesWriteSilence) {
  // The probe plays for half the run, then pauses or mutes; muted keeps playing. The silence is
  // looked for in the last fifth only: on a loaded machine the mixer may run well behind the
  // probe's clock, and the pause lands that much later in the file.
  for (auto [scenario, playing] :
       {std::pair{"paused", "playing: 0"}, std::pair{"muted", "playing: 1"}}) {
    SCOPED_TRACE(scenario);
    const Run run = RunProbe(scenario, 2.0);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(playing), std::string::npos) << run.output;
    ASSERT_NE(run.wave, nullptr) << "no finished wave file";
    const auto head = Span(*run.wave, 0.05, 0.35);
    EXPECT_NEAR(ZeroCrossingHz(head, run.wave->sampleRate), 440.0, 9.0);
    EXPECT_GT(Rms(head), 0.1);
    EXPECT_LT(Rms(Span(*run.wave, 0.8, 1.0)), 0.002);
  }
}

TEST_F(WaveProbe, AMissingDriverRunsSilentWithOneLogLine) {
  const Run run = RunProbe("plain", 0.2, "nosuchdriver");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("device: null\n"), std::string::npos) << run.output;
  int lines = 0;
  for (std::size_t at = 0; (at = run.output.find("info: Audio:", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 1) << run.output;
  EXPECT_EQ(run.wave, nullptr);
}

}  // namespace
