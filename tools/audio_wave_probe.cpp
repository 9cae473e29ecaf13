// Plays a 440 Hz sine through the real OpenAL device for a while and exits cleanly, so that with
// OpenAL Soft's wave-file driver (ALSOFT_CONF) the output lands in a file a test can read.
// OpenAL picks its driver once per process, which is why this is a program and not a test.
//
//   zv_audio_probe SCENARIO [SECONDS]
//   plain   - play the sine
//   pitch2  - play it at pitch 2
//   paused  - play, pause halfway
//   muted   - play, mute halfway
//   silent  - open the device and close it again
//
// Prints "device: <name>", every log line, and "playing: 0|1" at the end.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>

#include "platform/audio/OpenAlDevice.h"
#include "platform/engine/Log.h"

namespace {

// One second of 440 Hz holds a whole number of cycles, so the clip loops without a seam.
std::shared_ptr<zv::AudioClip> MakeSine(float hz) {
  auto clip = std::make_shared<zv::AudioClip>();
  clip->name = "sine";
  clip->sampleRate = 22050;
  clip->channels = 1;
  clip->samples.resize(22050);
  for (std::size_t i = 0; i < clip->samples.size(); ++i) {
    const double t = static_cast<double>(i) / clip->sampleRate;
    clip->samples[i] =
        static_cast<std::int16_t>(std::lround(16000.0 * std::sin(2 * std::numbers::pi * hz * t)));
  }
  return clip;
}

void RunFor(zv::AudioDevice& device, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto last = Clock::now();
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = Clock::now();
    device.Update(std::chrono::duration<double>(now - last).count());
    last = now;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s plain|pitch2|paused|muted|silent [seconds]\n", argv[0]);
    return 2;
  }
  const std::string scenario = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  if (scenario != "plain" && scenario != "pitch2" && scenario != "paused" && scenario != "muted" &&
      scenario != "silent") {
    std::fprintf(stderr, "unknown scenario: %s\n", scenario.c_str());
    return 2;
  }
  if (!(seconds > 0 && seconds < 60)) {
    std::fprintf(stderr, "seconds must be in (0, 60)\n");
    return 2;
  }

  zv::Log log;
  log.AddSink([](const zv::LogEntry& e) { std::printf("%s\n", zv::Log::Format(e).c_str()); });
  std::unique_ptr<zv::AudioDevice> device = zv::CreateOpenAlDevice(log);
  std::printf("device: %s\n", device->Name().c_str());

  bool playing = false;
  if (scenario != "silent") {
    const zv::AudioDevice::Voice voice = device->CreateVoice();
    device->SetClip(voice, MakeSine(440.0f));
    device->SetLoop(voice, true);
    if (scenario == "pitch2") device->SetPitch(voice, 2.0f);
    device->Play(voice);
    RunFor(*device, seconds / 2);
    if (scenario == "paused") device->Pause(voice);
    if (scenario == "muted") device->SetMuted(voice, true);
    RunFor(*device, seconds / 2);
    playing = device->IsPlaying(voice);
    device->DestroyVoice(voice);
  }
  std::printf("playing: %d\n", playing ? 1 : 0);
  device.reset();  // closes the device, which finalises a wave file
  std::fflush(stdout);
  return 0;
}
