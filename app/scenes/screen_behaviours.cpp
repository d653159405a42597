/*
 * Plays a screen's pads from the computer keyboard and runs the small live marks on it: a pulsing
 * ring on looping pads, beat dots with a bar count, and the back and Escape wiring. A key's place
 * in the key list picks the pad at the same place among the pads that count, and the press then
 * goes through the UI input as a touch would. The key listener is registered only between enable
 * and disable, while the hints are redrawn from the frame update. The beat display reads the
 * shared audio player's transport at the mixer's rendered frame, so it follows the sound rather
 * than the frame clock.
 */
#include "app/scenes/screen_behaviours.h"

#include <algorithm>
#include <cmath>

#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/shell/loading_screen.h"
#include "app/sound/audio_player.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/translation.h"
#include "engine/ui/back_key.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/widget.h"

namespace musictoy {

void PadKeyboard::CollectVisible() {
  visible_.clear();
  for (auto& p : pads)
    if (p && (!skipHidden || p->ActiveInHierarchy())) visible_.push_back(p.Get());
}

void PadKeyboard::UpdateHints() {
  for (size_t i = 0; i < visible_.size(); ++i) {
    mt::GameObject* pad = visible_[i];
    mt::GameObject* hint = pad->Find(hintChild);
    // Some pads have their hint as a sibling, so the parent is searched once the pad itself has
    // none.
    if (!hint && hintBesidePad && pad->Parent()) hint = pad->Parent()->Find(hintChild);
    if (hint)
      if (auto* label = hint->GetComponent<mt::Label>())
        label->text = i < keys.size() ? mt::Input::KeyLabel(keys[i]) : std::string();
  }
  if (mt::Label* label = keysLabel.Get()) {
    std::string rows[4];
    // Four keys to a row: the sixth key (k = 5) lands in rows[1], and from the seventeenth on the
    // cap of 3 keeps them in the last row instead of running past the array.
    for (size_t k = 0; k < keys.size(); ++k) rows[std::min<size_t>(k / 4, 3)] += mt::Input::KeyLabel(keys[k]);
    label->text = mt::Format(keysText, {rows[0], rows[1], rows[2], rows[3]});
  }
  hintsFor_ = visible_.size();
  labelsVersion_ = mt::Input::KeyLabelsVersion();
}

// The object hit at the pad's centre may be a child of it, such as its label, so the climb through
// the parents accepts those too. A window drawn over the pad ends the climb without meeting it,
// and the key is then refused. A pad without a widget counts as reachable.
bool PadReachable(mt::GameObject* pad) {
  auto* widget = pad->GetComponent<mt::Widget>();
  if (!widget) return true;
  for (mt::GameObject* top = mt::UiInput::HitTest(widget->ScreenRect().Center()); top; top = top->Parent())
    if (top == pad) return true;
  return false;
}

void PadKeyboard::OnEnable() {
  held_.resize(keys.size());
  listener_ = mt::Input::AddKeyListener([this](std::string_view key, bool down) { OnKey(key, down); });
}

void PadKeyboard::OnDisable() {
  mt::Input::RemoveKeyListener(listener_);
  listener_ = 0;
}

void PadKeyboard::OnKey(std::string_view key, bool down) {
  size_t k = 0;
  while (k < keys.size() && key != keys[k]) ++k;
  if (k == keys.size()) return;
  if (held_.size() != keys.size()) held_.resize(keys.size());
  if (down) {
    CollectVisible();
    if (k >= visible_.size()) return;
    // Reached only with skipHidden off, since CollectVisible drops hidden pads otherwise.
    if (!visible_[k]->ActiveInHierarchy()) {
      if (playHidden) playHidden(visible_[k]);
      return;
    }
    if (!PadReachable(visible_[k])) return;
    if (clickOnKeyDown) {
      mt::UiInput::Click(visible_[k]);
    } else if (!held_[k]) {
      // Remembers the pad itself, so the release goes to the one that was pressed even if the
      // visible pads have shifted meanwhile. A filled slot also keeps a repeated key-down from
      // pressing again.
      held_[k] = visible_[k];
      mt::UiInput::Press(visible_[k]);
    }
  } else if (held_[k]) {
    mt::UiInput::Release(held_[k].Get());
    held_[k].Reset();
  }
}

void PadKeyboard::DescribeKeys(std::vector<KeyUse>& out) const {
  if (what.empty()) return;
  KeyUse use{{}, what};
  size_t k = 0;  // as OnKey counts them
  for (const auto& p : pads) {
    if (!p || (skipHidden && !p->ActiveInHierarchy())) continue;
    if (k >= keys.size()) break;
    // The key is used up even when its pad turns out to be unreachable: with the third pad
    // covered, the fourth is still described by keys[3].
    const std::string& key = keys[k++];
    if (p->ActiveInHierarchy() ? PadReachable(p.Get()) : static_cast<bool>(playHidden)) use.keys.push_back(key);
  }
  if (!use.keys.empty()) out.push_back(std::move(use));
}

void PadKeyboard::Update() {
  CollectVisible();
  if (visible_.size() != hintsFor_ || labelsVersion_ != mt::Input::KeyLabelsVersion()) UpdateHints();
}

void LoopIndicator::Update() {
  const bool on = isLooping && isLooping();
  mt::Sprite* m = mark.Get();
  if (!m) return;
  if (!on) {
    m->alpha = 0;
    // Restarting at zero makes the next loop begin fully lit, as cos(0) gives 0.55 + 0.45 = 1; the
    // pulse then dips to 0.1.
    phase_ = 0;
    return;
  }
  phase_ += step_.Take(mt::Time::DeltaTime());
  // About one pulse a second; at rest the ring holds fully lit, not wherever the pulse stopped.
  m->alpha = mt::Time::DecorativeResting() ? 1.0f : 0.55f + 0.45f * std::cos(phase_ * 2 * 3.14159265f * 1.1f);
}

LoopIndicator* AddLoopMark(mt::GameObject* pad, mt::Vec2 corner, int depth, std::function<bool()> isLooping) {
  mt::GameObject* mark = mt::GameObject::Create("LoopMark", pad);
  mark->transform.localPosition = {corner.x, corner.y, 0};
  auto* ring = mark->AddComponent<mt::Sprite>();
  ring->spriteName = "ring";
  ring->SetDimensions(20, 20);
  ring->depth = depth;
  ring->alpha = 0;
  auto* indicator = mark->AddComponent<LoopIndicator>();
  indicator->mark = ring;
  indicator->isLooping = std::move(isLooping);
  return indicator;
}

void BeatLight::Update() {
  constexpr double kFadeSteps = 6;
  AudioPlayer* player = AudioPlayer::Instance.Get();
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  const Transport* transport = player && player->transport ? &*player->transport : nullptr;
  const bool running = transport && mixer && transport->IsRunning();
  Transport::Position at;
  if (running) at = transport->At(mixer->RenderedFrames());
  const int64_t bar = running ? at.bar : -1;
  // -1 matches no dot, so all of them stay dim while nothing runs.
  const int beat = running ? at.beat : -1;
  for (size_t i = 0; i < dots.size(); ++i)
    if (mt::Sprite* d = dots[i].Get()) {
      const bool lit = static_cast<int>(i) == beat;
      // The lit dot fades over its beat, so the pulse reads even at a glance; paced, in a few steps.
      const double fade =
          mt::Time::DecorativePaced() ? std::floor(at.beatPhase * kFadeSteps) / kFadeSteps : at.beatPhase;
      d->color = lit ? mt::Color{1.0f, 0.85f, 0.30f, static_cast<float>(1.0 - 0.5 * fade)}
                     : mt::Color{1, 1, 1, running ? 0.3f : 0.15f};
    }
  // The dots are recoloured every frame, but the words change only with the bar or beat. Both
  // count from zero and are shown from one.
  if (bar == shownBar_ && beat == shownBeat_) return;
  shownBar_ = bar;
  shownBeat_ = beat;
  if (mt::Label* l = label.Get())
    l->text = running ? mt::Tr("Bar {0}, beat {1}", {std::to_string(bar + 1), std::to_string(beat + 1)})
                      : mt::Tr("No loop playing");
}

mt::GameObject* MakeBackToMenuButton(mt::GameObject* bar) {
  mt::GameObject* back = kit::MakeIconButton("Back", bar, {50, 0}, 64, "icon_arrow_left", mt::ThemeColors::panel, 40);
  back->AddComponent<LoadLevelOnClickAsync>()->levelName = kMenuScene;
  return back;
}

void AddEscapeToBack(mt::GameObject* root, mt::GameObject* backButton) {
  mt::Ref<mt::GameObject> back(backButton);
  mt::AddBackKeyTarget(root, 0, [back] { return back && mt::UiInput::Click(back.Get()); });
}

// Returning false while the window is hidden leaves Escape to the other targets.
void AddEscapeCloses(mt::GameObject* owner, int depth, mt::GameObject* window, std::function<void()> close) {
  mt::Ref<mt::GameObject> shown(window);
  mt::AddBackKeyTarget(owner, depth, [shown, close = std::move(close)] {
    if (!shown || !shown->ActiveInHierarchy()) return false;
    close();
    return true;
  });
}

}  // namespace musictoy
