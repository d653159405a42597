// The real rhythm screen, in process, played by a scripted player: each frame it looks at the
// notes on the lanes, as the screen draws them, and presses a lane the way a finger does when a
// note crosses the middle of the bright zone (late by what it hears late, when asked to).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ads/ads_settings.h"
#include "app/rhythm/audio_offset.h"
#include "app/rhythm/game_hero.h"
#include "app/rhythm/point.h"
#include "app/rhythm/sound_button.h"
#include "app/scenes/scenes.h"
#include "app/services/app_services.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/resources.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/platform/player_prefs.h"
#include "engine/ui/label.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_input.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60.0;

class RhythmScreen : public ::testing::Test {
 protected:
  fs::path sounds = fs::temp_directory_path() / ("mt_rhythm_screen_" + std::to_string(::getpid()));
  std::unique_ptr<AppServices> services;
  std::unique_ptr<mt::Engine> engine;

  // What the player has done and seen.
  double lateBy = 0;  // seconds the player hears (and so presses) behind the screen
  bool playing = true;
  int presses = 0;
  std::vector<mt::Ref<Point>> pressedFor;  // notes the player has pressed for (empty once gone)
  std::vector<mt::Ref<SoundButton>> held;

  RhythmScreen() {
    mt::Log::SetConsoleEnabled(false);
    fs::create_directories(sounds);  // an empty sound folder: the screen plays nothing
    mt::Resources::SetSoundsDir(sounds.string());
    mt::Resources::ClearCache();
    AudioOffset::Store(0);
  }
  ~RhythmScreen() override {
    Close();
    AudioOffset::Store(0);
    std::error_code ec;
    fs::remove_all(sounds, ec);
    mt::Log::SetConsoleEnabled(true);
  }
  // A fresh run (its own preferences in memory) with the random generator at `seed`; `before`
  // runs once the preferences are open, before the screen is built.
  void Open(uint64_t seed, const std::function<void()>& before = {}) {
    Close();
    services = std::make_unique<AppServices>();
    services->OpenPreferencesInMemory();
    services->StartAudio(mt::AudioBackend::Headless);
    if (before) before();
    mt::Random::InitState(seed);
    engine = std::make_unique<mt::Engine>();
    mt::UiInput::Install(*engine);
    RegisterScenes(*engine, AdsSettings{});
    engine->AddFrameHook(mt::FramePhase::Input, [this] { Player(); });
    engine->LoadScene(kRhythmScene);
    pressedFor.clear();
    held.clear();
    presses = 0;
  }
  void Close() {
    engine.reset();
    services.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Step(kFrame);
  }
  static GameHero& Hero() { return *GameHero::Instance.Get(); }

  bool PressedFor(const Point* note) const {
    for (const auto& p : pressedFor)
      if (p.Get() == note) return true;
    return false;
  }
  // In the input phase: lets go of last frame's lanes, then presses each lane whose note (one not
  // yet pressed for) has crossed the middle of the zone by the time the player hears.
  void Player() {
    for (auto& pad : held)
      if (pad) mt::UiInput::Release(pad->GetGameObject());
    held.clear();
    if (!playing || !GameHero::Instance || !Hero().gameStarted || Hero().mode != Mode::mode_2d_game) return;
    const double heard = mt::Time::TimeSinceStart() - lateBy;
    for (auto& lane : Hero().soundButtonsAll) {
      if (!lane || !lane->GetGameObject()->ActiveInHierarchy()) continue;
      for (Point* note : lane->GetGameObject()->GetComponentsInChildren<Point>()) {
        if (note->judged() || PressedFor(note)) continue;
        const float middle = (note->min_X + note->max_X) / 2.0f;
        if (note->XAtGameTime(heard) > middle) continue;
        pressedFor.emplace_back(note);
        ++presses;
        held.emplace_back(lane.Get());
        mt::UiInput::Press(lane->GetGameObject());
        break;  // one press a lane a frame
      }
    }
  }
};

// Over several seeds, a player who presses every note in the middle of the zone scores each one
// and keeps every life for a minute of play.
TEST_F(RhythmScreen, PerfectPlayScoresEveryNoteAndKeepsEveryLife) {
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Open(seed);
    Frames(60 * 60);
    ASSERT_TRUE(Hero().gameStarted);
    EXPECT_EQ(Hero().curHP, Hero().maxHP);
    EXPECT_GT(presses, 60);
    EXPECT_EQ(Hero().scoreGame, presses);
  }
}

// The stored audio offset counts in the game the screen opens on: a player who hears 400 ms late
// (and has that offset stored) hits every note.
TEST_F(RhythmScreen, TheStoredAudioOffsetCountsInTheFirstGame) {
  Open(3, [] { mt::PlayerPrefs::SetInt(AudioOffset::kKey, 400); });
  lateBy = 0.4;
  Frames(20 * 60);
  ASSERT_TRUE(Hero().gameStarted);
  EXPECT_EQ(Hero().curHP, Hero().maxHP);
  EXPECT_GT(presses, 15);
  EXPECT_EQ(Hero().scoreGame, presses);
}

// Each set keeps its own best: a game of set 1 leaves set 0's best as it was.
TEST_F(RhythmScreen, TheBestScoreIsKeptPerSet) {
  Open(2);
  auto playUntil = [&](int hits) {
    playing = true;
    for (int f = 0; f < 60 * 60 && presses < hits; ++f) Frames(1);
    playing = false;  // then every note passes: the game ends
    for (int f = 0; f < 60 * 30 && Hero().gameStarted; ++f) Frames(1);
    ASSERT_FALSE(Hero().gameStarted);
  };
  auto click = [&](const char* path) {
    mt::GameObject* o = engine->Find(path);
    ASSERT_TRUE(o) << path;
    mt::UiInput::Click(o);
    Frames(1);
  };
  playUntil(6);
  EXPECT_EQ(mt::PlayerPrefs::GetInt(GameHero::BestKey(0), -1), 6);
  click("Rhythm/End/Panel/Sets");
  click("Rhythm/Select/Right");
  click("Rhythm/Select/Container0/Game");
  presses = 0;
  playUntil(2);
  EXPECT_EQ(Hero().scoreGame, 2);
  EXPECT_EQ(mt::PlayerPrefs::GetInt(GameHero::BestKey(1), -1), 2);
  EXPECT_EQ(mt::PlayerPrefs::GetInt(GameHero::BestKey(0), -1), 6);
  EXPECT_EQ(engine->Find("Rhythm/End/Panel/Best")->GetComponent<mt::Label>()->text, "Best: 2");
}

// The popups on a pad that are on the screen.
std::vector<GoodAndMiss*> Popups(const SoundButton* pad) {
  std::vector<GoodAndMiss*> out;
  for (GoodAndMiss* p : pad->GetGameObject()->GetComponentsInChildren<GoodAndMiss>())
    if (!p->GetGameObject()->IsDestroyed()) out.push_back(p);
  return out;
}

// A miss right after a hit on the same lane: the "Miss" replaces the "Hit!" rather than being
// drawn over it.
TEST_F(RhythmScreen, APadShowsOnePopupAtATime) {
  bool tried = false;
  for (uint64_t seed = 1; seed <= 5 && !tried; ++seed) {
    Open(seed);
    for (int f = 0; f < 60 * 30 && !tried; ++f) {
      Frames(1);
      for (auto& lane : Hero().soundButtonsAll) {
        std::vector<GoodAndMiss*> shown = Popups(lane.Get());
        bool noteAbove = false;
        for (Point* note : lane->GetGameObject()->GetComponentsInChildren<Point>()) noteAbove |= !note->judged();
        if (shown.size() != 1 || !shown[0]->good->ActiveSelf() || !noteAbove) continue;
        tried = true;
        mt::UiInput::Press(lane->GetGameObject());  // far too early for the note above: a miss
        mt::UiInput::Release(lane->GetGameObject());
        Frames(1);
        shown = Popups(lane.Get());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0]->miss->ActiveSelf());
        EXPECT_FALSE(shown[0]->good->ActiveSelf());
        break;
      }
    }
  }
  EXPECT_TRUE(tried) << "no hit with a note above it on its lane";
}

}  // namespace

}  // namespace musictoy
