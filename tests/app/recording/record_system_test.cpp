// The recorder on a small headless screen: its states and controls, what it holds, its saves
// and its toast.
#include "app/recording/record_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/recording/save_wav.h"
#include "app/recording/toast.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/microphone.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/services/services.h"
#include "engine/ui/label.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/app/support/wav_write.h"

namespace musictoy {

namespace {

using rectest::fs::path;

// Runs a RecordSystem inside a headless engine and checks its controls, held clip, saved files and
// toasts after exact numbers of frames. The RecorderTest fixture supplies a microphone whose
// samples are computed by Heard, pins the clock so that file names are known, and builds the
// buttons. Tests call the recorder directly, advance time through Frames or engine.Step, then
// compare Controls, Data, Toasts or the file on disk with computed values. Microphone, log, clock
// and DJ hook settings are static, so they outlive a single fixture. The output tests at the end
// swap the microphone for a Band voice and compare against the mix the audio engine kept.
constexpr double kFrame = 1.0 / 60.0;
// The script is 44100 Hz and a step lasts 1/60 s, so a step captures a whole number of samples and
// lengths can be compared exactly.
constexpr int kMicPerFrame = 735;  // 44100 / 60

// What the microphone hears: sample i tells its own place.
float Heard(int64_t i) { return static_cast<float>(i % 500 - 250) / 1000.0f; }

// What the recorder's controls show: which record control is shown, whether the play controls take
// presses, which play control is shown.
struct Look {
  // The order matters: the tests fill this by position, so {true, false, false, true, false} reads
  // as record shown, stop hidden, play disabled, start-play shown, stop-play hidden.
  bool startRecordShown, stopRecordShown, playEnabled, startPlayShown, stopPlayShown;
  bool operator==(const Look&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints both sides of a failed comparison
// with it, so it has to stay in the same namespace as Look.
std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "startRec " << l.startRecordShown << " stopRec " << l.stopRecordShown << " playEnabled " << l.playEnabled
            << " startPlay " << l.startPlayShown << " stopPlay " << l.stopPlayShown;
}

class RecorderTest : public ::testing::Test {
 protected:
  // The run's services (headless output, the clock pinned below, the folders), made before the
  // folders are set and before the engine.
  mt::Services services;
  rectest::Folders dirs;
  // Declared after services and dirs, so it is destroyed before them and its objects can still
  // reach both while they go away.
  mt::Engine engine;
  mt::LogCapture log;
  // This and the pointers below refer to objects in the engine's tree. They dangle once a test
  // destroys the recorder's object and steps a frame.
  RecordSystem* rec = nullptr;
  mt::GameObject* startRecord = nullptr;
  mt::GameObject* stopRecord = nullptr;
  mt::Button* startPlay = nullptr;
  mt::Button* stopPlay = nullptr;
  int djStops = 0;

  // The order counts: audio, clock and microphone script are in place before the recorder is
  // built, and the last line steps one frame so that its first-frame work is done when a test body
  // starts.
  RecorderTest() {
    mt::Log::SetConsoleEnabled(false);
    services.StartAudio(mt::AudioBackend::Headless);
    // An afternoon time, so file names show the twelve-hour form: 14:07:09 on 5 March 2024 becomes
    // 03-05-24_02-07-09.
    mt::DateTime::SetNowOverride(mt::DateTime(2024, 3, 5, 14, 7, 9));
    const path script = dirs.root / "heard.wav";
    // Ten seconds, 441000 samples. The longest microphone take here is two seconds, so no test
    // reaches the end of the script.
    std::vector<float> d(44100 * 10);
    for (size_t i = 0; i < d.size(); ++i) d[i] = Heard(static_cast<int64_t>(i));
    apptest::WriteWav(script, d, 44100);
    mt::Microphone::SetScriptedSource(script.string());

    engine.BeginBuild();
    mt::GameObject* o = mt::GameObject::Create("Recorder");
    o->AddComponent<mt::AudioSource>();
    rec = o->AddComponent<RecordSystem>();
    startRecord = mt::GameObject::Create("StartRecord", o);
    stopRecord = mt::GameObject::Create("StopRecord", o);
    rec->startRecordButton = startRecord->AddComponent<mt::Sprite>();
    rec->stopRecordButton = stopRecord->AddComponent<mt::Sprite>();
    // The scene starts with one button of each pair hidden, which is the empty state the first
    // test expects.
    stopRecord->SetActive(false);
    startPlay = mt::GameObject::Create("StartPlay", o)->AddComponent<mt::Button>();
    stopPlay = mt::GameObject::Create("StopPlay", o)->AddComponent<mt::Button>();
    stopPlay->GetGameObject()->SetActive(false);
    rec->startPlayButton = startPlay;
    rec->stopPlayButton = stopPlay;
    rec->fileNamePrefix = "Rec";
    // Stands in for the toast prefab. The name "Toast" and the Label are what Toasts() looks for,
    // and the fixed position lets a test check that it is kept.
    rec->toastTemplate = [](mt::GameObject* parent) {
      mt::GameObject* t = mt::GameObject::Create("Toast", parent);
      t->transform.localPosition = {640, 200, 0};
      t->AddComponent<mt::Label>();
      t->AddComponent<Toast>();
      return t;
    };
    engine.EndBuild();
    Frames(1);
  }
  ~RecorderTest() override {
    // The hook is static and tests store lambdas that capture the fixture or a local variable.
    // Clearing it here, before the members are destroyed, keeps a later test from calling into a
    // dead one.
    RecordSystem::StopDJTrack = nullptr;
    mt::Microphone::RemoveScriptedSource();
    mt::Log::SetConsoleEnabled(true);
  }
  // One step is one Update plus one block of sound: 735 microphone samples at 44100 Hz, or 800
  // output frames at 48000 Hz.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  std::vector<float> Data(const mt::AudioClipPtr& clip) const {
    // Samples() counts frames, not values, so a stereo clip of 24000 frames needs 48000 floats.
    std::vector<float> d(static_cast<size_t>(clip->Samples()) * clip->Channels());
    clip->GetData(d.data(), 0, d.size());
    return d;
  }
  // Every toast's text, oldest first.
  std::vector<std::string> Toasts() const {
    std::vector<std::string> out;
    // Finds toasts among the root objects, so one made under a parent would be missed. Destroyed
    // objects that are still listed are skipped.
    for (mt::GameObject* root : engine.Roots())
      if (root->name == "Toast" && !root->IsDestroyed()) out.push_back(root->GetComponent<mt::Label>()->text);
    return out;
  }
  Look Controls() const {
    // Both play buttons must react for playEnabled to be true. If just one did, the Look would
    // read as disabled and the comparison would fail where enabled is expected.
    return {startRecord->ActiveSelf(), stopRecord->ActiveSelf(), startPlay->reactsToInput && stopPlay->reactsToInput,
            startPlay->GetGameObject()->ActiveSelf(), stopPlay->GetGameObject()->ActiveSelf()};
  }
  void RecordFrames(int n) {
    rec->StartRecord();
    Frames(n);
    rec->StopRecord();
  }
};

TEST_F(RecorderTest, EachStateShowsAndEnablesItsControls) {
  using L = Look;
  EXPECT_EQ(Controls(), (L{true, false, false, true, false}));  // empty: play controls disabled
  EXPECT_FALSE(rec->HasRecording());

  rec->StartRecord();
  EXPECT_EQ(Controls(), (L{false, true, false, true, false}));
  EXPECT_TRUE(rec->IsRecording());
  EXPECT_TRUE(mt::Microphone::IsRecording(""));
  Frames(30);

  rec->StopRecord();
  EXPECT_EQ(Controls(), (L{true, false, true, true, false}));
  EXPECT_FALSE(mt::Microphone::IsRecording(""));
  ASSERT_TRUE(rec->HasRecording());

  rec->PlayRecordedClip();
  EXPECT_EQ(Controls(), (L{true, false, true, false, true}));
  EXPECT_TRUE(rec->voice()->IsPlaying());
  EXPECT_EQ(rec->voice()->clip, rec->recordClip);  // the first play hands the clip over

  rec->StopPlayRecordedClip();
  EXPECT_EQ(Controls(), (L{true, false, true, true, false}));
  EXPECT_FALSE(rec->voice()->IsPlaying());

  rec->SaveRecordedClipToDisk();
  EXPECT_EQ(Controls(), (L{true, false, false, true, false}));  // empty again
  EXPECT_FALSE(rec->HasRecording());
  EXPECT_FALSE(rec->voice()->IsPlaying());
}

TEST_F(RecorderTest, ARecordingHoldsWhatWasCapturedUpToTheStop) {
  RecordFrames(120);  // two seconds
  ASSERT_TRUE(rec->recordClip);
  // 120 steps of 735 samples make 88200, which at 44100 Hz is the two seconds checked below.
  EXPECT_EQ(rec->recordClip->Samples(), 120 * kMicPerFrame);
  EXPECT_EQ(rec->recordClip->Frequency(), 44100);
  EXPECT_FLOAT_EQ(rec->RecordedSeconds(), 2.0f);
  const std::vector<float> d = Data(rec->recordClip);
  // Exact equality, so any scaling or resampling fails. The pattern repeats every 500 samples, so
  // a shift shows unless it is a multiple of 500.
  for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(d[i], Heard(static_cast<int64_t>(i))) << i;
}

TEST_F(RecorderTest, LaterPlaysResumeWithoutHandingTheClipOverAgain) {
  RecordFrames(60);
  rec->PlayRecordedClip();
  Frames(10);
  rec->StopPlayRecordedClip();
  const int paused = rec->voice()->TimeSamples();
  // Without progress before the pause, the resume check below would also pass for a restart from
  // zero.
  EXPECT_GT(paused, 0);
  // Were the clip handed over again, the voice would take this one.
  auto other = mt::AudioClip::Create("other", 100, 1, 44100);
  rec->voice()->clip = other;
  rec->PlayRecordedClip();
  Frames(1);
  EXPECT_TRUE(rec->voice()->IsPlaying());
  EXPECT_GE(rec->voice()->TimeSamples(), paused);  // resumed where it was paused, not restarted
  EXPECT_EQ(rec->voice()->clip, other);
}

TEST_F(RecorderTest, RecordingAgainDiscardsTheHeldRecordingAndStopsItsPlayback) {
  RecordFrames(30);
  rec->PlayRecordedClip();
  Frames(2);
  ASSERT_TRUE(rec->voice()->IsPlaying());

  rec->StartRecord();
  EXPECT_FALSE(rec->voice()->IsPlaying());
  EXPECT_FALSE(rec->isPlayStarted);
  EXPECT_EQ(Controls(), (Look{false, true, false, true, false}));
  Frames(20);
  rec->StopRecord();
  // 20 steps give 14700 samples. Had the first take been kept in front, there would be 30 steps'
  // worth more.
  EXPECT_EQ(rec->recordClip->Samples(), 20 * kMicPerFrame);  // only the new take
  EXPECT_TRUE(startPlay->reactsToInput);
}

TEST_F(RecorderTest, SavingWhileRecordingSavesWhatWasCapturedAndTheCaptureRunsOn) {
  rec->StartRecord();
  Frames(40);
  rec->SaveRecordedClipToDisk();
  const path saved = dirs.music / "Rec" / "Rec_03-05-24_02-07-09.wav";
  rectest::Readback r = rectest::ReadWav(saved);
  ASSERT_EQ(r.info.frames, 40 * kMicPerFrame);  // what was captured, not 90 seconds
  // Every 97th sample is enough to catch a shift. The expected value goes through the same 16-bit
  // conversion as the file: -0.25 becomes -8191, which reads back as about -0.24997.
  for (int i = 0; i < 40 * kMicPerFrame; i += 97)
    ASSERT_NEAR(r.samples[i], SaveWav::ToPcm16(Heard(i)) / 32768.0f, 1e-6f) << i;
  EXPECT_FALSE(rec->HasRecording());
  EXPECT_TRUE(mt::Microphone::IsRecording(""));  // the capture goes on until stop
  EXPECT_EQ(Toasts(), std::vector<std::string>{"Save sound clip at " + saved.string()});

  Frames(10);
  rec->StopRecord();
  EXPECT_TRUE(startPlay->reactsToInput);  // enabled, with nothing held
  EXPECT_FALSE(rec->HasRecording());
  int calls = 0;
  // Counts calls through a local captured by reference, so the hook must not be called after this
  // test ends. The fixture's destructor clears it.
  RecordSystem::StopDJTrack = [&] { ++calls; };
  rec->PlayRecordedClip();
  EXPECT_EQ(calls, 1);  // play only stops the DJ console's track
  EXPECT_FALSE(rec->voice()->IsPlaying());
}

TEST_F(RecorderTest, PlayStopsTheDJConsolesTrackWhenOneIsOpenAndOnlyPlaysWithout) {
  RecordFrames(30);
  rec->PlayRecordedClip();  // no console: it just plays
  EXPECT_TRUE(rec->voice()->IsPlaying());
  rec->StopPlayRecordedClip();

  RecordSystem::StopDJTrack = [this] { ++djStops; };
  rec->PlayRecordedClip();
  EXPECT_EQ(djStops, 1);
  EXPECT_TRUE(rec->voice()->IsPlaying());
  rec->PlayRecordedClip();  // also while playing
  EXPECT_EQ(djStops, 2);
}

TEST_F(RecorderTest, AFailedSaveKeepsTheRecordingAndSaysWhy) {
  RecordFrames(30);
  rec->PlayRecordedClip();
  rec->StopPlayRecordedClip();
  const Look before = Controls();
  // The temporary stream creates the file and closes it at the end of the statement. A plain file
  // in the folder's place makes creating the sub-folder fail even for root, which permissions
  // would not.
  std::ofstream(dirs.music) << "a file where the music folder should be";
  rec->SaveRecordedClipToDisk();

  ASSERT_TRUE(rec->HasRecording());  // held, with its voice and controls as they were
  EXPECT_TRUE(rec->isPlayStarted);
  EXPECT_EQ(Controls(), before);
  // The whole file stays in the data folder: 44 header bytes plus 22050 samples of two bytes,
  // 44144 in all.
  EXPECT_EQ(rectest::Bytes(dirs.data / "Rec_03-05-24_02-07-09.wav").size(), 44u + 2u * 30 * kMicPerFrame);
  const std::vector<std::string> toasts = Toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], "The sound clip was not saved: cannot create folder '" + (dirs.music / "Rec").string() +
                           "': Not a directory");

  // The same recording saves once the folder is back.
  rectest::fs::remove(dirs.music);
  rec->SaveRecordedClipToDisk();
  EXPECT_FALSE(rec->HasRecording());
  // The counter appears although the music folder has no earlier save, because the file kept by
  // the failed attempt still holds the plain name in the data folder.
  EXPECT_TRUE(rectest::fs::exists(dirs.music / "Rec" / "Rec_03-05-24_02-07-09_2.wav"));
}

TEST_F(RecorderTest, PlayAndSaveWithoutARecordingDoNothing) {
  rec->PlayRecordedClip();
  rec->SaveRecordedClipToDisk();
  EXPECT_FALSE(rec->voice()->IsPlaying());
  EXPECT_TRUE(rectest::Folders::FilesIn(dirs.root).size() == 1u);  // only the microphone's script
  EXPECT_TRUE(Toasts().empty());
}

TEST_F(RecorderTest, AToastFadesOverOneSecondOfGameClockAndHoldsWhileItIsStopped) {
  rec->MakeToast("hello");
  ASSERT_EQ(Toasts(), std::vector<std::string>{"hello"});
  // The toast was made last, so it is the last root.
  mt::GameObject* toast = engine.Roots().back();
  EXPECT_EQ(toast->transform.Position().x, 640);  // where the template puts it, without a parent
  EXPECT_EQ(toast->Parent(), nullptr);
  auto* label = toast->GetComponent<mt::Label>();

  // The fade counts from the toast's first frame, so this quarter second does not lower alpha.
  // Later steps of 0.25 take 0.25 each: 1, 0.75, then 0.25 after two more.
  engine.Step(0.25);  // its first frame
  EXPECT_FLOAT_EQ(label->alpha, 1.0f);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(label->alpha, 0.75f);
  // Real steps go on with a game clock of zero speed, which tells a fade driven by game time from
  // one driven by real time.
  mt::Time::SetTimeScale(0);
  engine.Step(0.25);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(label->alpha, 0.75f);  // the game clock stands still
  mt::Time::SetTimeScale(1);
  engine.Step(0.25);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(label->alpha, 0.25f);
  EXPECT_EQ(Toasts().size(), 1u);
  engine.Step(0.25);  // one second of game clock after its first frame
  EXPECT_TRUE(Toasts().empty());
}

TEST_F(RecorderTest, WithoutAMicrophoneRecordSaysSoAndKeepsTheRecording) {
  RecordFrames(10);
  // Done after a take is held, to show that a start that fails does not discard it, unlike a start
  // that succeeds.
  mt::Microphone::RemoveScriptedSource();
  rec->StartRecord();
  EXPECT_FALSE(rec->IsRecording());
  EXPECT_TRUE(rec->HasRecording());
  EXPECT_EQ(Toasts(), std::vector<std::string>{"There is no microphone to record from"});
}

TEST_F(RecorderTest, TheLevelFollowsTheEndOfTheCapture) {
  rec->StartRecord();
  Frames(3);  // the Update of frame 3 sees two frames of capture
  float peak = 0;
  // Capture for a step arrives after that step's Update, so the level is computed from the first
  // 1470 samples, not 2205.
  const int64_t end = 2 * kMicPerFrame;
  for (int64_t i = end - RecordSystem::kLevelWindow; i < end; ++i) peak = std::max(peak, std::abs(Heard(i)));
  EXPECT_FLOAT_EQ(rec->Level(), peak);
  rec->StopRecord();
  EXPECT_EQ(rec->Level(), 0.0f);
}

TEST_F(RecorderTest, OnItsFirstFrameTheIosFixHidesItsObjectsAndOnlyThen) {
  // The second pass is the control: with the flag off the same objects stay active, so the hiding
  // is due to the flag and not to the first frame alone.
  for (bool fix : {true, false}) {
    SCOPED_TRACE(fix);
    engine.BeginBuild();
    mt::GameObject* o = mt::GameObject::Create("Other");
    o->AddComponent<mt::AudioSource>();
    auto* other = o->AddComponent<RecordSystem>();
    mt::GameObject* a = mt::GameObject::Create("A", o);
    mt::GameObject* b = mt::GameObject::Create("B", o);
    other->iosFix = fix;
    other->deactivateOnIOS = {a, b};
    engine.EndBuild();
    EXPECT_EQ(RecordSystem::Instance.Get(), other);  // the last one made
    // Building alone hides nothing. The objects are still active until the first step.
    EXPECT_TRUE(a->ActiveSelf());
    Frames(1);
    EXPECT_EQ(a->ActiveSelf(), !fix);
    EXPECT_EQ(b->ActiveSelf(), !fix);
    // Destruction takes effect in the next step, so a frame runs before the next pass builds its
    // own recorder.
    mt::GameObject::Destroy(o);
    Frames(1);
  }
}

TEST_F(RecorderTest, ARecorderThatGoesAwayWhileRecordingEndsItsCapture) {
  rec->StartRecord();
  Frames(2);
  ASSERT_TRUE(mt::Microphone::IsRecording(""));
  mt::GameObject::Destroy(rec->GetGameObject());
  // The object goes away during this step, and the capture, which is static state of Microphone,
  // has to be ended by the recorder itself.
  Frames(1);
  EXPECT_FALSE(mt::Microphone::IsRecording(""));
  EXPECT_FALSE(RecordSystem::Instance);
}

// A looping voice whose every output frame differs from its neighbours.
mt::AudioSource* Band() {
  // 4001 stereo frames, one more than five blocks of 800, so each repeat starts one frame later
  // within a block and a repeated or dropped block shows. The i % 2 term shifts the right channel
  // by one radian, so swapped channels show too.
  std::vector<float> d(2 * 4001);
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = 0.3f * static_cast<float>(std::sin(0.01 * static_cast<double>(i) + (i % 2)));
  auto* band = mt::GameObject::Create("Band")->AddComponent<mt::AudioSource>();
  band->clip = mt::AudioClip::FromSamples("band", std::move(d), 2, 48000);
  // The clip lasts about 83 ms, so without looping most of a test would record silence.
  band->loop = true;
  band->Play();
  return band;
}

// Output frames [from, from + frames) of the headless mix, interleaved.
std::vector<float> Output(int64_t from, int64_t frames) {
  const std::vector<float>& out = mt::AudioEngine::OfflineOutput();
  // The kept output need not begin at frame 0, so the absolute frame is turned into an index
  // first, then doubled for two channels. The range asked for must still be held, or the iterators
  // leave the vector.
  const int64_t at = from - mt::AudioEngine::OfflineOutputStart();
  return {out.begin() + 2 * at, out.begin() + 2 * (at + frames)};
}

TEST_F(RecorderTest, WhatYouHearRecordsTheOutputMixSampleForSample) {
  Band();
  Frames(5);
  rec->SetSource(RecordSource::WhatYouHear);
  rec->StartRecord();
  const int64_t start = mt::AudioEngine::SamplesRendered();  // the next block is the first
  rec->SetSource(RecordSource::Microphone);                  // ignored while it records
  EXPECT_EQ(rec->source, RecordSource::WhatYouHear);
  Frames(30);
  EXPECT_GT(rec->Level(), 0.1f);
  EXPECT_FLOAT_EQ(rec->RecordedSeconds(), 29 * 800 / 48000.0f);  // frame 30's Update saw 29 blocks
  rec->StopRecord();
  ASSERT_TRUE(rec->recordClip);
  EXPECT_EQ(rec->recordClip->Channels(), 2);
  EXPECT_EQ(rec->recordClip->Frequency(), 48000);
  // All 30 blocks are in the clip although the last Update had seen 29, so stopping also collects
  // what was rendered since then.
  ASSERT_EQ(rec->recordClip->Samples(), 30 * 800);
  const std::vector<float> heard = Output(start, 30 * 800);
  // Guards the comparison below: two silent buffers would be equal as well.
  EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 0.05f);
  EXPECT_EQ(Data(rec->recordClip), heard);
  EXPECT_FALSE(mt::Microphone::IsRecording(""));  // the microphone was never asked
}

TEST_F(RecorderTest, TheLastMinuteIsSavedFromTheOutputHistory) {
  Band();
  Frames(10);
  ASSERT_LT(mt::AudioEngine::SamplesRendered(), 48000);
  rec->SaveLastMinute();  // less than a minute has played: all of it
  const path early = dirs.music / "Rec" / "Rec_03-05-24_02-07-09.wav";
  rectest::Readback r = rectest::ReadWav(early);
  EXPECT_EQ(r.info.channels, 2);
  EXPECT_EQ(r.info.frames, mt::AudioEngine::SamplesRendered());  // all since the recorder woke

  // Each step renders 12000 frames, so 248 steps add 2976000, more than the 2880000 of a minute,
  // and the oldest sound must fall out of the save.
  for (int i = 0; i < 62 * 4; ++i) engine.Step(0.25);  // 62 seconds more
  rec->SaveLastMinute();
  const int64_t end = mt::AudioEngine::SamplesRendered();
  // The pinned clock gives both saves the same time, so the second gets the counter.
  const std::vector<uint8_t> file = rectest::Bytes(dirs.music / "Rec" / "Rec_03-05-24_02-07-09_2.wav");
  const int64_t frames = 60 * 48000;
  // Four bytes per stereo frame, 11520000 bytes after the header.
  ASSERT_EQ(file.size(), 44u + 4u * frames);
  const std::vector<float> heard = Output(end - frames, frames);
  // Compares all 5760000 values, so a gap or a wrong starting frame anywhere in the minute fails
  // at its index.
  for (int64_t i = 0; i < 2 * frames; ++i)
    ASSERT_EQ(rectest::Pcm(file, static_cast<size_t>(i)), SaveWav::ToPcm16(heard[i])) << i;
  EXPECT_FALSE(rec->HasRecording());  // a recording held or not, this saves no recording
}

}  // namespace

}  // namespace musictoy
