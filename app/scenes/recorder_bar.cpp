#include "app/scenes/recorder_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "app/recording/toast.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/shell/loading_screen.h"
#include "engine/audio/audio_source.h"
#include "engine/core/time.h"
#include "engine/platform/translation.h"
#include "engine/render/image.h"
#include "engine/render/theme.h"

namespace musictoy {

namespace {

using mt::Color;

constexpr int kDepth = layers::kContent + 50;
constexpr int kButton = 44;
constexpr int kSourceButton = 40;
constexpr int kLastMinute = 56;
constexpr int kGap = 4;
constexpr Color kRecordRed{0.95f, 0.25f, 0.28f, 1};
constexpr Color kMeterGreen{0.35f, 0.90f, 0.45f, 1};
constexpr Color kMeterHot{1.0f, 0.40f, 0.30f, 1};

// Icons the theme lacks, drawn by coverage of a distance: negative inside, in pixels.
template <class F>
mt::Image Icon(F distance) {
  const int n = 128;
  mt::Image img(n, n, Color{1, 1, 1, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      img.SetColor(x, y, Color{1, 1, 1, std::clamp(0.5f - distance(x + 0.5f, y + 0.5f), 0.0f, 1.0f)});
  return img;
}
float Box(float x, float y, float cx, float cy, float hw, float hh) {
  return std::max(std::abs(x - cx) - hw, std::abs(y - cy) - hh);
}

}  // namespace

void RegisterRecorderPictures() {
  if (!mt::Theme::FirstRegistration("recorder")) return;
  mt::Theme::Register("icon_pause", [] {
    return Icon([](float x, float y) { return std::min(Box(x, y, 46, 64, 11, 34), Box(x, y, 82, 64, 11, 34)); });
  });
  // A microphone: a capsule in a cradle on a stand.
  mt::Theme::Register("icon_mic", [] {
    return Icon([](float x, float y) {
      const float capsule = std::hypot(x - 64, std::max(std::abs(y - 46) - 14, 0.0f)) - 17;
      const float cradle = std::max(std::abs(std::hypot(x - 64, std::max(y - 56, 0.0f)) - 29) - 5, 50 - y);
      const float stand = std::min(Box(x, y, 64, 96, 5, 10), Box(x, y, 64, 108, 22, 5));
      return std::min(std::min(capsule, cradle), stand);
    });
  });
  // A loudspeaker with two waves: the app's own sound.
  mt::Theme::Register("icon_speaker", [] {
    return Icon([](float x, float y) {
      const float box = Box(x, y, 34, 64, 12, 16);
      const float cone = std::max(std::max(x - 74, 40 - x), std::abs(y - 64) - (16 + (x - 40) * 0.85f));
      auto wave = [&](float r) {
        return std::max(std::abs(std::hypot(x - 58, y - 64) - r) - 4.5f, std::abs(y - 64) - (x - 58) * 1.1f);
      };
      return std::min(std::min(box, cone), std::min(wave(30), wave(46)));
    });
  });
  // A list of takes, each line led by a dot: the saved recordings.
  mt::Theme::Register("icon_takes", [] {
    return Icon([](float x, float y) {
      float d = 1e9f;
      for (float row : {34.0f, 64.0f, 94.0f})
        d = std::min(d, std::min(std::hypot(x - 26, y - row) - 9, Box(x, y, 76, row, 32, 6)));
      return d;
    });
  });
  // An arrow down into a tray: "keep this".
  mt::Theme::Register("icon_save", [] {
    return Icon([](float x, float y) {
      const float stem = Box(x, y, 64, 42, 9, 22);
      const float head = std::max(58 - y, (std::abs(x - 64) - (92 - y) * 0.875f) / 1.33f);
      const float tray =
          std::min(Box(x, y, 64, 108, 42, 6), std::min(Box(x, y, 28, 96, 6, 16), Box(x, y, 100, 96, 6, 16)));
      return std::min(std::min(stem, head), tray);
    });
  });
}

namespace {

// m:ss.t, the tenth truncated so the clock never runs ahead of the sound.
std::string Clock(float seconds) {
  const int tenths = static_cast<int>(seconds * 10.0f);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return buf;
}

// The longest recording, m:ss.
const std::string& MaxClock() {
  static const std::string text = [] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", RecordSystem::kRecordSeconds / 60, RecordSystem::kRecordSeconds % 60);
    return std::string(buf);
  }();
  return text;
}

// Where playback stands. A take played to its end rests at its length while the pause control is
// shown (the voice has stopped, and its time is back at 0): the user heard it all, and the next
// play, after a pause, starts from the beginning, which the time then says.
float PlayedSeconds(const RecordSystem& r) {
  const mt::AudioSource* voice = r.voice();
  const bool playing = r.stopPlayButton && r.stopPlayButton->GetGameObject()->ActiveSelf();
  if (playing && !voice->IsPlaying()) return r.RecordedSeconds();
  return voice->GetTime();
}

// Keeps the bar's display in step with the recorder: the meter, the time, the save control.
class RecorderBarView : public mt::Behaviour {
 public:
  mt::Ref<RecordSystem> recorder;
  mt::Ref<mt::Sprite> meterFill;
  mt::Ref<mt::Label> time;
  mt::Ref<mt::Button> sourceButton;
  mt::Ref<mt::Sprite> sourceIcon;
  // Icons of buttons that can be disabled: dimmed while their button takes no presses.
  std::vector<std::pair<mt::Ref<mt::Button>, mt::Ref<mt::Sprite>>> icons;

  const char* ClassName() const override { return "RecorderBarView"; }
  void LateUpdate() override {
    RecordSystem* r = recorder.Get();
    if (!r) return;
    if (sourceButton) sourceButton->reactsToInput = !r->IsRecording();  // a take keeps its source
    if (sourceIcon) sourceIcon->spriteName = r->source == RecordSource::Microphone ? "icon_mic" : "icon_speaker";
    for (auto& [button, icon] : icons)
      if (button && icon) icon->alpha = button->reactsToInput ? 1.0f : 0.3f;
    const float level = r->IsRecording() ? r->Level() : 0.0f;
    if (meterFill) {
      meterFill->fillAmount = level;
      meterFill->color = level > 0.9f ? kMeterHot : kMeterGreen;
    }
    if (r->saveButton) r->saveButton->reactsToInput = r->HasRecording();
    std::string text;
    if (const int beat = r->CountInBeat(); beat > 0)
      text = mt::Tr("Count-in {0}", {std::to_string(beat)});
    else if (beat < 0)
      text = mt::Tr("Count-in…");
    else if (r->IsRecording())
      text = Clock(r->RecordedSeconds()) + " / " + MaxClock();
    else if (!r->HasRecording())
      text = "0:00.0";
    else if (r->isPlayStarted && r->voice())
      text = Clock(PlayedSeconds(*r)) + " / " + Clock(r->RecordedSeconds());
    else
      text = Clock(r->RecordedSeconds());
    if (time && time->text != text) time->SetText(text);
  }
};

mt::GameObject* ToastTemplate(mt::GameObject* parent) {
  mt::GameObject* t = kit::Object("Toast", parent, {kit::kCanvasWidth / 2.0f, 130});
  mt::Label* label = kit::AddLabel(t, "", 22, mt::ThemeColors::text, layers::kToast + 1, 1100, 48);
  label->bold = true;
  // Long enough to read a path or a reason; the fade is linear all the way.
  t->AddComponent<Toast>()->fadeTime = 2.5f;
  // Under the label, so the label's fading alpha fades it too.
  kit::AddSprite(kit::Object("Back", t), "rounded_rect", 1140, 56, Color{0.05f, 0.05f, 0.08f, 0.88f}, layers::kToast);
  return t;
}

// The bar's controls are laid out left to right; `x` is where the next one's centre goes.
struct RecorderBarLayout {
  mt::GameObject* bar = nullptr;
  RecordSystem* rec = nullptr;
  float x = 0;
};

// An icon button of the bar at the layout's x, whose click runs `action` on the recorder.
mt::GameObject* MakeRecorderButton(const RecorderBarLayout& l, const std::string& name, const std::string& icon,
                                   Color iconColor, std::function<void(RecordSystem&)> action) {
  mt::Ref<RecordSystem> r(l.rec);
  mt::GameObject* b =
      kit::MakeIconButton(name, l.bar, {l.x, 0}, kButton, icon, mt::ThemeColors::panel, kDepth + 1, [r, action] {
        if (r) action(*r.Get());
      });
  b->Find("Icon")->GetComponent<mt::Sprite>()->color = iconColor;
  return b;
}

// The source switch: the microphone, or what you hear.
mt::GameObject* AddSourceButton(RecorderBarLayout& l) {
  mt::Ref<RecordSystem> r(l.rec);
  mt::GameObject* sourceObj = kit::MakeIconButton(
      "Source", l.bar, {l.x, 0}, kSourceButton, "icon_mic", mt::ThemeColors::panel, kDepth + 1, [r] {
        if (!r) return;
        const bool mic = r->source == RecordSource::Microphone;
        r->SetSource(mic ? RecordSource::WhatYouHear : RecordSource::Microphone);
        r->MakeToast(mic ? mt::Tr("Records what you hear: the app's own sound") : mt::Tr("Records the microphone"));
      });
  l.x += kSourceButton / 2.0f + kGap + kButton / 2.0f;
  return sourceObj;
}

// Record and stop share a place, as do play and pause; then save. Returns play, pause and save.
std::array<mt::GameObject*, 3> AddTransportButtons(RecorderBarLayout& l) {
  RecordSystem* rec = l.rec;
  mt::GameObject* start =
      MakeRecorderButton(l, "StartRecord", "icon_record", kRecordRed, [](RecordSystem& s) { s.RecordPressed(); });
  mt::GameObject* stop =
      MakeRecorderButton(l, "StopRecord", "icon_stop", kRecordRed, [](RecordSystem& s) { s.StopRecord(); });
  stop->SetActive(false);
  rec->startRecordButton = start->GetComponent<mt::Sprite>();
  rec->stopRecordButton = stop->GetComponent<mt::Sprite>();

  l.x += kButton + kGap;
  mt::GameObject* play =
      MakeRecorderButton(l, "Play", "icon_play", mt::ThemeColors::text, [](RecordSystem& s) { s.PlayRecordedClip(); });
  mt::GameObject* pause = MakeRecorderButton(l, "Pause", "icon_pause", mt::ThemeColors::text,
                                             [](RecordSystem& s) { s.StopPlayRecordedClip(); });
  pause->SetActive(false);
  rec->startPlayButton = play->GetComponent<mt::Button>();
  rec->stopPlayButton = pause->GetComponent<mt::Button>();

  l.x += kButton + kGap;
  mt::GameObject* save = MakeRecorderButton(l, "Save", "icon_save", mt::ThemeColors::gold,
                                            [](RecordSystem& s) { s.SaveRecordedClipToDisk(); });
  rec->saveButton = save->GetComponent<mt::Button>();
  return {play, pause, save};
}

// The level of what is recorded (its fill) and the time.
std::pair<mt::Sprite*, mt::Label*> AddMeterAndTime(RecorderBarLayout& l) {
  l.x += kButton / 2.0f + 6;
  // Wide enough for "0:00.0 / 1:30.0" at the time's size.
  const int meterW = 104;
  mt::GameObject* meter = kit::Object("Meter", l.bar, {l.x + meterW / 2.0f, 12});
  kit::AddSprite(meter, "white", meterW, 8, Color{1, 1, 1, 0.15f}, kDepth + 1)->type = mt::SpriteType::Simple;
  mt::GameObject* fillObj = kit::Object("Fill", meter);
  mt::Sprite* fill = kit::AddSprite(fillObj, "white", meterW, 8, kMeterGreen, kDepth + 2);
  fill->type = mt::SpriteType::Simple;
  fill->fillAmount = 0;
  mt::GameObject* timeObj = kit::Object("Time", l.bar, {l.x + meterW / 2.0f, -9});
  mt::Label* time = kit::AddLabel(timeObj, "0:00.0", 15, mt::ThemeColors::text, kDepth + 1, meterW, 22);
  l.x += meterW + kGap + kLastMinute / 2.0f;
  return {fill, time};
}

// The last minute of the output mix, whatever is recorded.
void AddLastMinuteButton(RecorderBarLayout& l) {
  mt::Ref<RecordSystem> r(l.rec);
  mt::GameObject* last = kit::MakeButton("LastMinute", l.bar, {l.x, 0}, kLastMinute, kButton, mt::Tr("Last\n60 s"),
                                         mt::ThemeColors::panel, kDepth + 1, [r] {
                                           if (r) r->SaveLastMinute();
                                         });
  mt::Label* lastText = last->Find("Text")->GetComponent<mt::Label>();
  lastText->fontSize = 14;
  lastText->width = kLastMinute - 6;  // the two short lines take the button's width
  lastText->color = mt::ThemeColors::gold;
}

// The way to "My recordings" from a screen whose recorder may hold a take not saved yet: the first
// press says so (leaving drops it), a second one within a few seconds leaves.
class LeaveToRecordings : public mt::Behaviour {
 public:
  mt::Ref<LoadLevelOnClickAsync> load;  // on a child without a button, so only this starts it
  double warnSeconds = 4;

  const char* ClassName() const override { return "LeaveToRecordings"; }
  void OnClick() override {
    RecordSystem* r = RecordSystem::Instance.Get();
    const double now = mt::Time::RealtimeSinceStartup();
    if (r && r->HasRecording() && now >= warnedUntil_) {
      r->MakeToast(mt::Tr("Your take is not saved yet: save it first, or press again to leave without it"));
      warnedUntil_ = now + warnSeconds;
      return;
    }
    if (load) load->OnClick();
  }

 private:
  double warnedUntil_ = 0;
};

}  // namespace

mt::GameObject* AddRecordingsButton(mt::GameObject* parent, mt::Vec2 center, int width) {
  RegisterRecorderPictures();
  mt::GameObject* b;
  if (width <= kButton) {
    b = kit::MakeIconButton("Recordings", parent, center, kButton, "icon_takes", mt::ThemeColors::panel, kDepth + 1);
  } else {
    b = kit::MakeButton("Recordings", parent, center, width, kButton, mt::Tr("My recordings"), mt::ThemeColors::panel,
                        kDepth + 1);
    mt::Label* text = b->Find("Text")->GetComponent<mt::Label>();
    text->fontSize = 18;
    text->width = width - kButton - 8;  // the icon takes the left end
    text->GetGameObject()->transform.localPosition.x = kButton / 2.0f;
    mt::GameObject* icon = kit::Object("Icon", b, {-width / 2.0f + kButton / 2.0f + 4, 0});
    kit::AddSprite(icon, "icon_takes", 26, 26, mt::ThemeColors::text, kDepth + 2)->type = mt::SpriteType::Simple;
  }
  auto* load = kit::Object("Leave", b)->AddComponent<LoadLevelOnClickAsync>();
  load->levelName = kRecordingsScene;
  b->AddComponent<LeaveToRecordings>()->load = load;
  return b;
}

RecordSystem* AddRecorderBar(mt::GameObject* parent, mt::Vec2 center, const std::string& fileNamePrefix) {
  RegisterRecorderPictures();
  RecorderBarLayout l;
  l.bar = kit::Object("RecorderBar", parent, center);
  kit::AddSprite(l.bar, "rounded_rect", kRecorderBarWidth, kRecorderBarHeight, Color{0.05f, 0.05f, 0.09f, 0.55f},
                 kDepth);
  l.bar->AddComponent<mt::AudioSource>();
  l.rec = l.bar->AddComponent<RecordSystem>();
  l.rec->fileNamePrefix = fileNamePrefix;
  l.rec->toastTemplate = ToastTemplate;
  l.x = -kRecorderBarWidth / 2.0f + 6 + kSourceButton / 2.0f;
  mt::GameObject* sourceObj = AddSourceButton(l);
  const std::array<mt::GameObject*, 3> playPauseSave = AddTransportButtons(l);
  const auto [fill, time] = AddMeterAndTime(l);
  AddLastMinuteButton(l);

  auto* view = l.bar->AddComponent<RecorderBarView>();
  view->sourceButton = sourceObj->GetComponent<mt::Button>();
  view->sourceIcon = sourceObj->Find("Icon")->GetComponent<mt::Sprite>();
  view->recorder = l.rec;
  view->meterFill = fill;
  view->time = time;
  for (mt::GameObject* b : {sourceObj, playPauseSave[0], playPauseSave[1], playPauseSave[2]})
    view->icons.emplace_back(b->GetComponent<mt::Button>(), b->Find("Icon")->GetComponent<mt::Sprite>());
  return l.rec;
}

void CountInWithMetronome(RecordSystem* recorder, Metronome* metronome) {
  if (!recorder || !metronome) return;
  mt::Ref<Metronome> ref(metronome);
  recorder->countIn = [ref](std::function<void(int64_t)> start) { return ref && ref->CountIn(std::move(start)); };
  recorder->countInBeat = [ref] { return ref ? ref->CountInBeat() : 0; };
}

}  // namespace musictoy
