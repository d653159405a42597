/*
 * Checks how an AudioClip stores, hands out and replaces its samples. Clips come from Create,
 * which gives silence, or from Deferred, whose callback supplies the samples; the tests then move
 * interleaved values through SetData and GetData. Offsets count frames while sizes count single
 * values, a difference much of the arithmetic here rests on. Several tests also look at the
 * ClipBuffer behind the clip, because a shared buffer must stay unchanged for its holder while the
 * clip moves on to a new one.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"

namespace mt {
namespace {

TEST(AudioClipTest, CreateMakesASilentClipOfTheGivenShape) {
  AudioClipPtr c = AudioClip::Create("TempClip", 44100, 2, 22050, false, false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Name(), "TempClip");
  EXPECT_EQ(c->Samples(), 44100);
  EXPECT_EQ(c->Channels(), 2);
  EXPECT_EQ(c->Frequency(), 22050);
  // Length is in seconds: 44100 frames at 22050 frames a second last 2.
  EXPECT_FLOAT_EQ(c->Length(), 2.0f);
  // Filled with ones so that the zeros below must have been written by GetData.
  std::vector<float> d(8, 1.0f);
  ASSERT_TRUE(c->GetData(d.data(), 100, d.size()));
  for (float v : d) EXPECT_EQ(v, 0.0f);
}

TEST(AudioClipTest, CreateRefusesSizesThatAreNotPositive) {
  LogCapture cap;
  EXPECT_FALSE(AudioClip::Create("bad", 0, 1, 44100));
  EXPECT_FALSE(AudioClip::Create("bad", 10, 0, 44100));
  EXPECT_FALSE(AudioClip::Create("bad", 10, 1, 0));
  // One count for all three refusals: a zero length, channel count or frequency each gives this
  // same text.
  EXPECT_EQ(cap.Count(LogLevel::Warning,
                      "AudioClip 'bad' couldn't be created: length, channels and frequency must be positive"),
            3u);
}

TEST(AudioClipTest, SetDataThenGetDataRoundTripsInterleavedValuesAtAFrameOffset) {
  AudioClipPtr c = AudioClip::Create("c", 10, 2, 48000);
  const std::vector<float> in = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
  // Frame 4 of a stereo clip begins at value 8, so the six values fill 8 to 13 and the rest stays
  // silent.
  ASSERT_TRUE(c->SetData(in.data(), 4, in.size()));
  std::vector<float> all(20);
  ASSERT_TRUE(c->GetData(all.data(), 0, all.size()));
  for (int i = 0; i < 20; ++i) {
    const float expected = (i >= 8 && i < 14) ? in[i - 8] : 0.0f;
    EXPECT_EQ(all[i], expected) << i;
  }
}

TEST(AudioClipTest, ReadsAndWritesWrapAroundTheEnd) {
  AudioClipPtr c = AudioClip::Create("c", 4, 1, 48000);
  const std::vector<float> in = {1, 2, 3};
  ASSERT_TRUE(c->SetData(in.data(), 3, in.size()));  // frames 3, 0, 1
  std::vector<float> out(6);
  ASSERT_TRUE(c->GetData(out.data(), 2, out.size()));  // frames 2 3 0 1 2 3
  // After the write the clip holds 2, 3, 0, 1, with frame 2 untouched. Six values from frame 2
  // pass the end and come round to frames 2 and 3 again.
  EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3, 0, 1}));
}

TEST(AudioClipTest, OffsetsOutsideTheClipAreRefused) {
  AudioClipPtr c = AudioClip::Create("c", 4, 1, 48000);
  float v = 0;
  LogCapture cap;
  // The last valid offset of a four-frame clip is 3. Only the run of values wraps; a start outside
  // the clip is refused, not folded back in.
  EXPECT_FALSE(c->GetData(&v, 4, 1));
  EXPECT_FALSE(c->GetData(&v, -1, 1));
  EXPECT_FALSE(c->SetData(&v, 9, 1));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "AudioClip 'c': GetData offset 4 is outside the clip"));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "AudioClip 'c': SetData offset 9 is outside the clip"));
}

TEST(AudioClipTest, AnUnsharedClipIsWrittenInPlaceAndASharedOneIsCopied) {
  AudioClipPtr c = AudioClip::Create("c", 1000, 1, 48000);
  // Kept as a raw pointer on purpose: a shared_ptr held here would make the buffer shared, and the
  // write below would copy it.
  const ClipBuffer* before = c->Buffer().get();
  float v = 0.5f;
  ASSERT_TRUE(c->SetData(&v, 0, 1));
  EXPECT_EQ(c->Buffer().get(), before);

  std::shared_ptr<const ClipBuffer> reader = c->Buffer();  // as a playing voice would hold it
  v = 0.75f;
  ASSERT_TRUE(c->SetData(&v, 1, 1));
  // The reader keeps the old buffer alive, so its address can't be reused and a different pointer
  // does mean a new buffer.
  EXPECT_NE(c->Buffer().get(), before);
  EXPECT_EQ(reader->data[1], 0.0f);  // what the reader holds never changes
  EXPECT_EQ(c->Buffer()->data[0], 0.5f);
  EXPECT_EQ(c->Buffer()->data[1], 0.75f);
}

// A clip held as 16-bit samples reads as floats; writing into it makes a float copy (written values
// keep every bit), whether or not a voice holds the 16-bit samples, which never change.
TEST(AudioClipTest, SetDataOnA16BitClipPublishesAFloatCopy) {
  const std::vector<int16_t> pcm = {-32768, -1, 0, 1, 12345, 32767};
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "held by a reader" : "unshared");
    AudioClipPtr c = AudioClip::Deferred("pcm", 3, 2, 48000, [&] { return ClipBuffer::Make16(pcm, 2, 48000); });
    std::shared_ptr<const ClipBuffer> reader = shared ? c->Buffer() : nullptr;
    ASSERT_TRUE(c->Buffer()->Is16());
    std::vector<float> got(6);
    ASSERT_TRUE(c->GetData(got.data(), 0, got.size()));
    for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(got[i], static_cast<float>(pcm[i]) / 32768.0f) << i;

    // None of the odd values fits a 16-bit step of 1/32768: -1.0e-7 would round to 0 if the write
    // went back through 16 bits.
    const float v[3] = {0.1234567f, 0.5f, -1.0e-7f};
    ASSERT_TRUE(c->SetData(v, 2, 3));  // the last frame, then the first value again
    std::shared_ptr<const ClipBuffer> now = c->Buffer();
    EXPECT_FALSE(now->Is16());
    ASSERT_EQ(now->data.size(), 6u);
    // The write starts at value 4 (frame 2 of stereo), so its third value wraps to index 0;
    // indices 1 to 3 keep the converted 16-bit samples.
    const std::vector<float> want = {-1.0e-7f, -1.0f / 32768, 0.0f, 1.0f / 32768, 0.1234567f, 0.5f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(now->data[i], want[i]) << i;
    if (shared) {
      EXPECT_NE(now, reader);
      ASSERT_TRUE(reader->Is16());
      EXPECT_EQ(reader->pcm16, pcm);
    }
  }
}

TEST(AudioClipTest, TheStereoDownmixFollowsSetDataInPlaceAndOnACopy) {
  // Four channels: 0 left, 1 right, 2 and 3 half to each side, all scaled by 1 / 2.
  AudioClipPtr c = AudioClip::Create("quad", 2, 4, 48000);
  const std::vector<float> first = {0.4f, 0.0f, 0.2f, 0.2f};
  ASSERT_TRUE(c->SetData(first.data(), 0, first.size()));
  // Left is 0.4 plus half of 0.2 + 0.2, halved: 0.3. Right has only the shared 0.2, halved: 0.1.
  EXPECT_FLOAT_EQ(c->Buffer()->stereo[0], (0.4f + 0.2f) / 2);
  EXPECT_FLOAT_EQ(c->Buffer()->stereo[1], 0.2f / 2);

  // Holding the buffer makes the next SetData take the copying path, where the downmix must be
  // right for both the old and the new frames.
  std::shared_ptr<const ClipBuffer> reader = c->Buffer();
  const std::vector<float> second = {0.0f, 0.6f, 0.0f, 0.4f};
  ASSERT_TRUE(c->SetData(second.data(), 1, second.size()));
  ASSERT_NE(c->Buffer(), reader);
  EXPECT_FLOAT_EQ(c->Buffer()->stereo[0], (0.4f + 0.2f) / 2);  // frame 0 carried over
  // The downmix is interleaved left and right, so frame 1 sits at indices 2 and 3.
  EXPECT_FLOAT_EQ(c->Buffer()->stereo[2], 0.2f / 2);
  EXPECT_FLOAT_EQ(c->Buffer()->stereo[3], (0.6f + 0.2f) / 2);
  EXPECT_FLOAT_EQ(reader->stereo[3], 0.0f);
}

// A deferred clip whose samples never come (refused, out of memory) is silence of its listed
// shape that holds no samples, and writing into it gives it samples of its whole length.
TEST(AudioClipTest, AFailedDecodeIsSilenceThatHoldsNoSamplesUntilWritten) {
  for (int channels : {1, 2, 6}) {
    SCOPED_TRACE(channels);
    AudioClipPtr clip = AudioClip::Deferred("gone", 1000, channels, 48000, [] { return nullptr; });
    std::vector<float> got(SampleCount(4, channels), 1.0f);
    ASSERT_TRUE(clip->GetData(got.data(), 996, got.size()));  // wraps to the start too
    EXPECT_EQ(got, std::vector<float>(got.size(), 0.0f));
    EXPECT_EQ(clip->Samples(), 1000);
    // Checked after the read above, which must not have allocated the silence it returned.
    EXPECT_TRUE(clip->Buffer()->data.empty());

    const std::vector<float> in(SampleCount(2, channels), 0.5f);
    ASSERT_TRUE(clip->SetData(in.data(), 10, in.size()));
    ASSERT_EQ(clip->Buffer()->data.size(), SampleCount(1000, channels));
    // Reads frames 9 to 12 around the two written ones, 10 and 11: silence, 0.5, 0.5, silence.
    ASSERT_TRUE(clip->GetData(got.data(), 9, got.size()));
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[SampleCount(1, channels)], 0.5f);
    EXPECT_EQ(got[SampleCount(3, channels)], 0.0f);
  }
}

}  // namespace
}  // namespace mt
