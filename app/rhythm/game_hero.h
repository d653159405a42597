#pragma once
// The rhythm game's controller: opens a pad set in one of four modes (blow, press, 3D, game),
// and in the game mode counts in, spawns the notes, speeds the fall up, keeps score and life, ends
// the game and keeps each set's best score.
#include <cstdint>
#include <string>
#include <vector>

#include "app/sound/sound_service.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/input/touch_pad.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class SoundButton;

enum class Mode : int32_t { none = 0, mode_2d_blow = 1, mode_2d_press = 2, mode_3d_press = 3, mode_2d_game = 4 };

class GameHero : public mt::Behaviour {
 public:
  static inline mt::Ref<GameHero> Instance;

  Mode mode = Mode::none;
  bool gameStarted = false;
  bool isBlow = false;
  mt::Ref<mt::GameObject> endGameContainer;
  mt::Ref<mt::GameObject> activeGameItem;
  std::vector<mt::Ref<mt::GameObject>> gameItems;
  std::vector<mt::Ref<mt::GameObject>> gameItems3d;
  std::vector<mt::Ref<mt::GameObject>> gameItems_gameMode;
  std::vector<AudioClipPtr> easyLoopSounds;
  std::vector<mt::Ref<SoundButton>> soundButtonsAll;
  float minMicLaudness = 0;
  mt::Ref<mt::GameObject> mode2d;
  mt::Ref<mt::GameObject> mode3d;
  mt::Ref<mt::GameObject> mode2dGame;
  mt::Ref<mt::GameObject> items3dParent;
  float timeSpawn = 1;
  float curTimeSpawn = 0;
  std::vector<mt::Ref<mt::AudioSource>> musics;
  mt::Template pointTemplate;
  int32_t maxHP = 0;
  int32_t curHP = 0;
  mt::Ref<mt::Sprite> HPBar;
  int32_t scoreGame = 0;
  mt::Ref<mt::Label> scoreGameUI_RWC;
  mt::Ref<mt::Label> scoreGameUI;
  mt::Ref<mt::Label> scoreEndGameUI;
  float startSpeed = 4;
  float maxSpeed = 1;
  float curSpeed = 0;
  std::vector<std::string> spritesPoint;
  std::string spriteLosePoint;
  mt::Ref<mt::GameObject> backGround3d;
  bool isEnabledRotate = false;
  mt::Ref<mt::TouchPad> touchPad;
  mt::Ref<mt::GameObject> btnRotateUI;
  std::string btnRotateOff;
  std::string btnRotateOn;
  mt::Template goodAndMissTemplate;
  mt::Ref<mt::GameObject> btnMenu;
  std::vector<mt::Ref<mt::GameObject>> lights;
  float lightAnimTime = 5;
  // The count-in before a game's first note: this many seconds, each shown by its number in
  // `countInUI` with `countInTick` (none: silent). 0 spawns the first note at once.
  float countInSeconds = 0;
  mt::Ref<mt::Label> countInUI;
  AudioClipPtr countInTick;
  // The best score of the set on the end screen ("Best: N"), and what shows when a game beat it.
  mt::Ref<mt::Label> bestEndGameUI;
  mt::Ref<mt::GameObject> newBestUI;

  const char* ClassName() const override { return "GameHero"; }
  void Awake() override;
  void Start() override;
  void Update() override;

  void OpenGame(int indexSelectedItem, int indexMode);
  void Mistake();
  void AddScore(int value);
  void AddScore();
  void GameOver();
  // Ends a game without its end screen (it is left for another set): the music stops, the notes go.
  void LeaveGame();
  void BtnRotate();

  // A game is running in the game mode (counting in or with notes falling).
  bool GameRunning() const { return gameStarted && mode == Mode::mode_2d_game; }
  bool CountingIn() const { return countInLeft_ > 0; }
  // The preference that keeps the best score of a set.
  static std::string BestKey(int set) { return "rhythm_best_" + std::to_string(set); }

  // Spawns that found every lane busy and left the note out (see the lane draw).
  int skippedSpawns() const { return skippedSpawns_; }

 private:
  void AnimateLights();
  void CheckMicLoudness();
  void StopAllSounds();
  void SpawnPoint();
  void ClearHighway();
  void CountIn(float dt);
  void ShowCount(int n);
  void RecordBest();

  float micLaudness = 0;
  float timeLeftToAddScore = 0;
  int32_t rnd = 0;
  float lightTimer = 5;
  int skippedSpawns_ = 0;
  int openedItem_ = 0;
  float countInLeft_ = 0;
  int countShown_ = 0;
  bool bestRecorded_ = false;
};

}  // namespace musictoy
