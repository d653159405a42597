/*
 * Polls the game's state each frame and mirrors it onto pads, labels and buttons. The Update
 * methods compare what they read with what was last shown or active and touch the scene when it
 * differs, so they can run every frame at little cost. Much of that state comes from
 * GameHero::Instance, which may be null, so each use checks it first. Button handlers such as
 * Pause, Take, Step and Choose change the state themselves and refresh their own display at once.
 * Pausing is the one part that reaches beyond the screen, because it changes the engine's time
 * scale and must put it back.
 */
#include "app/scenes/rhythm_behaviours.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/rewards/shop.h"
#include "app/rhythm/audio_offset.h"
#include "app/rhythm/game_hero.h"
#include "app/rhythm/hero_select.h"
#include "app/rhythm/mic_input.h"
#include "app/rhythm/sound_button.h"
#include "engine/audio/microphone.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/platform/translation.h"

namespace musictoy {

void RhythmKeys::Update() {
  GameHero* hero = GameHero::Instance.Get();
  PadKeyboard* keys = keyboard.Get();
  if (!hero || !keys) return;
  mt::GameObject* item = hero->activeGameItem.Get();
  // In the 3D mode the active entry of items3d decides; if several are active the last one wins,
  // and if none is, the hero's activeGameItem stays.
  if (hero->mode == Mode::mode_3d_press)
    for (auto& candidate : items3d)
      if (candidate && candidate->ActiveSelf()) item = candidate.Get();
  const int mode = static_cast<int>(hero->mode);
  // The mode is compared as well as the item, since the text in keys->what depends on it.
  if (item == shownFor_ && mode == modeFor_) return;
  shownFor_ = item;
  modeFor_ = mode;
  keys->pads.clear();
  keys->PadsChanged();
  keys->what = hero->mode == Mode::mode_2d_game ? mt::TrMark("Press the lanes") : mt::TrMark("Play the pads");
  MidiPads* notes = midi.Get();
  // Both lists are emptied before the item is tested, so with no item open neither keys nor MIDI
  // notes keep pads of the previous mode.
  if (notes) notes->pads.clear();
  if (item)
    for (SoundButton* pad : item->GetComponentsInChildren<SoundButton>(true)) {
      // The two lists are filled in step, so an index means the same pad in both.
      keys->pads.emplace_back(pad->GetGameObject());
      if (notes) notes->pads.emplace_back(pad->GetGameObject());
    }
}

float MicMeter::BarPosition(float level) { return std::clamp(std::sqrt(std::max(level, 0.0f)), 0.0f, 1.0f); }

void MicMeter::Start() {
  // The bar is centred on its parent, so 0.5 is subtracted to measure from the middle. With a
  // threshold of 0.04 and a width of 400, the position is 0.2 and the mark goes to x = (0.2 - 0.5)
  // * 400 = -120.
  if (GameHero* hero = GameHero::Instance.Get(); hero && threshold)
    threshold->GetTransform().localPosition.x = (BarPosition(hero->minMicLaudness) - 0.5f) * barWidth;
}

void MicMeter::Update() {
  GameHero* hero = GameHero::Instance.Get();
  const bool show = hero && hero->gameStarted && hero->mode == Mode::mode_2d_blow;
  if (panel && panel->ActiveSelf() != show) panel->SetActive(show);
  if (!show) return;
  const float level = MicInput::MicLoudness;
  // The fill uses the same curve as the threshold mark; a linear level here would no longer line
  // up with it.
  if (fill) fill->fillAmount = BarPosition(level);
  // Why blowing cannot play: no microphone, or one the browser was refused or could not open.
  enum State { kWaiting, kBlowing, kNoMicrophone, kRefused, kFailed };
  const MicInput* input = panel ? panel->GetComponent<MicInput>() : nullptr;
  const mt::Microphone::Refusal refusal = mt::Microphone::LatestRefusal();
  // The order is a priority: a missing microphone outranks a refusal or a failure, and all three
  // outrank blowing. The hero is non-null here because show requires it.
  const State state = (input && input->device().empty()) || refusal == mt::Microphone::Refusal::Missing ? kNoMicrophone
                      : refusal == mt::Microphone::Refusal::Denied                                      ? kRefused
                      : refusal == mt::Microphone::Refusal::Failed                                      ? kFailed
                      : hero->isBlow                                                                    ? kBlowing
                                                                                                        : kWaiting;
  if (state == shownState_) return;
  shownState_ = state;
  if (caption) {
    switch (state) {
      case kWaiting: caption->SetText(mt::Tr("Blow into the microphone to play the pads")); break;
      case kBlowing: caption->SetText(mt::Tr("Blowing: the pads play")); break;
      case kNoMicrophone: caption->SetText(mt::Tr("Blowing is off: there is no microphone")); break;
      case kRefused: caption->SetText(mt::Tr("Blowing is off: the microphone is not allowed")); break;
      case kFailed: caption->SetText(mt::Tr("Blowing is off: the microphone could not be opened")); break;
    }
  }
  // Relies on the enum's order: kWaiting and kBlowing come before kNoMicrophone, and the states
  // that stop blowing come from it onwards.
  const bool off = state >= kNoMicrophone;
  if (noticeText && off)
    noticeText->SetText(state == kNoMicrophone ? mt::Tr("Connect a microphone, then choose the blow mode again.")
                        : state == kRefused
                            ? mt::Tr("Allow the microphone for this page, then choose the blow mode again.")
                            : mt::Tr("Close what else uses the microphone, then choose the blow mode again."));
  mt::SetActive(notice, off);
  if (fill) fill->color = state == kBlowing ? mt::Color{0.35f, 0.9f, 0.5f, 1} : mt::Color{0.6f, 0.62f, 0.7f, 1};
}

void PadHeldLook::Start() {
  pad_ = GetComponent<SoundButton>();
  sprite_ = GetComponent<mt::Sprite>();
  // Taken once as the colour to return to on release, so a colour given to the sprite later is
  // lost at the next press and release.
  if (sprite_) normal_ = sprite_->color;
}

void PadHeldLook::Update() {
  if (!pad_ || !sprite_) return;
  const int held = pad_->pressed() ? 1 : 0;
  // shown_ starts at -1, which is neither 0 nor 1, so the first Update sets the colour whatever
  // the pad's state.
  if (held == shown_) return;
  shown_ = held;
  sprite_->color = held ? lit : normal_;
}

void RotateHint::Update() {
  GameHero* hero = GameHero::Instance.Get();
  if (!label || !hero || hero->isEnabledRotate == shownOn_) return;
  shownOn_ = hero->isEnabledRotate;
  label->SetText(hero->isEnabledRotate ? mt::Tr("Drag to turn the pads (pads are off)")
                                       : mt::Tr("Tap the arrow to turn the pads"));
}

void GamePause::Update() {
  GameHero* hero = GameHero::Instance.Get();
  const bool show = hero && hero->GameRunning() && !paused_;
  if (button && button->ActiveSelf() != show) button->SetActive(show);
}

void GamePause::OnDisable() { Resume(); }  // the screen is left: the clock must not stay stopped

bool GamePause::Pause() {
  GameHero* hero = GameHero::Instance.Get();
  if (paused_ || !hero || !hero->GameRunning()) return false;
  paused_ = true;
  // The scale in force is kept, not assumed to be 1, so Resume returns to the speed the game had.
  scaleBefore_ = mt::Time::TimeScale();
  mt::Time::SetTimeScale(0);
  held_.clear();
  // Only tracks that are playing are paused and remembered, so Resume cannot start one that was
  // already silent.
  for (auto& track : hero->musics)
    if (track && track->IsPlaying()) {
      track->Pause();
      held_.push_back(track);
    }
  mt::SetActive(window, true);
  mt::SetActive(button, false);
  return true;
}

bool GamePause::Resume() {
  if (!paused_) return false;
  // Cleared first, so a later call, such as the one from OnDisable, returns false and does not
  // restore the scale twice.
  paused_ = false;
  mt::Time::SetTimeScale(scaleBefore_);
  for (auto& track : held_)
    if (track) track->UnPause();
  held_.clear();
  mt::SetActive(window, false);
  return true;
}

bool GamePause::ToSets() {
  // Resuming comes first so that the clock and the tracks are released before the game is left;
  // when nothing is paused the call ends here and the game goes on.
  if (!Resume()) return false;
  if (GameHero* hero = GameHero::Instance.Get()) hero->LeaveGame();
  if (toSets) toSets();
  return true;
}

bool GamePause::ToMenu() {
  // The time scale belongs to the engine, not to this scene, so it is restored before the menu
  // loads.
  if (!Resume()) return false;
  if (GameHero* hero = GameHero::Instance.Get()) hero->LeaveGame();
  mt::SceneManager::LoadSceneAsync("menu");
  return true;
}

void OffsetRow::Awake() { Refresh(); }

void OffsetRow::Step(int direction) {
  // The direction gives the sign: from 20 ms with a step of 10, -1 passes 10 to Store.
  AudioOffset::Store(AudioOffset::Ms() + direction * stepMs);
  Refresh();
}

void OffsetRow::Refresh() {
  AudioOffset::Load();
  if (value) value->SetText(mt::Tr("Audio offset: {0} ms", {std::to_string(AudioOffset::Ms())}));
}

void ExtraLifeOffer::Update() {
  GameHero* hero = GameHero::Instance.Get();
  if (!hero) return;
  const bool running = hero->gameStarted && hero->mode == Mode::mode_2d_game;
  if (running && !wasRunning_) {  // a game has begun
    const int stock = ExtraLives::Count();
    // With no stock the time left is 0, which keeps the button hidden for the whole game.
    offerLeft_ = stock > 0 ? offerSeconds : 0;
    if (caption) caption->SetText(mt::Tr("Use an extra life ({0} left)", {std::to_string(stock)}));
    if (inUse) inUse->SetActive(false);
  }
  wasRunning_ = running;
  if (offerLeft_ > 0) offerLeft_ -= mt::Time::DeltaTime();
  const bool show = running && offerLeft_ > 0;
  if (button && button->ActiveSelf() != show) button->SetActive(show);
  // With maxHP 5, a life taken at full health makes curHP 6, and the note goes once curHP is back
  // to 5 or the game ends.
  if (inUse && inUse->ActiveSelf() && (!running || hero->curHP <= hero->maxHP)) inUse->SetActive(false);
}

void ExtraLifeOffer::Take() {
  GameHero* hero = GameHero::Instance.Get();
  // UseOne comes last in the chain so that a life leaves the stock only after every other
  // condition has passed.
  if (!hero || !hero->gameStarted || offerLeft_ <= 0 || !ExtraLives::UseOne()) return;
  hero->curHP += 1;  // the bar stays full until the extra life is lost
  // Ending the offer here also stops a second press from spending another life in the same game.
  offerLeft_ = 0;
  if (button) button->SetActive(false);
  if (inUse) inUse->SetActive(true);
}

void LevelSwitch::Update() {
  CarouselSelect* s = select.Get();
  if (!s) return;
  // The stored level is compared too, so a change made elsewhere for the same set also reaches the
  // buttons.
  if (s->itemIndex != shownSet_ || StoredLevel(s->itemIndex) != shown_) Show();
}

void LevelSwitch::Choose(Level level) {
  // The level is stored before Show runs, because Show reads it back from storage.
  if (CarouselSelect* s = select.Get()) StoreLevel(s->itemIndex, level);
  Show();
}

void LevelSwitch::Show() {
  CarouselSelect* s = select.Get();
  if (!s) return;
  shownSet_ = s->itemIndex;
  shown_ = StoredLevel(shownSet_);
  for (size_t i = 0; i < kLevels.size(); ++i)
    if (mt::GameObject* b = buttons[i].Get())
      if (auto* face = b->GetComponent<mt::Sprite>())
        face->color = kLevels[i].level == shown_ ? chosenColor : otherColor;
  if (blurb) blurb->SetText(mt::Tr(ScaleOf(shown_).blurb));
}

}  // namespace musictoy
