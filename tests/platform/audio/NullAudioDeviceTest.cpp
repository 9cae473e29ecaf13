/*
 * Checks the two audio devices that make no sound. The recording device is tested as a log of
 * requests, and the null device as a model of playback whose clock moves only when Update is
 * called. Voices are handles: a test creates one, gives it a clip, plays it, advances time and
 * reads back its state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio/NullAudioDevice.h"

namespace {

using zv::NullAudioDevice;
using zv::RecordingAudioDevice;

// Makes a silent mono clip at 1000 Hz, so 0.5 seconds is 500 samples. Zero seconds gives a clip
// without samples, which is used below as a case that cannot play.
std::shared_ptr<const zv::AudioClip> Clip(const std::string& name, float seconds) {
  auto c = std::make_shared<zv::AudioClip>();
  c->name = name;
  c->sampleRate = 1000;
  c->channels = 1;
  c->samples.assign(static_cast<std::size_t>(seconds * 1000), 0);
  return c;
}

// Turns a recorded call into a tuple, which can be compared with the expected list as a whole.
auto AsTuple(const RecordingAudioDevice::Call& c) {
  return std::tuple(c.voice, c.op, c.clip, c.value);
}

TEST(RecordingAudioDevice, RecordsEveryRequestInOrder) {
  RecordingAudioDevice dev;
  const auto v = dev.CreateVoice();
  dev.SetClip(v, Clip("Coin", 0.5f));
  dev.SetPitch(v, 1.5f);
  dev.SetVolume(v, 0.25f);
  dev.SetMuted(v, true);
  dev.SetLoop(v, true);
  dev.Play(v);
  dev.Pause(v);
  dev.Stop(v);
  dev.SetClip(v, nullptr);
  dev.Play(v);
  dev.DestroyVoice(v);
  dev.SetVolume(v, 0.5f);  // after destroy: still recorded, so a stale handle shows up

  using T = std::tuple<int, std::string, std::string, float>;
  // Creating and destroying the voice leave no entries. Switches are recorded as 1 for on, and
  // play carries the name of the current clip, which is empty after the clip was set to null.
  const std::vector<T> want = {
      {v, "clip", "Coin", 0}, {v, "pitch", "", 1.5f}, {v, "volume", "", 0.25f}, {v, "mute", "", 1},
      {v, "loop", "", 1},     {v, "play", "Coin", 0}, {v, "pause", "", 0},      {v, "stop", "", 0},
      {v, "clip", "", 0},     {v, "play", "", 0},     {v, "volume", "", 0.5f},
  };
  std::vector<T> got;
  for (const auto& c : dev.Calls()) got.push_back(AsTuple(c));
  EXPECT_EQ(got, want);

  dev.ClearCalls();
  EXPECT_TRUE(dev.Calls().empty());
}

TEST(NullAudioDevice, PlayResumesPausedAndRestartsEverythingElse) {
  NullAudioDevice dev;
  const auto v = dev.CreateVoice();
  dev.SetClip(v, Clip("Engine", 1.0f));
  // A reference to the live state, so the checks below see each change without asking again.
  const auto& s = dev.VoiceState(v);

  dev.Play(v);
  dev.Update(0.3);
  dev.Pause(v);
  EXPECT_FALSE(dev.IsPlaying(v));
  EXPECT_TRUE(s.paused);
  dev.Update(0.5);  // paused: the position holds
  EXPECT_DOUBLE_EQ(s.positionSeconds, 0.3);

  dev.Play(v);  // resume
  EXPECT_TRUE(dev.IsPlaying(v));
  EXPECT_FALSE(s.paused);
  EXPECT_DOUBLE_EQ(s.positionSeconds, 0.3);

  dev.Play(v);  // while playing: from the top
  EXPECT_DOUBLE_EQ(s.positionSeconds, 0.0);
  // The count includes the resume: first play, resume and restart make 3.
  EXPECT_EQ(s.plays, 3);

  dev.Update(0.4);
  dev.Stop(v);
  EXPECT_FALSE(dev.IsPlaying(v));
  dev.Pause(v);  // pausing a stopped voice must not make the next Play a resume
  EXPECT_FALSE(s.paused);
  dev.Update(0.2);
  dev.Play(v);
  EXPECT_DOUBLE_EQ(s.positionSeconds, 0.0);
}

TEST(NullAudioDevice, UpdateAdvancesByPitchAndEndsOrWraps) {
  // The clip lasts one second and each step moves by step * pitch. Four steps of 0.25 reach
  // exactly 1.0, which already counts as the end and puts the position back to 0. When looping,
  // the length is taken off as often as needed: one step of 5.25 leaves 0.25.
  const struct {
    const char* what;
    bool loop;
    float pitch;
    bool muted;
    double step;
    int steps;
    bool playing;
    double position;
  } cases[] = {
      {"plays through", false, 1, false, 0.25, 3, true, 0.75},
      {"ends", false, 1, false, 0.25, 4, false, 0.0},
      {"pitch 2 ends twice as soon", false, 2, false, 0.25, 2, false, 0.0},
      {"pitch 0.5", false, 0.5f, false, 0.5, 3, true, 0.75},
      {"loop wraps", true, 1, false, 0.5, 3, true, 0.5},
      {"muted still moves", false, 1, true, 0.5, 1, true, 0.5},
      {"one long frame past the end", false, 1, false, 5.0, 1, false, 0.0},
      {"one long frame, looping", true, 1, false, 5.25, 1, true, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NullAudioDevice dev;
    const auto v = dev.CreateVoice();
    dev.SetClip(v, Clip("Engine", 1.0f));
    dev.SetLoop(v, c.loop);
    dev.SetPitch(v, c.pitch);
    dev.SetMuted(v, c.muted);
    dev.Play(v);
    for (int i = 0; i < c.steps; ++i) dev.Update(c.step);
    EXPECT_EQ(dev.IsPlaying(v), c.playing);
    EXPECT_NEAR(dev.VoiceState(v).positionSeconds, c.position, 1e-9);
  }
}

TEST(NullAudioDevice, SetClipStopsAndNoClipPlaysNothing) {
  NullAudioDevice dev;
  const auto v = dev.CreateVoice();
  dev.SetClip(v, Clip("Win", 1.0f));
  dev.Play(v);
  dev.Update(0.5);
  dev.SetClip(v, Clip("Dead", 1.0f));
  // The new clip does not take over the playback: the voice stops and goes back to the start, and
  // needs its own Play.
  EXPECT_FALSE(dev.IsPlaying(v));
  EXPECT_DOUBLE_EQ(dev.VoiceState(v).positionSeconds, 0.0);

  for (auto silent : {std::shared_ptr<const zv::AudioClip>(), Clip("Empty", 0.0f)}) {
    dev.SetClip(v, silent);
    const int plays = dev.VoiceState(v).plays;
    dev.Play(v);
    dev.Update(0.1);
    EXPECT_FALSE(dev.IsPlaying(v));
    // A Play with no clip or an empty one must not count as a play either.
    EXPECT_EQ(dev.VoiceState(v).plays, plays);
  }
}

TEST(NullAudioDevice, VoicesAreDistinctAndStaleHandlesAreHarmless) {
  NullAudioDevice dev;
  const auto a = dev.CreateVoice();
  const auto b = dev.CreateVoice();
  // Zero is kept free, so it can stand for no voice.
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  dev.SetClip(a, Clip("Click", 1.0f));
  dev.Play(a);
  EXPECT_FALSE(dev.IsPlaying(b));  // voices don't share state

  dev.DestroyVoice(a);
  EXPECT_FALSE(dev.HasVoice(a));
  EXPECT_NE(dev.CreateVoice(), a);  // a stale handle never aliases a new voice
  // Tries a destroyed handle, zero and a number that was not handed out. Calls on them must
  // neither bring a voice to life nor store the clip.
  for (auto v : {a, 0, 999}) {
    dev.SetClip(v, Clip("Click", 1.0f));
    dev.Play(v);
    dev.Pause(v);
    dev.Stop(v);
    dev.DestroyVoice(v);
    EXPECT_FALSE(dev.IsPlaying(v));
    EXPECT_EQ(dev.VoiceState(v).clip, nullptr);
  }
  // The two left are b and the voice created after a was destroyed, so the calls on stale handles
  // added and removed nothing.
  EXPECT_EQ(dev.VoiceCount(), 2);
}

}  // namespace
