/*
 * Runs the play screen: OpenGame sets up one of four modes and collects the pads of the chosen
 * item, and Update then drives that mode frame by frame. Blow mode follows the microphone, the 3D
 * mode can be turned by dragging, and the game mode counts in, drops notes onto random pads and
 * speeds up. Mistakes use up health until GameOver shows the result and records the best score,
 * while LeaveGame ends a game without either. `gameStarted` gates the whole of Update, so nothing
 * moves before OpenGame or after an end.
 */
#include "app/rhythm/game_hero.h"

#include <cmath>
#include <string>

#include "app/rhythm/audio_offset.h"
#include "app/rhythm/hero_select.h"
#include "app/rhythm/mic_input.h"
#include "app/rhythm/point.h"
#include "app/rhythm/sound_button.h"
#include "app/sound/sound_player.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/device.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"
#include "engine/ui/button.h"

namespace musictoy {

namespace {
// The panel is the parent of the label's own object, so hiding it takes everything placed around
// the score along. Null when there is no label.
mt::GameObject* ScorePanel(const mt::Ref<mt::Label>& label) {
  return label ? label->GetGameObject()->Parent() : nullptr;
}
// The pads of an item and of its descendants that are themselves shown, depth first, whether or
// not the screen around the item is shown yet (a mode button opens the game before showing it).
void CollectPads(mt::GameObject* o, std::vector<mt::Ref<SoundButton>>& out) {
  if (!o->ActiveSelf() || o->IsDestroyed()) return;
  for (SoundButton* pad : o->GetComponents<SoundButton>()) out.emplace_back(pad);
  for (size_t i = 0; i < o->ChildCount(); ++i) CollectPads(o->Child(i), out);
}
}  // namespace

void GameHero::Awake() {
  Instance = this;
  mt::Device::SetSleepTimeout(mt::Device::NeverSleep);
  mt::SetActive(mode2d, false);
  mt::SetActive(mode3d, false);
  mt::SetActive(mode2dGame, false);
  mt::SetActive(btnRotateUI, false);
  mt::SetActive(backGround3d, false);
}

void GameHero::Start() {
  if (mt::GameObject* panel = ScorePanel(scoreGameUI)) panel->SetActive(false);
}

// `indexSelectedItem` is used unchecked: it must be a valid index into `gameItems`, for mode 3
// into `gameItems3d` as well, and for mode 4 into `gameItems_gameMode`.
void GameHero::OpenGame(int indexSelectedItem, int indexMode) {
  switch (indexMode) {
    case 1:
      activeGameItem = gameItems[indexSelectedItem];
      mode = Mode::mode_2d_blow;
      mt::SetActive(mode2d, true);
      break;
    case 2:
      activeGameItem = gameItems[indexSelectedItem];
      mode = Mode::mode_2d_press;
      // Update rewrites this flag from the microphone in blow mode alone, so in the press modes it
      // stays true.
      isBlow = true;
      mt::SetActive(mode2d, true);
      break;
    case 3:
      mode = Mode::mode_3d_press;
      isBlow = true;
      activeGameItem = gameItems[indexSelectedItem];
      mt::SetActive(mode3d, true);
      mt::SetActive(gameItems3d[indexSelectedItem], true);
      mt::SetActive(btnRotateUI, true);
      mt::SetActive(backGround3d, true);
      break;
    case 4:
      mode = Mode::mode_2d_game;
      isBlow = true;
      activeGameItem = gameItems_gameMode[indexSelectedItem];
      // A new game: an empty highway, its own score, the first note after the count-in.
      openedItem_ = indexSelectedItem;
      ClearHighway();
      scoreGame = 0;
      curTimeSpawn = 0;
      bestRecorded_ = false;
      countInLeft_ = countInSeconds;
      // Zero makes the first number count as a change: with a count-in of 3 seconds ShowCount(3)
      // shows and ticks at once instead of returning early.
      countShown_ = 0;
      ShowCount(static_cast<int>(std::ceil(countInLeft_)));
      if (!musics.empty())
        if (mt::AudioSource* track = musics[mt::Random::Range(0, static_cast<int>(musics.size()))].Get()) track->Play();
      AudioOffset::Load();  // the notes are judged by the offset stored now, on whatever screen set it
      curHP = maxHP;
      if (HPBar) HPBar->fillAmount = 1;
      curSpeed = startSpeed;
      // Writes the fresh score to the label. It works because `mode` is already set to the game;
      // in other modes AddScore returns without doing anything.
      AddScore(0);
      if (mt::GameObject* panel = ScorePanel(scoreGameUI)) panel->SetActive(true);
      mt::SetActive(mode2dGame, true);
      mt::SetActive(btnMenu, false);
      break;
    default: mt::Log::Error("error"); break;
  }
  // Must come before the pads are collected, since CollectPads skips an item that is not itself
  // active and the list would stay empty.
  mt::SetActive(activeGameItem, true);
  soundButtonsAll.clear();
  if (activeGameItem) CollectPads(activeGameItem.Get(), soundButtonsAll);
  gameStarted = true;
}

void GameHero::Update() {
  if (!gameStarted) return;
  AnimateLights();
  if (mode == Mode::mode_2d_blow) CheckMicLoudness();
  const float dt = mt::Time::DeltaTime();
  if (isEnabledRotate && items3dParent) {
    const float ax = mt::Input::GetAxis("Mouse X"), ay = mt::Input::GetAxis("Mouse Y");
    // Both turns are about world axes, so a drag moves the model the same way on screen however
    // far it has already been turned.
    items3dParent->transform.Rotate(mt::Vec3::Up(), -200 * ax * dt, mt::Space::World);
    items3dParent->transform.Rotate(mt::Vec3::Right(), 200 * ay * dt, mt::Space::World);
  }
  if (mode == Mode::mode_2d_game) {
    // While counting in, no note is spawned and the speed stands still, though the track has been
    // playing since OpenGame.
    if (CountingIn()) {
      CountIn(dt);
      return;
    }
    curTimeSpawn -= dt;
    if (curTimeSpawn <= 0) SpawnPoint();
    // Speeds run downwards: `maxSpeed` is the lowest value, and the current speed sinks towards it
    // by 0.05 per second.
    if (curSpeed > maxSpeed) curSpeed -= 0.05f * dt;
  }
}

void GameHero::CountIn(float dt) {
  countInLeft_ -= dt;
  // Rounding up keeps each number up for its full second: 2.3 seconds left shows 3, exactly 1.0
  // shows 1, and at zero the label is hidden.
  ShowCount(countInLeft_ > 0 ? static_cast<int>(std::ceil(countInLeft_)) : 0);
}

// Called each frame of the count-in, so the early return is what limits the tick to one per
// number.
void GameHero::ShowCount(int n) {
  if (n == countShown_) return;
  countShown_ = n;
  if (countInUI) {
    countInUI->GetGameObject()->SetActive(n > 0);
    if (n > 0) countInUI->SetText(std::to_string(n));
  }
  if (n > 0 && countInTick)
    if (SoundPlayer* player = SoundPlayer::Instance.Get()) player->PlaySound(countInTick);
}

// Clears the pads of all game items, hidden ones included, so notes left on an item played earlier
// do not turn up when it is opened again.
void GameHero::ClearHighway() {
  for (auto& item : gameItems_gameMode) {
    if (!item) continue;
    for (SoundButton* pad : item->GetComponentsInChildren<SoundButton>(true))
      for (size_t i = 0; i < pad->GetGameObject()->ChildCount(); ++i) {
        mt::GameObject* child = pad->GetGameObject()->Child(i);
        if (child->GetComponent<Point>() || child->GetComponent<GoodAndMiss>()) {
          child->SetActive(false);  // off the screen from this frame on
          mt::GameObject::Destroy(child);
        }
      }
  }
}

void GameHero::SpawnPoint() {
  // The speed is negative, so this adds to `timeSpawn`: 0.1 seconds at -4 and 0.05 at -8, bringing
  // notes closer together as the game speeds up. It is set before the lanes are checked, so a
  // skipped note also waits a full interval.
  curTimeSpawn = timeSpawn + (-4 / curSpeed) * 0.1f;
  // A lane takes a new note while its pad holds at most two children (notes and popups; those on
  // their way out do not count). Lanes are drawn until one qualifies; when none does, the note is
  // left out rather than drawing for ever.
  auto takes = [this](size_t i) {
    SoundButton* pad = soundButtonsAll[i].Get();
    if (!pad) return false;
    size_t live = 0;
    for (size_t c = 0; c < pad->GetGameObject()->ChildCount(); ++c)
      live += !pad->GetGameObject()->Child(c)->IsDestroyed();
    return live <= 2;
  };
  bool any = false;
  for (size_t i = 0; i < soundButtonsAll.size() && !any; ++i) any = takes(i);
  if (!any) {
    ++skippedSpawns_;
    return;
  }
  // Redrawing until a lane qualifies gives the qualifying lanes equal chances. The check above
  // guarantees that the loop can end, and it also covers an empty pad list.
  do {
    rnd = mt::Random::Range(0, static_cast<int>(soundButtonsAll.size()));
  } while (!takes(static_cast<size_t>(rnd)));
  mt::GameObject* note = mt::Instantiate(pointTemplate, soundButtonsAll[rnd]->GetGameObject());
  if (Point* p = note ? note->GetComponent<Point>() : nullptr) p->SetLine(rnd);
}

void GameHero::AnimateLights() {
  lightTimer += mt::Time::DeltaTime();
  if (lightTimer < lightAnimTime) return;
  lightTimer = 0;
  for (auto& light : lights) mt::SetActive(light, false);
  if (!lights.empty()) mt::SetActive(lights[mt::Random::Range(0, static_cast<int>(lights.size()))], true);
}

void GameHero::CheckMicLoudness() {
  micLaudness = MicInput::MicLoudness;
  if (micLaudness >= minMicLaudness) {
    isBlow = true;
  } else if (isBlow) {
    // Sounds are stopped once, at the change from loud to quiet; further quiet frames do nothing.
    isBlow = false;
    StopAllSounds();
  }
}

void GameHero::StopAllSounds() {
  for (auto& pad : soundButtonsAll)
    if (pad && pad->playLoopFlag) pad->StopLoopSound();
}

void GameHero::AddScore(int value) {
  if (mode != Mode::mode_2d_game) return;
  scoreGame += value;
  if (scoreGameUI) scoreGameUI->SetText(std::to_string(scoreGame));
}

// Meant to be called once per frame, since it takes that frame's time off the timer. From 1 with
// frames of 0.25 seconds, the fourth call reaches 0 and the fifth goes below it and scores one
// point.
void GameHero::AddScore() {
  timeLeftToAddScore -= mt::Time::DeltaTime();
  if (timeLeftToAddScore < 0) {
    timeLeftToAddScore = 1;
    AddScore(1);
  }
}

void GameHero::Mistake() {
  curHP -= 1;
  // The casts avoid integer division: 4 of 5 lives must give 0.8, not 0.
  if (HPBar) HPBar->fillAmount = static_cast<float>(curHP) / static_cast<float>(maxHP);
  if (curHP <= 0) GameOver();
}

void GameHero::GameOver() {
  if (HeroSelect::Instance) HeroSelect::Instance->ShowEnd();
  if (scoreEndGameUI) scoreEndGameUI->SetText(mt::Tr("Score: {0}", {std::to_string(scoreGame)}));
  RecordBest();
  gameStarted = false;
  for (auto& track : musics)
    if (track) track->Stop();
}

void GameHero::RecordBest() {
  if (bestRecorded_) return;  // a game ends once, however often its end is called
  bestRecorded_ = true;
  const std::string key = BestKey(openedItem_);
  const int before = mt::PlayerPrefs::GetInt(key, 0);
  // A tie is not a new best: with 40 stored, a score of 40 shows "Best: 40" and leaves the store
  // and the badge off. With nothing stored the score has to exceed 0.
  const bool beaten = scoreGame > before;
  if (beaten) mt::PlayerPrefs::SetInt(key, scoreGame);
  if (bestEndGameUI) bestEndGameUI->SetText(mt::Tr("Best: {0}", {std::to_string(beaten ? scoreGame : before)}));
  mt::SetActive(newBestUI, beaten);
}

void GameHero::LeaveGame() {
  if (!GameRunning()) return;
  gameStarted = false;
  // Ends a count-in that was still going, and ShowCount(0) then hides its number.
  countInLeft_ = 0;
  ShowCount(0);
  ClearHighway();
  for (auto& track : musics)
    if (track) track->Stop();
}

void GameHero::BtnRotate() {
  // Update reads this flag, so dragging is switched even when there is no touch pad or button to
  // update.
  isEnabledRotate = !isEnabledRotate;
  if (touchPad) touchPad->SetEnabled(isEnabledRotate);
  if (!btnRotateUI) return;
  const std::string& picture = isEnabledRotate ? btnRotateOn : btnRotateOff;
  if (auto* sprite = btnRotateUI->GetComponent<mt::Sprite>()) sprite->SetSprite(picture);
  // The button's normal picture is changed along with the sprite so that the two agree on the
  // state.
  if (auto* button = btnRotateUI->GetComponent<mt::Button>()) button->normalSprite = picture;
}

}  // namespace musictoy
