// Voices heard through the headless offline renderer, sample by sample.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "tests/engine/audio/audio_test_util.h"

namespace mt::test {
namespace {

TEST(AudioSourceTest, OverlappingOneShotsSumWithoutCuttingEachOtherOrTheMainClip) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.05f, 4000);
  src->Play();
  src->PlayOneShot(ConstantClip(0.1f, 2000));
  a.Step();  // frame 1: samples [0, 800)
  src->PlayOneShot(ConstantClip(0.25f, 2000));
  a.Step(5);

  EXPECT_FLOAT_EQ(a.L(0), 0.05f + 0.1f);
  EXPECT_FLOAT_EQ(a.L(799), 0.05f + 0.1f);
  EXPECT_FLOAT_EQ(a.L(800), 0.05f + 0.1f + 0.25f);
  EXPECT_FLOAT_EQ(a.L(1999), 0.05f + 0.1f + 0.25f);
  EXPECT_FLOAT_EQ(a.L(2000), 0.05f + 0.25f);
  EXPECT_FLOAT_EQ(a.R(2000), 0.05f + 0.25f);
  EXPECT_FLOAT_EQ(a.L(2799), 0.05f + 0.25f);
  EXPECT_FLOAT_EQ(a.L(2800), 0.05f);
  EXPECT_EQ(a.L(4000), 0.0f);
}

// A source that played before the audio engine started again holds a slot of the earlier mixer:
// what it does then leaves the new mixer's source in that slot alone, and none of it reaches the
// mixer as a caller's fault.
TEST(AudioSourceTest, ASourceFromAnEarlierRunLeavesTheNewOwnerOfItsSlotAlone) {
  HeadlessAudio a;
  AudioSource* earlier = a.MakeSource("earlier");
  earlier->clip = ConstantClip(0.1f, 48000);
  earlier->loop = true;
  earlier->Play();
  a.Step();
  AudioEngine::Init(AudioBackend::Headless, kRate);
  AudioSource* fresh = a.MakeSource("fresh");
  fresh->clip = ConstantClip(0.2f, 48000);
  fresh->loop = true;
  fresh->Play();
  a.Step(2);
  LogCapture log;
  EXPECT_FALSE(earlier->IsPlaying());
  EXPECT_EQ(earlier->TimeSamples(), 0);
  earlier->Stop();
  earlier->GetGameObject()->SetActive(false);
  GameObject::Destroy(earlier->GetGameObject());
  a.Step(2);
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
  EXPECT_TRUE(fresh->IsPlaying());
  EXPECT_FLOAT_EQ(a.L(a.Rendered() - 1), 0.2f);
}

TEST(AudioSourceTest, TheSameClipTwiceInOneFrameIsHeardTwice) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr clip = ConstantClip(0.2f, 1000);
  src->PlayOneShot(clip);
  src->PlayOneShot(clip);
  a.Step(2);
  EXPECT_FLOAT_EQ(a.L(10), 0.4f);
  EXPECT_EQ(a.L(1000), 0.0f);
}

TEST(AudioSourceTest, LoopAtTheOutputRateRepeatsTheClipExactly) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr clip = SineClip(1000, 480, kRate);  // ten whole cycles
  src->clip = clip;
  src->loop = true;
  src->Play();
  a.Step(4);
  std::vector<float> data(480);
  clip->GetData(data.data(), 0, data.size());
  // A loop fades in from silence, then repeats the clip sample for sample.
  EXPECT_EQ(a.L(0), 0.0f);
  for (int i = 1; i < a.Fade(); ++i) ASSERT_LT(std::fabs(a.L(i)), std::fabs(data[i]) + 1e-7f) << "sample " << i;
  for (int i = a.Fade(); i < 2400; ++i) ASSERT_EQ(a.L(i), data[i % 480]) << "sample " << i;
}

constexpr double kPhase = M_PI / 3;

TEST(AudioSourceTest, ResampledLoopWrapsWithoutAClickOrGap) {
  // A 44.1 kHz loop of exactly ten cycles of 1 kHz, heard at 48 kHz: the output must be the
  // continuous sine. A repeated or skipped sample at a wrap would be off by about amplitude x
  // 2 pi f / rate = 0.07, interpolating across the wrap towards silence instead of the clip's
  // start by up to 0.4; interpolation error alone stays far below either. The phase keeps the
  // clip's first sample away from zero so that the wrap matters.
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = SineClip(1000, 441, 44100, 0.5f, kPhase);
  src->loop = true;
  src->Play();
  a.Step(7);  // 4800 output frames, about 10 wraps
  double worst = 0;
  for (int n = a.Fade(); n < 4800; ++n) {
    const double expected = 0.5 * std::sin(2 * M_PI * 1000.0 * n / kRate + kPhase);
    worst = std::max(worst, std::fabs(a.L(n) - expected));
  }
  EXPECT_LT(worst, 2e-4);
  EXPECT_TRUE(src->IsPlaying());
}

TEST(AudioSourceTest, PitchedLoopWrapsWithoutAClickOrGap) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = SineClip(500, 960, kRate, 0.5f, kPhase);  // ten cycles of 500 Hz
  src->loop = true;
  src->pitch = 1.5f;  // heard as 750 Hz
  src->Play();
  a.Step(7);
  double worst = 0;
  for (int n = a.Fade(); n < 4800; ++n) {
    const double expected = 0.5 * std::sin(2 * M_PI * 750.0 * n / kRate + kPhase);
    worst = std::max(worst, std::fabs(a.L(n) - expected));
  }
  EXPECT_LT(worst, 2e-4);
}

struct PitchCase {
  float pitch;
  int64_t heardFrames;
};

class PitchLengthTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchLengthTest, PitchScalesHowLongTheClipLasts) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.5f, 4800);
  src->pitch = GetParam().pitch;
  src->Play();
  a.Step(16);  // 12800 frames
  EXPECT_EQ(FirstSound(0, a.Rendered()), 0);
  EXPECT_EQ(EndOfSound(0, a.Rendered()), GetParam().heardFrames);
  EXPECT_FALSE(src->IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Pitches, PitchLengthTest,
                         ::testing::Values(PitchCase{2.0f, 2400}, PitchCase{1.0f, 4800}, PitchCase{0.5f, 9600}));

TEST(AudioSourceTest, VolumeScalesFromTheFirstSampleAndChangesTakeEffectInTheNextBlock) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.5f, 48000);
  src->volume = 0.5f;
  src->Play();
  a.Step(2);
  EXPECT_FLOAT_EQ(a.L(0), 0.25f);

  src->volume = 1.0f;  // set between frames 2 and 3: heard in frame 3's block
  a.Step();
  EXPECT_FLOAT_EQ(a.L(1599), 0.25f);
  EXPECT_GT(a.L(1601), 0.25f);  // ramping up over a few samples, no click
  EXPECT_LT(a.L(1601), 0.5f);
  EXPECT_FLOAT_EQ(a.L(1600 + Mixer::kGainRampFrames), 0.5f);

  src->volume = 7.0f;  // out of range: taken as 1
  a.Step();
  EXPECT_FLOAT_EQ(a.L(2399 + 100), 0.5f);
}

TEST(AudioSourceTest, MuteSilencesWhileTheClipRunsOn) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = IndexClip(48000);
  src->Play();
  a.Step(2);
  src->mute = true;
  a.Step(2);  // frames 3 and 4: [1600, 3200)
  for (int64_t i = 1600 + Mixer::kGainRampFrames; i < a.Rendered(); ++i) ASSERT_EQ(a.L(i), 0.0f) << i;
  EXPECT_TRUE(src->IsPlaying());
  src->mute = false;
  a.Step(2);  // frame 5: [3200, 4000); the clip has moved on while muted
  for (int64_t i = 3200 + Mixer::kGainRampFrames; i < 4000; ++i)
    ASSERT_FLOAT_EQ(a.L(i), static_cast<float>(i + 1) / 100000.0f) << i;
}

TEST(AudioSourceTest, PauseAndUnPauseContinueFromTheSameSample) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = IndexClip(48000);
  src->Play();
  a.Step(2);  // clip frames 0..1599 heard
  src->Pause();
  EXPECT_FALSE(src->IsPlaying());
  a.Step(3);  // [1600, 4000) silent
  EXPECT_EQ(src->TimeSamples(), 1600);
  src->UnPause();
  EXPECT_TRUE(src->IsPlaying());
  a.Step(3);  // [4000, 5600) carries on from clip frame 1600

  for (int64_t i = 0; i < 1600; ++i) ASSERT_FLOAT_EQ(a.L(i), (i + 1) / 100000.0f) << i;
  for (int64_t i = 1600; i < 4000; ++i) ASSERT_EQ(a.L(i), 0.0f) << i;
  for (int64_t i = 0; i < 1600; ++i) ASSERT_FLOAT_EQ(a.L(4000 + i), (1600 + i + 1) / 100000.0f) << i;
}

// Renders a resampled, pitched clip for `frames` engine frames, optionally paused over frames
// [pauseFrom, pauseTo), and returns the left channel with the paused stretch cut out.
std::vector<float> RenderWithPause(int frames, int pauseFrom, int pauseTo, bool useUnPause) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  std::vector<float> d(30000);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(std::sin(i * 0.01) * 0.5);
  src->clip = AudioClip::FromSamples("wave", d, 1, 44100);
  src->pitch = 1.3f;
  src->Play();
  for (int f = 1; f <= frames; ++f) {
    if (f == pauseFrom) src->Pause();
    if (f == pauseTo) useUnPause ? src->UnPause() : src->Play();
    a.Step();
  }
  std::vector<float> out;
  for (int64_t i = 0; i < a.Rendered(); ++i) {
    const int64_t frame = i / kFrameSamples + 1;
    if (pauseFrom > 0 && frame >= pauseFrom && frame < pauseTo) {
      EXPECT_EQ(a.L(i), 0.0f) << "paused sample " << i;
      continue;
    }
    out.push_back(a.L(i));
  }
  return out;
}

TEST(AudioSourceTest, PauseHoldsTheFractionalPositionOfAResampledPitchedClip) {
  const std::vector<float> straight = RenderWithPause(10, 0, 0, true);
  for (bool useUnPause : {true, false}) {  // Play on a paused source resumes as UnPause does
    const std::vector<float> paused = RenderWithPause(14, 4, 8, useUnPause);
    ASSERT_EQ(paused.size(), straight.size());
    for (size_t i = 0; i < straight.size(); ++i) ASSERT_EQ(paused[i], straight[i]) << "sample " << i;
  }
}

enum class Silencer { DestroyObject, DeactivateObject, DisableSource, DestroyParent };

class SilencedVoiceTest : public ::testing::TestWithParam<Silencer> {};

TEST_P(SilencedVoiceTest, AVoiceIsSilentFromTheFrameItsObjectGoes) {
  HeadlessAudio a;
  GameObject* parent = GameObject::Create("parent");
  GameObject* obj = GameObject::Create("voice", parent);
  AudioSource* src = obj->AddComponent<AudioSource>();
  src->clip = ConstantClip(0.3f, 4800);
  src->loop = true;
  src->Play();
  src->PlayOneShot(ConstantClip(0.1f, 48000));
  a.Step(2);
  switch (GetParam()) {
    case Silencer::DestroyObject: GameObject::Destroy(obj); break;
    case Silencer::DeactivateObject: obj->SetActive(false); break;
    case Silencer::DisableSource: src->SetEnabled(false); break;
    case Silencer::DestroyParent: GameObject::Destroy(parent); break;
  }
  a.Step(2);
  EXPECT_FLOAT_EQ(a.L(1599), 0.4f);
  // Fading out from the frame it goes, silent a few milliseconds later.
  EXPECT_GT(a.L(1600 + a.Fade() / 2), 0.1f);
  EXPECT_LT(a.L(1600 + a.Fade() / 2), 0.3f);
  for (int64_t i = 1600 + a.Fade(); i < a.Rendered(); ++i) ASSERT_EQ(a.L(i), 0.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(Ways, SilencedVoiceTest,
                         ::testing::Values(Silencer::DestroyObject, Silencer::DeactivateObject, Silencer::DisableSource,
                                           Silencer::DestroyParent));

TEST(AudioSourceTest, ADisabledSourceRefusesToPlay) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource("off");
  src->clip = ConstantClip(0.3f, 4800);
  src->GetGameObject()->SetActive(false);
  LogCapture cap;
  src->Play();
  a.Step();
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Can not play a disabled audio source ('off')"));
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_EQ(a.L(10), 0.0f);
}

TEST(AudioSourceTest, ListenerPauseHoldsAllButVoicesThatIgnoreIt) {
  HeadlessAudio a;
  AudioSource* held = a.MakeSource("held");
  held->clip = IndexClip(48000);
  held->Play();
  AudioSource* free = a.MakeSource("free");
  free->clip = ConstantClip(0.25f, 48000);
  free->ignoreListenerPause = true;
  free->Play();
  a.Step();  // [0, 800): both
  EXPECT_FLOAT_EQ(a.L(100), 0.25f + 101 / 100000.0f);

  AudioListener::SetPause(true);
  EXPECT_TRUE(AudioListener::IsPaused());
  a.Step(2);  // [800, 2400): only the voice that ignores the pause
  for (int64_t i = 800; i < a.Rendered(); ++i) ASSERT_FLOAT_EQ(a.L(i), 0.25f) << i;
  EXPECT_TRUE(held->IsPlaying());
  EXPECT_EQ(held->TimeSamples(), 800);

  AudioListener::SetPause(false);
  a.Step();  // [2400, 3200): the held voice goes on from clip frame 800
  EXPECT_FLOAT_EQ(a.L(2400), 0.25f + 801 / 100000.0f);
}

TEST(AudioSourceTest, ListenerVolumeScalesTheMaster) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.5f, 4800);
  AudioListener::SetVolume(0.5f);
  src->Play();
  a.Step();
  EXPECT_FLOAT_EQ(a.L(0), 0.25f);
  EXPECT_FLOAT_EQ(AudioListener::Volume(), 0.5f);
}

struct RateCase {
  int rate;
  int frames;  // one second of the clip
};

class SampleRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(SampleRateTest, AClipOfAnotherRateKeepsItsLengthInSeconds) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.5f, GetParam().frames, GetParam().rate);
  EXPECT_FLOAT_EQ(src->clip->Length(), 1.0f);
  src->Play();
  a.Step(59);
  EXPECT_TRUE(src->IsPlaying());
  a.Step(3);
  EXPECT_FALSE(src->IsPlaying());
  const int64_t heard = EndOfSound(0, a.Rendered());
  EXPECT_NEAR(static_cast<double>(heard), kRate, 1.0);
  EXPECT_FLOAT_EQ(a.L(kRate / 2), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleRateTest,
                         ::testing::Values(RateCase{44100, 44100}, RateCase{22050, 22050}, RateCase{96000, 96000}));

// Plays a one-shot from Update in one chosen frame.
class Presser : public Behaviour {
 public:
  int64_t pressFrame = 0;
  int64_t heardFrom = -1;  // the renderer's count when the press was made
  AudioClipPtr sound;
  AudioSource* voice = nullptr;
  const char* ClassName() const override { return "Presser"; }
  void Update() override {
    if (Time::FrameCount() != pressFrame) return;
    heardFrom = AudioEngine::SamplesRendered();
    voice->PlayOneShot(sound);
  }
};

struct PressCase {
  double fps;
  int64_t frame;
};

class PressTimingTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressTimingTest, APressInFrameKIsHeardFromSampleSk) {
  const PressCase c = GetParam();
  HeadlessAudio a(c.fps);
  Presser* p = GameObject::Create("pad")->AddComponent<Presser>();
  p->pressFrame = c.frame;
  p->voice = a.MakeSource();
  p->sound = ConstantClip(0.5f, 100);
  a.Step(static_cast<int>(c.frame) + 2);

  const int64_t sk = std::llround((c.frame - 1) * kRate / c.fps);
  EXPECT_EQ(p->heardFrom, sk);
  EXPECT_EQ(FirstSound(0, a.Rendered()), sk);
  // At the output, the master bus's look-ahead later.
  EXPECT_EQ(a.Out(sk + a.Latency() - 1), 0.0f);
  EXPECT_EQ(a.Out(sk + a.Latency()), 0.5f * Mixer::kHeadroom);
  EXPECT_EQ(AudioEngine::SamplesRendered(), std::llround((c.frame + 2) * kRate / c.fps));
}

INSTANTIATE_TEST_SUITE_P(Frames, PressTimingTest,
                         ::testing::Values(PressCase{60, 1}, PressCase{60, 2}, PressCase{60, 37}, PressCase{144, 1},
                                           PressCase{144, 5}, PressCase{144, 100}, PressCase{30, 12}));

TEST(AudioSourceTest, TheFrameCountStaysExactOverALongRun) {
  HeadlessAudio a(144);
  a.Step(10000);
  EXPECT_EQ(AudioEngine::SamplesRendered(), std::llround(10000 * kRate / 144.0));
}

TEST(AudioSourceTest, StopEndsTheMainClipAndLeavesOneShotsRinging) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.1f, 4800);
  src->loop = true;
  src->Play();
  src->PlayOneShot(ConstantClip(0.2f, 4000));
  a.Step();
  src->Stop();
  EXPECT_FALSE(src->IsPlaying());
  a.Step();
  EXPECT_FLOAT_EQ(a.L(799), 0.3f);
  EXPECT_GT(a.L(800), 0.2f);  // the loop fades out over a few milliseconds
  EXPECT_FLOAT_EQ(a.L(800 + a.Fade()), 0.2f);
  EXPECT_EQ(src->TimeSamples(), 0);
}

TEST(AudioSourceTest, PlayWhilePlayingRestartsFromTheStart) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = IndexClip(48000);
  src->Play();
  a.Step(2);
  src->Play();
  a.Step(2);
  // The cut clip fades out over the first frames of the new one, which starts at once.
  EXPECT_FLOAT_EQ(a.L(1599), 1600 / 100000.0f);
  EXPECT_GT(a.L(1600), 1600 / 100000.0f);
  EXPECT_FLOAT_EQ(a.L(1600 + a.Fade()), (a.Fade() + 1) / 100000.0f);
  EXPECT_EQ(src->TimeSamples(), 1600);
  EXPECT_FLOAT_EQ(src->GetTime(), 1600.0f / kRate);
}

TEST(AudioSourceTest, IsPlayingIsTrueRightAfterPlayAndFalseOnceANonLoopingClipEnds) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.5f, 1000);
  EXPECT_FALSE(src->IsPlaying());
  src->Play();
  EXPECT_TRUE(src->IsPlaying());  // before any block is rendered
  a.Step();
  EXPECT_TRUE(src->IsPlaying());
  a.Step();
  EXPECT_FALSE(src->IsPlaying());

  src->loop = true;
  src->Play();
  a.Step(5);
  EXPECT_TRUE(src->IsPlaying());
}

TEST(AudioSourceTest, HundredsOfOneShotsPlayAtOnceOnOneSource) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr tick = ConstantClip(0.001f, 2000);
  LogCapture cap;
  for (int i = 0; i < 300; ++i) src->PlayOneShot(tick);
  a.Step();
  EXPECT_NEAR(a.L(400), 0.3f, 1e-5);
  EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());
}

TEST(AudioSourceTest, APoolOverflowDropsThePlayWithAWarning) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr tick = ConstantClip(0.0001f, 2000, kRate, "tick");
  LogCapture cap;
  for (int i = 0; i < Mixer::kDefaultVoices + 1; ++i) src->PlayOneShot(tick);
  EXPECT_EQ(cap.Count(LogLevel::Warning, "Every voice is busy: the one-shot 'tick' was dropped"), 1u);
  a.Step();
  EXPECT_NEAR(a.L(10), Mixer::kDefaultVoices * 0.0001f, 1e-4);
}

TEST(AudioSourceTest, ManyLoudVoicesAreLimitedBelowMinusOneDbfs) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr pad = ConstantClip(0.3f, 2000);
  for (int i = 0; i < 10; ++i) src->PlayOneShot(pad);  // 3.0 before the master bus
  a.Step(3);
  float peak = 0;
  for (int64_t i = 0; i < AudioEngine::SamplesRendered(); ++i) peak = std::max(peak, std::fabs(a.Out(i)));
  EXPECT_LE(peak, std::pow(10.0f, -1.0f / 20));
  EXPECT_GT(a.Out(1000), 0.8f);  // held just under the ceiling, not squashed
}

TEST(AudioSourceTest, ClipDataOutlivesTheGameThreadsReference) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr clip = ConstantClip(0.5f, 1200);
  std::weak_ptr<const ClipBuffer> data = clip->Buffer();
  src->PlayOneShot(clip);
  clip.reset();
  EXPECT_FALSE(data.expired());  // the voice holds it
  a.Step();
  EXPECT_FLOAT_EQ(a.L(700), 0.5f);
  EXPECT_FALSE(data.expired());
  a.Step();  // the voice ends in this frame; the data is let go on the game thread
  EXPECT_FLOAT_EQ(a.L(1199), 0.5f);
  EXPECT_EQ(a.L(1200), 0.0f);
  EXPECT_TRUE(data.expired());
}

TEST(AudioSourceTest, SetDataOnAPlayingClipIsHeardFromTheNextBlock) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  AudioClipPtr clip = ConstantClip(0.1f, 4800);
  src->clip = clip;
  src->Play();
  a.Step();
  std::weak_ptr<const ClipBuffer> old = clip->Buffer();
  std::vector<float> loud(4800, 0.4f);
  ASSERT_TRUE(clip->SetData(loud.data(), 0, loud.size()));
  EXPECT_NE(clip->Buffer(), old.lock());  // a new buffer; the voice still holds the old one
  EXPECT_FALSE(old.expired());
  a.Step();
  EXPECT_FLOAT_EQ(a.L(799), 0.1f);
  EXPECT_FLOAT_EQ(a.L(800), 0.4f);
  EXPECT_TRUE(old.expired());  // released once the mixer had switched over
}

TEST(AudioSourceTest, AClipPlayedBeforeItsSamplesCameIsSilentThenHeardFromWhereItIs) {
  HeadlessAudio a;
  bool here = false;  // the file's bytes (the web page fetches them after the screen opens)
  AudioClipPtr clip = AudioClip::Deferred("late", 4800, 1, kRate, [&here]() -> std::shared_ptr<ClipBuffer> {
    if (!here) return AudioClip::NotYet();
    return ClipBuffer::Make(std::vector<float>(4800, 0.3f), 1, kRate);
  });
  AudioSource* src = a.MakeSource();
  src->clip = clip;
  src->loop = true;
  src->Play();
  a.Step();
  EXPECT_FALSE(clip->Loaded());  // still deferred: a later ask decodes it
  ASSERT_GT(a.Rendered(), 0);
  for (int64_t i = 0; i < a.Rendered(); ++i) ASSERT_EQ(a.L(i), 0.0f) << i;
  here = true;
  EXPECT_TRUE(clip->LoadAudioData());
  a.Step();
  EXPECT_EQ(a.L(799), 0.0f);
  EXPECT_FLOAT_EQ(a.L(800), 0.3f);  // the voice went on with the samples at its own position
  EXPECT_TRUE(src->IsPlaying());
}

TEST(AudioSourceTest, StereoKeepsItsSidesAndMonoPlaysOnBoth) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->PlayOneShot(AudioClip::FromSamples("st", {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f}, 2, kRate));
  src->PlayOneShot(AudioClip::FromSamples("mono", {0.3f, 0.3f, 0.3f}, 1, kRate));
  // Four channels: 0 left, 1 right, 2 and 3 half to each side, scaled by 1 / (1 + 0.5 * 2).
  src->PlayOneShot(AudioClip::FromSamples("quad", {0.2f, 0.0f, 0.2f, 0.2f}, 4, kRate));
  a.Step();
  EXPECT_FLOAT_EQ(a.L(0), 0.1f + 0.3f + (0.2f + 0.2f) / 2);
  EXPECT_FLOAT_EQ(a.R(0), 0.2f + 0.3f + (0.0f + 0.2f) / 2);
  EXPECT_FLOAT_EQ(a.L(2), 0.1f + 0.3f);
  EXPECT_EQ(a.L(3), 0.0f);
}

TEST(AudioSourceTest, SourcesWorkWithoutAnAudioEngine) {
  Engine engine;
  AudioSource* src = GameObject::Create("quiet")->AddComponent<AudioSource>();
  src->clip = ConstantClip(0.5f, 100);
  src->Play();
  EXPECT_TRUE(src->IsPlaying());
  engine.Step(1.0 / 60);
  src->Stop();
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_EQ(src->TimeSamples(), 0);
}

TEST(AudioSourceTest, PlayOptionsScheduleTheMainClipAndOneShotsOnTheOutputClock) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  a.Step();  // frame 1: [0, 800)
  Mixer* mixer = AudioEngine::GetMixer();
  ASSERT_EQ(mixer->RenderedFrames(), 800);
  src->clip = IndexClip(4000);
  PlayOptions main;
  main.startFrame = 2000 + 5;  // inside frame 3's samples
  main.clipOffset = 10;
  src->Play(main);
  PlayOptions hit;
  hit.startFrame = 1900;
  src->PlayOneShot(ConstantClip(0.25f, 50), 1.0f, hit);
  EXPECT_TRUE(src->IsPlaying());
  a.Step(2);  // frames 2 and 3: [800, 2400)
  // Start frames are output frames: each sound is first heard there, latency included.
  auto firstOut = [](int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i)
      if (HeadlessAudio::Out(i) != 0.0f) return i;
    return int64_t{-1};
  };
  EXPECT_EQ(firstOut(0, 2400), 1900);
  EXPECT_EQ(a.Out(1900), 0.25f * Mixer::kHeadroom);
  EXPECT_EQ(firstOut(1950, 2400), 2006);  // fading in: it starts inside the clip, on a 0 gain
  std::vector<float> data(4000);
  src->clip->GetData(data.data(), 0, data.size());
  const int64_t full = 2005 + a.Fade();
  EXPECT_EQ(a.Out(full), data[10 + a.Fade()] * Mixer::kHeadroom);
  EXPECT_EQ(a.Out(2399), data[10 + 394] * Mixer::kHeadroom);
  EXPECT_EQ(src->TimeSamples(), 10 + 395 + a.Latency());  // the mix's position
}

TEST(AudioSourceTest, ANegativeRateTakesTheClipBackAndZeroHoldsIt) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = IndexClip(48000);
  src->Play();
  a.Step(3);  // forwards to clip frame 2400
  EXPECT_EQ(src->TimeSamples(), 2400);
  src->rate = -1.0f;
  a.Step(3);  // the turn (ramped across one block), then backwards
  EXPECT_LT(src->TimeSamples(), 2400);
  EXPECT_GT(a.L(4000), a.L(4001));  // the index clip heard falling
  EXPECT_NEAR(a.L(4000) - a.L(4001), 1 / 100000.0f, 1e-6f);
  src->rate = 0.0f;
  a.Step();
  const int held = src->TimeSamples();
  a.Step(2);
  EXPECT_EQ(src->TimeSamples(), held);
  EXPECT_EQ(a.L(a.Rendered() - 10), 0.0f);  // still and silent
  EXPECT_TRUE(src->IsPlaying());
}

TEST(AudioSourceTest, DumpInfoTellsClipAndState) {
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = ConstantClip(0.5f, 4800, kRate, "kick");
  src->loop = true;
  src->Play();
  EXPECT_EQ(src->DumpInfo(), "clip=kick playing loop volume=1.00 pitch=1.00");
  src->Pause();
  EXPECT_EQ(src->DumpInfo(), "clip=kick paused loop volume=1.00 pitch=1.00");
}

}  // namespace
}  // namespace mt::test
