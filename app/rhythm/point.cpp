/*
 * Judges a falling note once, either by a press on its pad or by its passing below min_X, and
 * reports the outcome to GameHero. The tween moves the note, Update stamps the game time of that
 * position, and XAtGameTime shifts it to the moment the player heard or pressed. Setting wasClick
 * closes both ways of judging. A hit destroys the note at once; a miss swaps its picture and
 * leaves the removal to TweenEnd.
 */
#include "app/rhythm/point.h"

#include <algorithm>

#include "app/rhythm/audio_offset.h"
#include "app/rhythm/game_hero.h"
#include "app/rhythm/press_time.h"
#include "app/rhythm/sound_button.h"
#include "engine/core/time.h"
#include "engine/ui/sprite.h"

namespace musictoy {

namespace {
void SetPicture(mt::GameObject* o, const std::string& picture) {
  if (auto* s = o->GetComponent<mt::Sprite>()) s->SetSprite(picture);
}
}  // namespace

void Point::SetLine(int _num) {
  lineNum = _num;
  SetPicture(GetGameObject(), GameHero::Instance->spritesPoint[lineNum]);
}

void Point::Start() {
  // The fall time is read once, so a later change of curSpeed leaves notes already falling at
  // their own pace.
  if (auto* tween = GetComponent<mt::TweenPosition>()) tween->duration = GameHero::Instance->curSpeed;
}

void Point::Update() {
  sampledAt_ = mt::Time::TimeSinceStart();  // the tween (earlier on this object) has just moved it
  // With an audio offset the note counts as passed once it has passed for the player's ear too.
  const double heardAt = sampledAt_ - AudioOffset::Seconds() * mt::Time::TimeScale();
  if (!wasClick && XAtGameTime(heardAt) < static_cast<float>(min_X)) {
    wasClick = true;
    SetPicture(GetGameObject(), GameHero::Instance->spriteLosePoint);
    GameHero::Instance->Mistake();
  }
}

void Point::LateUpdate() { sampledAt_ = mt::Time::TimeSinceStart(); }

float Point::XAtGameTime(double gameTime) const {
  const float x = GetTransform().localPosition.x;
  const auto* tween = GetComponent<mt::TweenPosition>();
  // Without an enabled tween or a first sample there is no motion to project, and a zero duration
  // would divide by zero.
  if (!tween || !tween->IsEnabled() || tween->duration <= 0 || sampledAt_ < 0) return x;
  const double speed = (tween->to.x - tween->from.x) / tween->duration;
  // Falling from 600 to -200 in 4 s gives a speed of -200 a second, so a note sampled at 30 was at
  // 40 for a press 0.05 s earlier.
  const double at = x + speed * (gameTime - sampledAt_);
  const double lo = std::min(tween->from.x, tween->to.x), hi = std::max(tween->from.x, tween->to.x);
  // A time before the fall began or after it ended gives an end of the path, not a place beyond
  // it.
  return static_cast<float>(std::clamp(at, lo, hi));
}

bool Point::Check(SoundButton* sb) {
  if (wasClick) return false;
  wasClick = true;
  const float x = XAtGameTime(PressGameTime());
  if (static_cast<float>(min_X) <= x && x <= static_cast<float>(max_X)) {
    GameHero::Instance->AddScore(1);
    mt::GameObject::Destroy(GetGameObject());
    GoodMiss(true, &sb->GetTransform());
    return true;
  }
  GameHero::Instance->Mistake();
  SetPicture(GetGameObject(), GameHero::Instance->spriteLosePoint);
  GoodMiss(false, &sb->GetTransform());
  return false;
}

void Point::GoodMiss(bool isGood, mt::Transform* _tr) {
  // A pad shows one popup at a time: the newer replaces the older rather than being drawn over it.
  mt::GameObject* pad = _tr->GetGameObject();
  for (size_t i = 0; i < pad->ChildCount(); ++i)
    if (mt::GameObject* old = pad->Child(i); old->GetComponent<GoodAndMiss>()) {
      old->SetActive(false);  // gone from this frame's picture already
      mt::GameObject::Destroy(old);
    }
  mt::GameObject* popup = mt::Instantiate(GameHero::Instance->goodAndMissTemplate, pad);
  if (!popup) return;
  popup->transform.localPosition = mt::Vec3::Zero();
  if (auto* face = popup->GetComponent<GoodAndMiss>()) face->Init(isGood);
}

void Point::TweenEnd() { mt::GameObject::Destroy(GetGameObject()); }

void GoodAndMiss::Init(bool isGood) {
  if (good) good->SetActive(isGood);
  if (miss) miss->SetActive(!isGood);
}

void GoodAndMiss::EndTween() { mt::GameObject::Destroy(GetGameObject()); }

}  // namespace musictoy
