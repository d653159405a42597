#pragma once
// The DJ console: song buttons (one song loops at a time on the main loop voice), beat buttons
// (one beat loops beside it as the named loop "beat"), the disc picture that follows the pressed
// song, two volume sliders, a help window and a playlist of songs that appear once unlocked.
#include <string>
#include <vector>

#include "app/sound/audio_player.h"
#include "engine/core/game_object.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class LockItem;
class SelectSong;
class SelectBeats;

class GameDJ : public mt::Behaviour {
 public:
  static inline mt::Ref<GameDJ> Instance;

  mt::Ref<mt::GameObject> songContainer;
  mt::Ref<mt::GameObject> gameContainer;
  mt::Ref<mt::GameObject> helpContainer;
  mt::Ref<mt::GameObject> playListContainer;
  int levelIndex = 0;
  // The disc picture of each song, by a song button's songIndex.
  std::vector<std::string> discs;
  mt::Ref<mt::Sprite> currentDisc;
  std::vector<mt::Ref<SelectSong>> songScripts;
  mt::Ref<SelectSong> currentSong;
  std::vector<mt::Ref<SelectBeats>> beatScripts;
  mt::Ref<SelectBeats> currentBeat;
  std::vector<AudioClipPtr> trackSounds;
  std::vector<AudioClipPtr> beatSounds;
  std::vector<AudioClipPtr> scratchSounds;
  mt::Ref<mt::Slider> songVolumeSlider;
  mt::Ref<mt::Slider> beatsVolumeSlider;

  const char* ClassName() const override { return "GameDJ"; }
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void UpdateSongVolume();
  void UpdateBeatsVolume();
  void StopTrack();
  void Open(int levelIndex);
  void OpenHelp();
  void CloseHelp();
  void OpenPlayList();
  void ClosePlayList();

  // The disc shows the picture of song `songIndex`.
  void ShowDisc(int songIndex);
  // Runs CheckAvailable on every song button, in order.
  void CheckSongs();
};

class SelectSong : public mt::Behaviour {
 public:
  std::string songOn;
  std::string songOff;
  int songIndex = 0;
  bool havePlaylist = false;
  mt::Ref<LockItem> lockitem;

  const char* ClassName() const override { return "SelectSong"; }
  void Awake() override;
  void Start() override;
  void OnClick() override { Song(); }

  void Song();
  // Shows a playlist song whose lock item is available; never hides a button.
  void CheckAvailable();

 private:
  bool Link();
  mt::Ref<GameDJ> GS;
  mt::Ref<AudioPlayer> AS;
  mt::Ref<mt::Sprite> toggleButton;
  friend class GameDJ;
};

class SelectBeats : public mt::Behaviour {
 public:
  std::string beatOn;
  std::string beatOff;
  int songIndex = 0;
  // The voice this button's beat was last started on; kept when the beat stops.
  mt::Ref<mt::AudioSource> aSource;

  const char* ClassName() const override { return "SelectBeats"; }
  void Awake() override;
  void Start() override;
  void OnClick() override { Beat(); }

  void Beat();

  static constexpr const char* kPostfix = "beat";

 private:
  bool Link();
  mt::Ref<GameDJ> GS;
  mt::Ref<AudioPlayer> AS;
  mt::Ref<mt::Sprite> toggleButton;
};

}  // namespace musictoy
