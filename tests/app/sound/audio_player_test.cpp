/*
 * Tests the sound services AudioPlayer and SoundPlayer on a headless audio engine, reading both
 * the state of the voices and the samples that come out. One fixture template builds the same
 * screen for either service: three clips in a folder, a voice for one-shots and a voice for the
 * main loop. A loop started at once with an empty postfix plays on the main voice, and one with
 * another postfix gets an object of its own. Each step renders 800 samples, so frame counts turn
 * directly into clip positions. Some tests add a transport, which keeps loops that start later in
 * time with those already running.
 */
#include <gtest/gtest.h>

#include "../support/sound_folder.h"
#include "app/sound/audio_player.h"
#include "app/sound/pack_tempo.h"
#include "app/sound/sound_player.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace musictoy {

namespace {

using apptest::Key;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrameSamples = 800;  // 48000 / 60

// A screen with one sound service of type P and its scene-linked voices.
template <class P>
struct ServiceFixture : ::testing::Test {
  apptest::SoundFolder folder;
  apptest::HeadlessAudio audio;
  mt::Engine engine;
  mt::LogCapture log;
  P* player = nullptr;
  mt::AudioSource* oneShot = nullptr;
  mt::AudioSource* loopVoice = nullptr;

  void SetUp() override {
    // Each clip is one second at a steady level of its own, so an output sample tells what is
    // sounding: 0.2 is "b" alone or "a" twice, and 0.3 is "a" and "b" together.
    folder.Add("a", 0.1f, 48000);
    folder.Add("b", 0.2f, 48000);
    folder.Add("c", 0.05f, 48000);
    // The cache outlasts a test, so it is emptied before the player is added; otherwise clips from
    // an earlier folder could be found.
    mt::Resources::ClearCache();
    mt::Log::SetConsoleEnabled(false);
    engine.BeginBuild();
    auto* root = mt::GameObject::Create("Sound");
    player = root->AddComponent<P>();
    oneShot = mt::GameObject::Create("OneShot", root)->AddComponent<mt::AudioSource>();
    loopVoice = mt::GameObject::Create("Loop", root)->AddComponent<mt::AudioSource>();
    player->oneShotSoundsSource = oneShot;
    player->loopSoundSource = loopVoice;
    // Muting goes by this list, so named loops, whose objects are made later, are outside its
    // reach.
    player->sources = {oneShot, loopVoice};
    engine.EndBuild();
  }
  // The console switch is shared by the whole process and has to be on again for the tests that
  // follow.
  void TearDown() override { mt::Log::SetConsoleEnabled(true); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  // Looks a named loop up by the object the player makes for it; null when there is no such
  // object.
  mt::AudioSource* LoopVoice(const std::string& postfix) {
    mt::GameObject* o = engine.Find("Sound/LoopSoundObject_" + postfix);
    return o ? o->GetComponent<mt::AudioSource>() : nullptr;
  }
  void PlayLoop(const std::string& clip, float delay, const std::string& postfix) {
    player->PlayLoopSound(Key(clip), delay, postfix);
  }
};

using AudioPlayerTest = ServiceFixture<AudioPlayer>;

TEST_F(AudioPlayerTest, LibraryHoldsTheFolderByNameAndInstanceIsTheNewestPlayer) {
  EXPECT_EQ(AudioPlayer::Instance.Get(), player);
  ASSERT_EQ(player->sounds.size(), 3u);
  EXPECT_EQ(player->sounds.at("b")->Name(), "b");
}

TEST_F(AudioPlayerTest, RunningMainLoopIsNeverReplaced) {
  PlayLoop("b", 0, "");
  PlayLoop("a", 0, "");
  EXPECT_EQ(loopVoice->clip->Name(), "b");
  EXPECT_TRUE(loopVoice->IsPlaying());
  EXPECT_TRUE(loopVoice->loop);
  Frames(1);
  EXPECT_NEAR(apptest::HeadlessAudio::Left(400), 0.2f, 1e-3f);  // once the loop's fade-in is over

  player->StopLoopSound("");
  EXPECT_FALSE(loopVoice->IsPlaying());
  EXPECT_EQ(loopVoice->clip, nullptr);
  PlayLoop("a", 0, "");
  EXPECT_EQ(loopVoice->clip->Name(), "a");
  EXPECT_EQ(loopVoice->TimeSamples(), 0);
}

TEST_F(AudioPlayerTest, DelayedLoopStartsOnTheMainVoiceAfterGameTimeWhenIdle) {
  // A delayed request is held for the main voice, so its postfix is not used and no object named
  // after it appears.
  PlayLoop("a", 2.0f, "x");
  EXPECT_EQ(LoopVoice("x"), nullptr);
  EXPECT_TRUE(player->canStop);
  // Two seconds are 120 frames: after 119 the loop is still waiting, and two more pass the mark
  // with one frame to spare for rounding.
  Frames(119);
  EXPECT_FALSE(loopVoice->IsPlaying());
  Frames(2);
  ASSERT_TRUE(loopVoice->IsPlaying());
  EXPECT_EQ(loopVoice->clip->Name(), "a");
  EXPECT_EQ(player->delayedLoopPlay, 0.0f);
  EXPECT_TRUE(player->canStop);  // stays set until cancelled
}

TEST_F(AudioPlayerTest, DelayedLoopIsDroppedWhenTheMainVoiceIsBusyAndHaltsWithTheClock) {
  PlayLoop("b", 0, "");
  // Accepted although "b" is playing, because whether the main voice is free is decided when the
  // delay runs out and not at the request.
  PlayLoop("a", 0.5f, "");
  mt::Time::SetTimeScale(0);
  // Two real seconds, four times the delay, do not use it up: the countdown follows game time.
  Frames(120);
  EXPECT_GT(player->delayedLoopPlay, 0.0f);
  mt::Time::SetTimeScale(1);
  Frames(40);
  EXPECT_EQ(player->delayedLoopPlay, 0.0f);
  EXPECT_EQ(loopVoice->clip->Name(), "b");
  player->StopLoopSound("");
  Frames(60);
  EXPECT_FALSE(loopVoice->IsPlaying());  // not tried again
}

TEST_F(AudioPlayerTest, NegativeDelayIsStoredButNeverFiresAndStopClearsIt) {
  PlayLoop("a", -1.0f, "");
  EXPECT_TRUE(player->canStop);
  EXPECT_EQ(player->delayedLoopClip->Name(), "a");
  Frames(120);
  EXPECT_FALSE(loopVoice->IsPlaying());
  player->StopLoopSound("");
  EXPECT_FALSE(player->canStop);
  EXPECT_EQ(player->delayedLoopClip, nullptr);
  EXPECT_EQ(player->delayedLoopPlay, 0.0f);
}

TEST_F(AudioPlayerTest, StoppingTheMainLoopCancelsAPendingDelayedLoop) {
  PlayLoop("a", 0.5f, "");
  player->StopLoopSound("");
  Frames(60);
  EXPECT_FALSE(loopVoice->IsPlaying());
}

TEST_F(AudioPlayerTest, NamedLoopsLiveOnTheirOwnObjects) {
  mt::AudioSource* voice = player->PlayLoopSound(Key("a"), 0, "LoopHold_3");
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(LoopVoice("LoopHold_3"), voice);
  EXPECT_TRUE(voice->loop);
  EXPECT_TRUE(voice->IsPlaying());
  EXPECT_EQ(voice->volume, 1.0f);
  log.Clear();
  player->StopLoopSound("LoopHold_3");
  // Stopping a postfix that never ran is allowed and logs nothing, so a caller need not keep track
  // of what it started.
  player->StopLoopSound("never_started");
  EXPECT_TRUE(log.Lines().empty());
  Frames(1);
  EXPECT_EQ(LoopVoice("LoopHold_3"), nullptr);
  EXPECT_TRUE(player->loopObjectsList.empty());
}

TEST_F(AudioPlayerTest, StartingARunningPostfixAgainReplacesItAndStaysStoppable) {
  PlayLoop("a", 0, "p");
  PlayLoop("b", 0, "p");
  Frames(1);
  ASSERT_EQ(player->loopObjectsList.size(), 1u);
  EXPECT_EQ(LoopVoice("p")->clip->Name(), "b");
  // If the first loop were still running as well, this would read 0.1 + 0.2 = 0.3.
  EXPECT_NEAR(apptest::HeadlessAudio::Left(400), 0.2f, 1e-3f);  // only the new loop sounds
  player->StopLoopSound("p");
  Frames(1);
  EXPECT_EQ(engine.Find("Sound/LoopSoundObject_p"), nullptr);
  // Sample positions count on from the first frame, so this one lies 400 samples into the frame
  // after the stop.
  EXPECT_NEAR(apptest::HeadlessAudio::Left(kFrameSamples + 400), 0.0f, 1e-4f);
}

TEST_F(AudioPlayerTest, WithATransportTheMainLoopLeadsAndNamedLoopsJoinIt) {
  player->transport.emplace(pack::kDj);
  PlayLoop("a", 0, "x");  // a named loop alone anchors the transport
  Frames(10);
  PlayLoop("b", 0, "");  // the main loop starts from its beginning and takes the lead
  Frames(7);
  PlayLoop("c", 0, "y");  // joins 7 frames into the main loop
  Frames(1);
  EXPECT_EQ(LoopVoice("y")->TimeSamples(), loopVoice->TimeSamples());
  // Seven frames before "y" and one after make 6400 samples. Had the main loop joined "x" instead
  // of starting over, it would be ten frames further on, at 14400.
  EXPECT_EQ(loopVoice->TimeSamples(), 8 * kFrameSamples);

  // The named loops stop; the main loop still leads, so a loop that joins keeps to it.
  player->StopLoopSound("x");
  player->StopLoopSound("y");
  EXPECT_TRUE(player->transport->IsRunning());
  Frames(5);
  PlayLoop("c", 0, "z");
  Frames(1);
  EXPECT_EQ(LoopVoice("z")->TimeSamples(), loopVoice->TimeSamples());
  // With nothing left, the transport stops and the next loop starts from its beginning.
  player->StopLoopSound("z");
  player->StopLoopSound("");
  EXPECT_FALSE(player->transport->IsRunning());
  Frames(3);
  PlayLoop("a", 0, "w");
  Frames(1);
  // One frame after its start the loop is 800 samples in, so nothing of the earlier count was
  // carried over.
  EXPECT_EQ(LoopVoice("w")->TimeSamples(), kFrameSamples);
}

TEST_F(AudioPlayerTest, LoopVolumeReachesRunningLoopsButNotLaterOnes) {
  PlayLoop("a", 0, "");
  mt::AudioSource* x = player->PlayLoopSound(Key("b"), 0, "x");
  mt::AudioSource* y = player->PlayLoopSound(Key("c"), 0, "y");
  // Sets the voices that exist at this moment and is not remembered: "z", started next, has full
  // volume.
  player->SetLoopVolume(0.25f);
  mt::AudioSource* z = player->PlayLoopSound(Key("a"), 0, "z");
  EXPECT_EQ(loopVoice->volume, 0.25f);
  EXPECT_EQ(x->volume, 0.25f);
  EXPECT_EQ(y->volume, 0.25f);
  EXPECT_EQ(z->volume, 1.0f);
  EXPECT_EQ(oneShot->volume, 1.0f);
  // Pitch, unlike volume, goes to the main loop voice and leaves the named loops as they are.
  player->SetLoopPitch(1.5f);
  EXPECT_EQ(loopVoice->pitch, 1.5f);
  EXPECT_EQ(x->pitch, 1.0f);
}

TEST_F(AudioPlayerTest, MuteActsOnTheListedVoicesOnly) {
  mt::AudioSource* named = player->PlayLoopSound(Key("b"), 0, "x");
  PlayLoop("a", 0, "");
  player->MuteSounds(true);
  EXPECT_TRUE(oneShot->mute);
  EXPECT_TRUE(loopVoice->mute);
  EXPECT_FALSE(named->mute);
  Frames(1);
  // With the main loop audible too, this would read 0.3.
  EXPECT_NEAR(apptest::HeadlessAudio::Left(400), 0.2f, 1e-3f);  // the named loop alone, faded in
}

TEST_F(AudioPlayerTest, OneShotsOverlapOnOneVoice) {
  player->PlaySound(Key("a"));
  Frames(1);
  player->PlaySound(Key("a"));
  Frames(1);
  // The first frame holds one copy at 0.1. In the second frame both copies sound and add up to
  // 0.2, so a new one-shot does not cut off the one before it.
  EXPECT_NEAR(apptest::HeadlessAudio::Left(100), 0.1f, 1e-3f);
  EXPECT_NEAR(apptest::HeadlessAudio::Left(kFrameSamples + 100), 0.2f, 1e-3f);
}

TEST_F(AudioPlayerTest, RequestsForMissingOrUnknownClipsAreDroppedWithAWarning) {
  log.Clear();
  player->PlaySound(nullptr);
  player->PlaySound(Key("nope"));
  // The name is looked up at the request and not when the delay ends, so a bad one warns at once
  // and leaves nothing pending.
  EXPECT_EQ(player->PlayLoopSound(Key("nope"), 2.0f, ""), nullptr);
  EXPECT_EQ(player->PlayLoopSound(nullptr, 0, "x"), nullptr);
  EXPECT_EQ(log.Texts(mt::LogLevel::Warning),
            (std::vector<std::string>{"Audioclip not attached to script", "Can't find audioclip with name : nope",
                                      "Can't find audioclip with name : nope", "Audioclip not attached to script"}));
  EXPECT_FALSE(player->canStop);  // nothing was stored for the delayed request
  Frames(1);
  EXPECT_NEAR(apptest::HeadlessAudio::Left(100), 0.0f, 1e-5f);
}

TEST(SoundServices, EmptyFolderWarnsNamingTheFolderAndEveryRequestThenMissesTheLibrary) {
  apptest::SoundFolder folder;
  apptest::HeadlessAudio audio;
  mt::Engine engine;
  mt::Resources::ClearCache();
  // Capturing has to begin before the player is created, because creating it loads the library and
  // gives the first two warnings.
  mt::LogCapture log;
  mt::Log::SetConsoleEnabled(false);
  auto* p = mt::GameObject::Create("p")->AddComponent<AudioPlayer>();
  p->PlaySound(Key("a"));
  mt::Log::SetConsoleEnabled(true);
  EXPECT_EQ(log.Texts(mt::LogLevel::Warning),
            (std::vector<std::string>{
                "Can't find sounds in dir _assets/Resources/Sounds_!",
                "The sound folder searched was '" + folder.dir().string() + "', which holds no sound clip",
                "Can't find audioclip with name : a"}));
}

TEST(SoundServices, AMissingFolderIsNamedAsMissing) {
  apptest::HeadlessAudio audio;
  mt::Engine engine;
  mt::Resources::SetSoundsDir("/nonexistent/musictoy-sounds");
  mt::Resources::ClearCache();
  mt::LogCapture log;
  mt::Log::SetConsoleEnabled(false);
  mt::GameObject::Create("p")->AddComponent<AudioPlayer>();
  mt::Log::SetConsoleEnabled(true);
  // The end of the message is what tells a missing folder from an empty one.
  EXPECT_TRUE(log.Contains(mt::LogLevel::Warning,
                           "The sound folder searched was '/nonexistent/musictoy-sounds', which does not exist"));
}

using SoundPlayerTest = ServiceFixture<SoundPlayer>;

TEST_F(SoundPlayerTest, IsAnIndependentServiceWithItsOwnLibraryAndLoops) {
  // Both services read the same folder, but each type has its own Instance, so creating this one
  // does not displace the SoundPlayer.
  auto* other = mt::GameObject::Create("Other")->AddComponent<AudioPlayer>();
  EXPECT_EQ(SoundPlayer::Instance.Get(), player);
  EXPECT_EQ(AudioPlayer::Instance.Get(), other);
  player->PlayLoopSound(Key("a"), 0, "_4");
  other->StopLoopSound("_4");  // another service's loops are not its own
  EXPECT_NE(LoopVoice("_4"), nullptr);
  EXPECT_EQ(other->sounds.size(), player->sounds.size());
  player->PlayLoopSound(Key("b"), 0, "");
  PlayLoop("a", 0, "");
  EXPECT_EQ(loopVoice->clip->Name(), "b");
}

}  // namespace

namespace {

// With a transport, a loop joining a running one starts where the running one's clip has got to
// (clips of one length), and once every loop has stopped the next one starts the count afresh.
TEST_F(AudioPlayerTest, LoopsWithATransportJoinInTimeAndTheLastStopEndsTheCount) {
  player->transport.emplace(pack::kDrumKit);
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();

  // The anchor is counted on the mixer's clock, as the frames rendered so far plus the output
  // latency. No frame runs between this reading and the start of the loop, so both see the same
  // count.
  const int64_t firstStart = mixer->RenderedFrames() + mixer->LatencyFrames();
  PlayLoop("a", 0, "one");
  ASSERT_TRUE(player->transport->IsRunning());
  EXPECT_EQ(player->transport->Anchor(), firstStart);
  Frames(7);  // 5600 frames into the clips (one second long each)
  PlayLoop("b", 0, "two");
  Frames(1);
  ASSERT_NE(LoopVoice("one"), nullptr);
  ASSERT_NE(LoopVoice("two"), nullptr);
  EXPECT_GT(LoopVoice("one")->TimeSamples(), 0);
  // Started from its beginning, "two" would be 5600 samples behind "one".
  EXPECT_EQ(LoopVoice("two")->TimeSamples(), LoopVoice("one")->TimeSamples());

  player->StopLoopSound("one");
  EXPECT_TRUE(player->transport->IsRunning());  // "two" still plays
  player->StopLoopSound("two");
  EXPECT_FALSE(player->transport->IsRunning());
  Frames(3);
  // Eleven frames have passed since the first start, so the rendered count is 8800 higher and the
  // old anchor could not be taken for the new one.
  const int64_t freshStart = mixer->RenderedFrames() + mixer->LatencyFrames();
  PlayLoop("a", 0, "one");
  EXPECT_EQ(player->transport->Anchor(), freshStart);
}

}  // namespace

}  // namespace musictoy
