#include "app/instruments/game_dj.h"

#include "app/rewards/lock_item.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"

namespace musictoy {

namespace {

template <class T>
const T* At(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ GameDJ

void GameDJ::Awake() {
  Instance = this;
  mt::Device::SetSleepTimeout(mt::Device::NeverSleep);
  if (songVolumeSlider) songVolumeSlider->onDragFinished += mt::Callback::Bind(this, &GameDJ::UpdateSongVolume);
  if (beatsVolumeSlider) beatsVolumeSlider->onDragFinished += mt::Callback::Bind(this, &GameDJ::UpdateBeatsVolume);
}

void GameDJ::OnDestroy() {
  // The sliders may outlive the controller by a frame when a scene is torn down.
  if (songVolumeSlider) songVolumeSlider->onDragFinished -= mt::Callback::Bind(this, &GameDJ::UpdateSongVolume);
  if (beatsVolumeSlider) beatsVolumeSlider->onDragFinished -= mt::Callback::Bind(this, &GameDJ::UpdateBeatsVolume);
}

void GameDJ::Start() {
  CloseHelp();
  // Showing the playlist once wakes what is inside it (its lock items read their stored state),
  // so the check after it sees them.
  OpenPlayList();
  ClosePlayList();
  CheckSongs();
}

void GameDJ::CheckSongs() {
  for (auto& song : songScripts)
    if (song) song->CheckAvailable();
}

void GameDJ::UpdateSongVolume() {
  if (AudioPlayer* player = AudioPlayer::Instance.Get(); player && songVolumeSlider)
    player->SetLoopVolume(songVolumeSlider->value);
}

void GameDJ::UpdateBeatsVolume() {
  SelectBeats* beat = currentBeat.Get();
  if (!beat || !beatsVolumeSlider) return;
  if (mt::AudioSource* voice = beat->aSource.Get()) voice->volume = beatsVolumeSlider->value;
}

void GameDJ::StopTrack() {
  if (SelectSong* song = currentSong.Get()) song->Song();
  if (SelectBeats* beat = currentBeat.Get()) beat->Beat();
}

void GameDJ::Open(int index) {
  levelIndex = index;
  mt::Time::SetTimeScale(1);
}

void GameDJ::OpenHelp() {
  mt::SetActive(gameContainer, false);
  mt::SetActive(helpContainer, true);
}

void GameDJ::CloseHelp() {
  CheckSongs();
  mt::SetActive(gameContainer, true);
  mt::SetActive(helpContainer, false);
}

void GameDJ::OpenPlayList() { mt::SetActive(playListContainer, true); }
void GameDJ::ClosePlayList() { mt::SetActive(playListContainer, false); }

void GameDJ::ShowDisc(int songIndex) {
  if (mt::Sprite* disc = currentDisc.Get())
    if (const std::string* picture = At(discs, songIndex)) disc->spriteName = *picture;
}

// ------------------------------------------------------------------ SelectSong

void SelectSong::Awake() { toggleButton = GetComponent<mt::Sprite>(); }

void SelectSong::Start() {
  GS = GameDJ::Instance;
  AS = AudioPlayer::Instance;
  CheckAvailable();
}

// A playlist button can be pressed in the frame it first appears, before its first frame.
bool SelectSong::Link() {
  if (!toggleButton) toggleButton = GetComponent<mt::Sprite>();  // a key may play one never shown
  if (!GS) GS = GameDJ::Instance;
  if (!AS) AS = AudioPlayer::Instance;
  return GS && AS;
}

void SelectSong::CheckAvailable() {
  if (havePlaylist && lockitem && lockitem->available) GetGameObject()->SetActive(true);
}

void SelectSong::Song() {
  if (!Link()) return;
  GameDJ& gs = *GS.Get();
  if (SelectSong* current = gs.currentSong.Get()) {
    const bool itself = current == this;
    if (current->toggleButton) current->toggleButton->spriteName = current->songOff;
    mt::SetActive(gs.songContainer, false);
    gs.ShowDisc(songIndex);
    AS->StopLoopSound("");
    if (itself) {
      gs.currentSong.Reset();
      return;
    }
  }
  gs.currentSong = this;
  if (toggleButton) toggleButton->spriteName = songOn;
  mt::SetActive(gs.songContainer, true);
  gs.ShowDisc(songIndex);
  const AudioClipPtr* track = At(gs.trackSounds, songIndex);
  // The song leads the player's transport, so that beats join it in phase.
  AS->PlayLoopSound(track ? *track : nullptr, 0, "");
}

// ------------------------------------------------------------------ SelectBeats

void SelectBeats::Awake() { toggleButton = GetComponent<mt::Sprite>(); }

void SelectBeats::Start() { Link(); }

bool SelectBeats::Link() {
  if (!GS) GS = GameDJ::Instance;
  if (!AS) AS = AudioPlayer::Instance;
  return GS && AS;
}

void SelectBeats::Beat() {
  if (!Link()) return;
  GameDJ& gs = *GS.Get();
  if (SelectBeats* current = gs.currentBeat.Get()) {
    const bool itself = current == this;
    if (current->toggleButton) current->toggleButton->spriteName = current->beatOff;
    AS->StopLoopSound(kPostfix);
    if (itself) {
      gs.currentBeat.Reset();
      return;
    }
  }
  gs.currentBeat = this;
  if (toggleButton) toggleButton->spriteName = beatOn;
  const AudioClipPtr* clip = At(gs.beatSounds, songIndex);
  // With the player's transport it starts now at the point of its cycle the song has reached.
  aSource = AS->PlayLoopSound(clip ? *clip : nullptr, 0, kPostfix);
  if (mt::AudioSource* voice = aSource.Get()) voice->ignoreListenerPause = true;
  gs.UpdateBeatsVolume();
}

}  // namespace musictoy
