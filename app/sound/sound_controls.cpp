/*
 * Keeps a working copy of the stored level and mute, and sends changes through Apply, which sets
 * the output and refreshes the icon and label together. ApplyStored sets the output straight from
 * the preferences, with no widgets needed.
 */
#include "app/sound/sound_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"

namespace musictoy {

// A stored 80 gives 0.8, and an out-of-range 150 is clamped to 100 and gives 1.
float SoundControls::StoredVolume() { return std::clamp(mt::PlayerPrefs::GetInt(kVolumeKey, 100), 0, 100) / 100.0f; }

bool SoundControls::StoredMute() { return mt::PlayerPrefs::GetInt(kMuteKey, 0) == 1; }

void SoundControls::ApplyStored() { mt::AudioListener::SetVolume(StoredMute() ? 0.0f : StoredVolume()); }

void SoundControls::Awake() {
  volume_ = StoredVolume();
  muted_ = StoredMute();
  if (mt::Slider* s = volumeSlider.Get()) {
    s->value = volume_;
    s->UpdateVisuals();
  }
  Apply();
}

void SoundControls::OnVolumeChanged() {
  if (mt::Slider* s = volumeSlider.Get()) volume_ = std::clamp(static_cast<float>(s->value), 0.0f, 1.0f);
  Apply();
}

void SoundControls::OnVolumeSet() {
  OnVolumeChanged();
  // Rounds rather than truncates: 0.296 is stored as 30, matching the label.
  mt::PlayerPrefs::SetInt(kVolumeKey, static_cast<int>(std::lround(volume_ * 100)));
}

void SoundControls::ToggleMute() {
  muted_ = !muted_;
  mt::PlayerPrefs::SetInt(kMuteKey, muted_ ? 1 : 0);
  Apply();
}

void SoundControls::Apply() {
  // Mute overrides the level without changing volume_, so unmuting brings back the same level,
  // including any slider move made meanwhile.
  mt::AudioListener::SetVolume(muted_ ? 0.0f : volume_);
  ShowState();
}

void SoundControls::ShowState() {
  if (mt::Sprite* icon = muteIcon.Get()) icon->SetSprite(muted_ ? "icon_speaker_off" : "icon_speaker");
  if (mt::Label* l = volumeLabel.Get())
    l->text = muted_ ? mt::Tr("Muted") : mt::Tr("Volume {0}%", {std::to_string(std::lround(volume_ * 100))});
}

}  // namespace musictoy
