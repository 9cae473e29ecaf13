/*
 * Keeps a source's sound settings on the component and mirrors them to a device voice that it
 * holds from OnCreate to OnDestroy. Setters store the value first and forward it only while there
 * is a voice, so settings made earlier reach the device in OnCreate. Play, Pause and Stop are not
 * stored: without a voice they do nothing.
 */
#include "platform/audio/AudioSource.h"

namespace zv {

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip_)
      .Field("volume", &AudioSource::volume_)
      .Field("pitch", &AudioSource::pitch_)
      .Field("mute", &AudioSource::mute_)
      .Field("loop", &AudioSource::loop_)
      .Field("playOnAwake", &AudioSource::playOnAwake_)
      .Op("Play", &AudioSource::Play)
      .Op("Pause", &AudioSource::Pause)
      .Op("Stop", &AudioSource::Stop);
}

void AudioSource::OnCreate() {
  auto& d = GetAudio();
  voice_ = d.CreateVoice();
  // With no voice left the source stays silent, but its settings still read back as set.
  if (!voice_) return;
  d.SetClip(voice_, clip_);
  d.SetPitch(voice_, pitch_);
  d.SetVolume(voice_, volume_);
  d.SetMuted(voice_, mute_);
  d.SetLoop(voice_, loop_);
  // Comes last so that the sound starts with its pitch, volume, mute and loop already applied.
  if (playOnAwake_ && clip_) d.Play(voice_);
}

void AudioSource::OnDestroy() {
  if (voice_) GetAudio().DestroyVoice(voice_);
  voice_ = 0;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  // The device stops a voice when it gets a clip, so passing on the same one would cut off the
  // sound.
  if (clip == clip_) return;
  clip_ = std::move(clip);
  if (voice_) GetAudio().SetClip(voice_, clip_);
}

void AudioSource::SetPitch(float p) {
  pitch_ = p;
  if (voice_) GetAudio().SetPitch(voice_, p);
}

void AudioSource::SetVolume(float v) {
  volume_ = v;
  if (voice_) GetAudio().SetVolume(voice_, v);
}

void AudioSource::SetMute(bool m) {
  mute_ = m;
  if (voice_) GetAudio().SetMuted(voice_, m);
}

void AudioSource::SetLoop(bool l) {
  loop_ = l;
  if (voice_) GetAudio().SetLoop(voice_, l);
}

void AudioSource::Play() {
  if (voice_) GetAudio().Play(voice_);
}

void AudioSource::Pause() {
  if (voice_) GetAudio().Pause(voice_);
}

void AudioSource::Stop() {
  if (voice_) GetAudio().Stop(voice_);
}

bool AudioSource::IsPlaying() const { return voice_ && GetAudio().IsPlaying(voice_); }

}  // namespace zv
