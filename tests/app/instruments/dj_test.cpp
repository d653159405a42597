// The DJ console: songs on the main loop voice, one beat beside them, the disc picture, the two
// sliders and the playlist songs that appear once unlocked.
#include <sndfile.h>

#include "app/instruments/game_dj.h"
#include "app/rewards/lock_item.h"
#include "app/sound/pack_tempo.h"
#include "engine/core/time.h"
#include "engine/ui/ui_input.h"
#include "instrument_fixture.h"

namespace musictoy {

namespace {

using apptest::Key;

// A mono clip whose samples rise from 0 to `top`: its level tells how far into it a voice is.
void WriteRamp(const std::filesystem::path& path, float top, int frames) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> data(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) data[static_cast<size_t>(i)] = top * static_cast<float>(i) / frames;
  sf_writef_float(f, data.data(), frames);
  sf_close(f);
}

struct Dj : apptest::InstrumentFixture {
  GameDJ* dj = nullptr;
  mt::GameObject* root = nullptr;
  mt::Sprite* disc = nullptr;
  std::vector<SelectSong*> songs;  // two free songs, then two playlist songs
  std::vector<SelectBeats*> beats;
  std::vector<LockItem*> locks;
  mt::Slider* songSlider = nullptr;
  mt::Slider* beatSlider = nullptr;

  Dj() {
    WriteRamp(folder.dir() / "rampA.wav", 0.4f, 48000);
    WriteRamp(folder.dir() / "rampB.wav", 0.2f, 48000);
    WriteRamp(folder.dir() / "beatRamp.wav", 0.1f, 12000);  // a quarter of a song's length
    mt::Resources::ClearCache();
    mt::UiInput::Install(engine);
  }

  static mt::GameObject* Child(const std::string& name, mt::GameObject* parent, bool active = true) {
    mt::GameObject* o = mt::GameObject::Create(name, parent);
    o->SetActive(active);
    return o;
  }
  mt::Slider* MakeSlider(const std::string& name, float x) {
    mt::GameObject* o = Child(name, root);
    o->transform.SetPosition({x, 100, 0});
    o->AddComponent<mt::Sprite>()->SetDimensions(200, 20);
    auto* s = o->AddComponent<mt::Slider>();
    s->value = 1;
    return s;
  }
  SelectSong* MakeSong(const std::string& name, mt::GameObject* parent, int index) {
    mt::GameObject* o = Child(name, parent);
    o->AddComponent<mt::Sprite>()->spriteName = "off" + std::to_string(index);
    auto* s = o->AddComponent<SelectSong>();
    s->songIndex = index;
    s->songOn = "on" + std::to_string(index);
    s->songOff = "off" + std::to_string(index);
    return s;
  }

  // `stored` says which playlist lock items are unlocked when the screen opens.
  void Open(std::vector<bool> stored = {false, false}) {
    engine.BeginBuild();
    root = mt::GameObject::Create("DJ");
    AddPlayer(root);
    player->transport.emplace(pack::kDj);
    songSlider = MakeSlider("SongVolume", 300);
    beatSlider = MakeSlider("BeatVolume", 900);
    dj = root->AddComponent<GameDJ>();
    dj->trackSounds = {Key("rampA"), Key("rampB"), Key("l0"), Key("l1")};
    dj->beatSounds = {Key("l2"), Key("l3"), Key("beatRamp")};
    dj->discs = {"discA", "discB", "discC", "discD"};
    dj->songVolumeSlider = songSlider;
    dj->beatsVolumeSlider = beatSlider;
    mt::GameObject* game = Child("Game", root, false);
    dj->gameContainer = game;
    dj->helpContainer = Child("Help", root);
    dj->songContainer = Child("SongOn", game, false);
    disc = Child("Disc", game)->AddComponent<mt::Sprite>();
    disc->spriteName = "discA";
    dj->currentDisc = disc;
    songs = {MakeSong("Song0", game, 0), MakeSong("Song1", game, 1)};
    mt::GameObject* playlist = Child("Playlist", root, false);
    dj->playListContainer = playlist;
    locks.clear();
    beats.clear();
    for (int i = 0; i < 2; ++i) {
      mt::GameObject* slot = Child("Slot" + std::to_string(i), playlist);
      LockItem* lock = slot->AddComponent<LockItem>();
      lock->itemIndex = 100 + i;
      lock->lockOnStart = true;
      mt::PlayerPrefs::SetInt(LockItem::KeyFor(lock->itemIndex), stored[static_cast<size_t>(i)] ? 1 : 0);
      locks.push_back(lock);
      SelectSong* s = MakeSong("Song", slot, 2 + i);
      s->havePlaylist = true;
      s->lockitem = lock;
      s->GetGameObject()->SetActive(false);
      songs.push_back(s);
    }
    for (SelectSong* s : songs) dj->songScripts.push_back(s);
    for (int i = 0; i < 3; ++i) {
      mt::GameObject* o = Child("Beat" + std::to_string(i), game);
      o->AddComponent<mt::Sprite>()->spriteName = "boff" + std::to_string(i);
      auto* b = o->AddComponent<SelectBeats>();
      b->songIndex = i;
      b->beatOn = "bon" + std::to_string(i);
      b->beatOff = "boff" + std::to_string(i);
      beats.push_back(b);
      dj->beatScripts.push_back(b);
    }
    engine.EndBuild();
    Frames(1);
  }
  std::string Picture(const mt::Component* c) const { return c->GetComponent<mt::Sprite>()->spriteName; }
  mt::AudioSource* Main() const { return player->loopSoundSource.Get(); }
  int BeatObjects() const {
    int n = 0;
    for (mt::GameObject* o : player->GetGameObject()->Children())
      if (o->name == "LoopSoundObject_beat" && !o->IsDestroyed()) ++n;
    return n;
  }
  // A finger goes down on the slider's centre (the value jumps there) and lets go.
  void PressAndRelease(mt::Slider* s) {
    mt::UiInput::Press(s->GetGameObject());
    mt::UiInput::Release(s->GetGameObject());
  }
};

TEST_F(Dj, StartUpShowsTheConsoleHidesHelpAndThePlaylistAndSetsNoVolume) {
  Open();
  EXPECT_TRUE(dj->gameContainer->ActiveSelf());
  EXPECT_FALSE(dj->helpContainer->ActiveSelf());
  EXPECT_FALSE(dj->playListContainer->ActiveSelf());
  EXPECT_EQ(Main()->volume, 1.0f);
  EXPECT_EQ(GameDJ::Instance.Get(), dj);
  mt::Time::SetTimeScale(0);
  dj->Open(3);
  EXPECT_EQ(dj->levelIndex, 3);
  EXPECT_EQ(mt::Time::TimeScale(), 1.0f);
}

TEST_F(Dj, ASecondSongReplacesTheFirstFromItsBeginningAndTheSameSongStopsItself) {
  Open();
  songs[0]->Song();
  Frames(30);
  EXPECT_EQ(Main()->clip->Name(), "rampA");
  EXPECT_GT(apptest::InstrumentFixture::LastFrameLevel(), 0.09f);  // well into the ramp
  EXPECT_TRUE(dj->songContainer->ActiveSelf());
  EXPECT_EQ(disc->spriteName, "discA");

  songs[1]->OnClick();
  EXPECT_EQ(Picture(songs[0]), "off0");
  EXPECT_EQ(Picture(songs[1]), "on1");
  EXPECT_EQ(disc->spriteName, "discB");
  EXPECT_TRUE(dj->songContainer->ActiveSelf());
  EXPECT_EQ(dj->currentSong.Get(), songs[1]);
  Frames(1);
  EXPECT_EQ(Main()->clip->Name(), "rampB");
  // One frame into B: 400 samples of a 48000-sample ramp to 0.2.
  EXPECT_NEAR(LastFrameLevel(), 0.2f * 400 / 48000, 5e-4f);

  songs[1]->Song();
  EXPECT_EQ(Picture(songs[1]), "off1");
  EXPECT_FALSE(dj->songContainer->ActiveSelf());
  EXPECT_EQ(disc->spriteName, "discB");  // the disc keeps the stopped song's picture
  EXPECT_FALSE(dj->currentSong);
  Frames(1);
  EXPECT_FALSE(Main()->IsPlaying());
  EXPECT_NEAR(LastFrameLevel(), 0.0f, 1e-6f);
}

TEST_F(Dj, OnlyOneBeatLoopEverExistsAndANewBeatStartsAtTheBeatSlidersValue) {
  Open();
  beatSlider->value = 0.5f;  // moved but not let go: only a beat start reads it
  beats[0]->Beat();
  ASSERT_TRUE(beats[0]->aSource);
  EXPECT_TRUE(beats[0]->aSource->ignoreListenerPause);
  EXPECT_EQ(beats[0]->aSource->volume, 0.5f);
  EXPECT_EQ(Picture(beats[0]), "bon0");
  mt::AudioSource* first = beats[0]->aSource.Get();

  beatSlider->value = 0.25f;
  beats[1]->OnClick();
  EXPECT_EQ(BeatObjects(), 1);
  EXPECT_EQ(LoopNames(), std::vector<std::string>{"beat"});
  EXPECT_NE(beats[1]->aSource.Get(), first);
  EXPECT_EQ(beats[1]->aSource->volume, 0.25f);
  EXPECT_EQ(Picture(beats[0]), "boff0");
  EXPECT_EQ(Picture(beats[1]), "bon1");
  Frames(1);
  EXPECT_EQ(BeatObjects(), 1);
  EXPECT_NEAR(LastFrameLevel(), 0.0015f * 0.25f, 1e-4f);
  EXPECT_FALSE(beats[0]->aSource);  // its loop object is gone with the voice

  beats[1]->Beat();  // the playing beat stops itself
  EXPECT_FALSE(dj->currentBeat);
  EXPECT_EQ(Picture(beats[1]), "boff1");
  Frames(1);
  EXPECT_EQ(BeatObjects(), 0);
  EXPECT_TRUE(LoopNames().empty());
}

TEST_F(Dj, ABeatStartsInItsPressFrameAtThePointOfItsCycleTheSongHasReached) {
  Open();
  beats[2]->Beat();  // no song: from the start of its clip
  Frames(1);
  EXPECT_EQ(beats[2]->aSource->TimeSamples(), 800);
  beats[2]->Beat();

  songs[0]->Song();
  Frames(37);  // 29600 frames into the song: 5600 into a 12000-frame cycle
  beats[2]->Beat();
  Frames(1);
  mt::AudioSource* beat = beats[2]->aSource.Get();
  ASSERT_NE(beat, nullptr);
  EXPECT_EQ(Main()->TimeSamples(), 30400);
  EXPECT_EQ(beat->TimeSamples(), 30400 % 12000);
  // Heard in the frame of the press: the song's ramp and the beat's, each where it should be.
  const float expected = 0.4f * (30000.0f / 48000) + 0.1f * ((30000 % 12000) / 12000.0f);
  EXPECT_NEAR(LastFrameLevel(), expected, 1e-3f);
  Frames(200);
  EXPECT_EQ(beat->TimeSamples(), Main()->TimeSamples() % 12000);  // it never drifts
}

TEST_F(Dj, BeatsKeepPlayingUnderTheListenerPauseAndSongsAreLeftAlone) {
  Open();
  songs[0]->Song();
  beats[0]->Beat();
  beats[0]->Beat();
  beats[1]->Beat();
  EXPECT_EQ(dj->currentSong.Get(), songs[0]);  // beats never touch the song or its disc
  EXPECT_EQ(disc->spriteName, "discA");
  EXPECT_TRUE(dj->songContainer->ActiveSelf());
  mt::AudioListener::SetPause(true);
  Frames(2);
  EXPECT_NEAR(LastFrameLevel(), 0.0015f, 1e-4f);  // only the beat sounds
  mt::AudioListener::SetPause(false);
}

TEST_F(Dj, TheSongSliderReachesThePlayingBeatUntilTheBeatSliderIsNextReleased) {
  Open();
  songs[0]->Song();
  beats[0]->Beat();
  PressAndRelease(songSlider);  // the value jumps to the middle of the track
  EXPECT_NEAR(songSlider->value, 0.5f, 1e-3f);
  EXPECT_NEAR(Main()->volume, 0.5f, 1e-3f);
  EXPECT_NEAR(beats[0]->aSource->volume, 0.5f, 1e-3f);

  beatSlider->value = 0.9f;  // moving alone changes nothing
  EXPECT_NEAR(beats[0]->aSource->volume, 0.5f, 1e-3f);
  PressAndRelease(beatSlider);
  EXPECT_NEAR(beats[0]->aSource->volume, 0.5f, 1e-3f);  // released at the middle too
  beatSlider->SetValue(0.2f);
  beatSlider->onDragFinished.Run();
  EXPECT_NEAR(beats[0]->aSource->volume, 0.2f, 1e-3f);
  EXPECT_NEAR(Main()->volume, 0.5f, 1e-3f);  // the beat slider never reaches the song

  // A song that starts plays at the volume the main voice last had.
  songs[1]->Song();
  EXPECT_NEAR(Main()->volume, 0.5f, 1e-3f);
}

TEST_F(Dj, BeatSliderWithNoBeatChangesNothing) {
  Open();
  beats[0]->Beat();
  mt::AudioSource* voice = beats[0]->aSource.Get();
  ASSERT_NE(voice, nullptr);
  beats[0]->Beat();  // stopped; its voice goes at the end of the frame
  beatSlider->SetValue(0.3f);
  beatSlider->onDragFinished.Run();
  EXPECT_EQ(voice->volume, 1.0f);
  EXPECT_EQ(beats[0]->aSource.Get(), voice);  // kept after the stop until the voice is gone
}

TEST_F(Dj, StopTrackStopsWhatPlaysAndLeavesOffPictures) {
  struct Case {
    bool song, beat;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.song) + std::to_string(c.beat));
    Open();
    if (c.song) songs[1]->Song();
    if (c.beat) beats[1]->Beat();
    const std::string discBefore = disc->spriteName;
    dj->StopTrack();
    EXPECT_FALSE(dj->currentSong);
    EXPECT_FALSE(dj->currentBeat);
    EXPECT_EQ(Picture(songs[1]), "off1");
    EXPECT_EQ(Picture(beats[1]), "boff1");
    EXPECT_FALSE(dj->songContainer->ActiveSelf());
    EXPECT_EQ(disc->spriteName, discBefore);
    Frames(1);
    EXPECT_FALSE(Main()->IsPlaying());
    EXPECT_EQ(BeatObjects(), 0);
    EXPECT_NEAR(LastFrameLevel(), 0.0f, 1e-6f);
    mt::GameObject::Destroy(root);
    Frames(1);
  }
}

TEST_F(Dj, APlaylistSongAppearsOnceUnlockedOnTheNextHelpCloseOrOpenButNotOnPlaylistClose) {
  Open({false, true});
  EXPECT_FALSE(songs[2]->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(songs[3]->GetGameObject()->ActiveSelf());  // unlocked before the screen opened

  locks[0]->Unlock();  // a video paid while the screen is open
  dj->OpenPlayList();
  dj->ClosePlayList();
  EXPECT_FALSE(songs[2]->GetGameObject()->ActiveSelf());
  dj->OpenHelp();
  EXPECT_FALSE(dj->gameContainer->ActiveSelf());
  EXPECT_TRUE(dj->helpContainer->ActiveSelf());
  dj->CloseHelp();
  EXPECT_TRUE(songs[2]->GetGameObject()->ActiveSelf());

  // Locked again: the check never hides a button.
  locks[0]->Lock();
  dj->CloseHelp();
  EXPECT_TRUE(songs[2]->GetGameObject()->ActiveSelf());

  // Once shown, a playlist song plays like any other.
  dj->OpenPlayList();
  Frames(1);
  songs[2]->Song();
  EXPECT_EQ(disc->spriteName, "discC");
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.04f, 1e-3f);
}

TEST_F(Dj, AButtonWithoutPlaylistOrLockItemStaysAsTheSceneMadeIt) {
  Open({true, true});
  songs[2]->lockitem.Reset();
  songs[2]->GetGameObject()->SetActive(false);
  songs[3]->havePlaylist = false;
  songs[3]->GetGameObject()->SetActive(false);
  dj->CloseHelp();
  EXPECT_FALSE(songs[2]->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(songs[3]->GetGameObject()->ActiveSelf());
}

TEST_F(Dj, AMissingClipStillMakesTheButtonCurrentSoTheNextPressTurnsItOff) {
  Open();
  dj->trackSounds[0] = Key("nothing");
  dj->beatSounds[0] = Key("nothing");
  songs[0]->Song();
  beats[0]->Beat();
  EXPECT_EQ(dj->currentSong.Get(), songs[0]);
  EXPECT_EQ(dj->currentBeat.Get(), beats[0]);
  EXPECT_FALSE(beats[0]->aSource);
  beatSlider->onDragFinished.Run();  // no voice: nothing to set
  songs[0]->Song();
  beats[0]->Beat();
  EXPECT_FALSE(dj->currentSong);
  EXPECT_FALSE(dj->currentBeat);
}

}  // namespace

}  // namespace musictoy
