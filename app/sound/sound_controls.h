#pragma once
// The master volume and mute of every screen's top bar. Both are kept in the preferences
// ("MasterVolume", percent, default 100; "MasterMute", 1 when muted) and applied to the output as
// each screen opens, so the setting holds across screens and runs. The slider sets the level live
// and stores it when the finger lets go; the mute button flips and stores at once.
#include <string>

#include "engine/core/component.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class SoundControls : public mt::Behaviour {
 public:
  static constexpr const char* kVolumeKey = "MasterVolume";
  static constexpr const char* kMuteKey = "MasterMute";
  // 0 when the menu's backing loop is switched off (the menu's switch and the settings screen).
  static constexpr const char* kMenuMusicKey = "MenuMusic";

  mt::Ref<mt::Slider> volumeSlider;
  mt::Ref<mt::Sprite> muteIcon;    // a speaker, crossed out while muted
  mt::Ref<mt::Label> volumeLabel;  // "Volume 80%" or "Muted"

  const char* ClassName() const override { return "SoundControls"; }
  void Awake() override;

  void OnVolumeChanged();  // the slider moved: heard at once
  void OnVolumeSet();      // the drag finished: stored
  void ToggleMute();

  // The stored level (0..1) and mute, and the output level they give.
  static float StoredVolume();
  static bool StoredMute();
  static void ApplyStored();

 private:
  bool muted_ = false;
  float volume_ = 1;
  void Apply();
  void ShowState();
};

}  // namespace musictoy
