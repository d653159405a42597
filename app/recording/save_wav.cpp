#include "app/recording/save_wav.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/recording/record_system.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/platform/files.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace {

// Highest number tried for a name that is taken; it bounds the search in Save.
constexpr int kMaxCounter = 10000;

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Writes the low byte first whatever the machine's own byte order: 44100 (0xAC44) in two bytes
// becomes 44 AC.
void PutLe(uint8_t* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Without a live recorder the message is dropped; the save itself goes on the same way.
void Tell(const std::string& message) {
  if (RecordSystem* recorder = RecordSystem::Instance.Get()) recorder->MakeToast(message);
}

// Returns false so that a failing step in Save can report and leave in one statement.
bool Fail(const std::string& why) {
  Tell(mt::Tr("The sound clip was not saved: {0}", {why}));
  return false;
}

}  // namespace

std::string SaveWav::FileName(const std::string& filenamePrefix, const mt::DateTime& now) {
  return filenamePrefix + "_" + now.Format("MM-dd-yy_hh-mm-ss") + ".wav";
}

bool SaveWav::Save(const std::string& filenamePrefix, const mt::AudioClipPtr& clip) {
  if (!clip) return false;
  const std::string name = FileName(filenamePrefix, mt::DateTime::Now());
  const std::string dataDir = mt::Files::DataDir();
  if (!mt::Files::CreateDirectories(dataDir)) return Fail(mt::Files::LastError());
  const std::string destDir =
      filenamePrefix.empty() ? mt::Files::MusicDir() : Join(mt::Files::MusicDir(), filenamePrefix);

  // Two saves whose times read alike get "_2", "_3", ... rather than one replacing the other,
  // here or in the data folder, where a file whose move failed stays.
  std::string fileName = name;
  for (int n = 2; mt::Files::Exists(Join(dataDir, fileName)) || mt::Files::Exists(Join(destDir, fileName)); ++n) {
    if (n > kMaxCounter) return Fail(mt::Tr("every name for {0} is taken", {name}));
    fileName = name.substr(0, name.size() - 4) + "_" + std::to_string(n) + ".wav";
  }
  const std::string workingPath = Join(dataDir, fileName);

  {
    mt::FileStream stream = CreateEmpty(workingPath);
    if (!stream.IsOpen()) {
      const std::string why = mt::Files::LastError();
      mt::Files::Delete(workingPath);  // created, then refused its first bytes
      return Fail(why);
    }
    // The stream closes when this block ends, whichever way it ends. A file that was not written
    // whole is no take, and on a full disk it would hold the room the progress needs: it goes.
    if (!ConvertAndWrite(stream, *clip) || !WriteHeader(stream, *clip) || !stream.Close()) {
      const std::string why = mt::Files::LastError();
      stream.Close();
      mt::Files::Delete(workingPath);
      return Fail(why);
    }
  }

  if (!mt::Files::CreateDirectories(destDir)) return Fail(mt::Files::LastError());
  const std::string destination = Join(destDir, fileName);
  if (!mt::Files::Exists(workingPath)) return Fail(mt::Tr("the written file '{0}' is gone", {workingPath}));
  if (!mt::Files::Move(workingPath, destination)) return Fail(mt::Files::LastError());
  Tell(mt::Tr("Save sound clip at {0}", {destination}));
  mt::Device::OfferSavedFile(destination);
  return true;
}

// The zeros hold the header's place so that the samples start at byte 44. A failed write closes
// the stream, which ends the loop and lets the caller see the failure through IsOpen.
mt::FileStream SaveWav::CreateEmpty(const std::string& filepath) {
  mt::FileStream stream = mt::FileStream::Create(filepath);
  for (int i = 0; i < HEADER_SIZE && stream.IsOpen(); ++i)
    if (!stream.WriteByte(0)) stream.Close();
  return stream;
}

namespace {

// The 16-bit little-endian image of `n` samples, as ToPcm16 makes them. SSE2 does four at a time:
// the same clamp, NaN as silence, truncation toward zero.
void ConvertRange(const float* __restrict in, size_t n, uint8_t* __restrict out) {
  size_t i = 0;
#if defined(__SSE2__)
  // The vector store writes values in the machine's byte order, so it gives the file's layout only
  // on a little-endian machine; others use the loop below for everything.
  if constexpr (std::endian::native == std::endian::little) {
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), scale = _mm_set1_ps(32767.0f);
    for (; i + 8 <= n; i += 8) {
      __m128 a = _mm_loadu_ps(in + i), b = _mm_loadu_ps(in + i + 4);
      // max returns its second operand for a NaN first one; the ordered mask then zeroes NaNs.
      a = _mm_and_ps(_mm_min_ps(_mm_max_ps(a, lo), hi), _mm_cmpord_ps(a, a));
      b = _mm_and_ps(_mm_min_ps(_mm_max_ps(b, lo), hi), _mm_cmpord_ps(b, b));
      // Packing puts a's four values before b's, which keeps the sample order. Its saturation has
      // no effect, as the clamp already keeps values within -32767..32767.
      const __m128i packed =
          _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(a, scale)), _mm_cvttps_epi32(_mm_mul_ps(b, scale)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), packed);
    }
  }
#endif
  // Takes the up to seven samples left by the vector loop, or all of them without it. For example
  // 0.5 gives 16383.5, truncated to 16383 (0x3FFF), stored as FF 3F.
  for (; i < n; ++i) {
    const uint16_t v = static_cast<uint16_t>(SaveWav::ToPcm16(in[i]));
    out[2 * i] = static_cast<uint8_t>(v);
    out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace

bool SaveWav::ConvertAndWrite(mt::FileStream& fileStream, const mt::AudioClip& clip) {
  const size_t values = static_cast<size_t>(clip.Samples()) * clip.Channels();
  if (values * 2 + HEADER_SIZE > UINT32_MAX) {
    mt::Files::ReportError("cannot write '" + fileStream.Path() + "': the recording is too long for a WAV file");
    return false;
  }
  // The whole data goes out in one buffer and one write. The samples are converted where the clip
  // keeps them (frames a capture has not reached yet are silence), so they are not copied first;
  // the byte buffer is written in full, so it is not zeroed first either.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[values * 2]);
  const std::shared_ptr<const mt::ClipBuffer> data = clip.Buffer();
  const size_t written =
      std::min(values, static_cast<size_t>(std::max<int64_t>(0, data->validFrames.load())) * clip.Channels());
  if (data->Is16()) {  // 16-bit samples (a decoded 16-bit file, the output history) go as they are
    const int16_t* in = data->MixData16();
    for (size_t i = 0; i < written; ++i) {
      const uint16_t v = static_cast<uint16_t>(in[i]);
      bytes[2 * i] = static_cast<uint8_t>(v);
      bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
  } else {
    ConvertRange(data->data.data(), written, bytes.get());
  }
  std::memset(bytes.get() + 2 * written, 0, 2 * (values - written));
  return fileStream.Write(bytes.get(), values * 2);
}

// Expects the complete file: its length is read before seeking back to the start, where the header
// overwrites the reserved zeros.
bool SaveWav::WriteHeader(mt::FileStream& fileStream, const mt::AudioClip& clip) {
  const uint32_t hz = static_cast<uint32_t>(clip.Frequency());
  const uint32_t channels = static_cast<uint32_t>(clip.Channels());
  const uint32_t samples = static_cast<uint32_t>(clip.Samples());
  const int64_t length = fileStream.Length();
  if (length < 8 || !fileStream.Seek(0)) return false;

  uint8_t h[HEADER_SIZE];
  auto tag = [&](int at, const char* four) { std::copy(four, four + 4, h + at); };
  tag(0, "RIFF");
  // The RIFF size leaves out the tag and the size field itself, hence the 8. One second of mono at
  // 44100 Hz has 88200 data bytes, so the file is 88244 bytes long and this field holds 88236.
  PutLe(h + 4, static_cast<uint32_t>(length - 8), 4);
  tag(8, "WAVE");
  tag(12, "fmt ");
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);
  PutLe(h + 22, channels, 2);
  PutLe(h + 24, hz, 4);
  // Bytes per second, then bytes per frame: stereo at 44100 Hz gives 176400 and 4.
  PutLe(h + 28, hz * channels * 2, 4);
  PutLe(h + 32, channels * 2, 2);
  PutLe(h + 34, 16, 2);
  tag(36, "data");
  PutLe(h + 40, channels * samples * 2, 4);
  return fileStream.Write(h, sizeof h);
}

mt::AudioClipPtr SaveWav::TrimSilence(const mt::AudioClipPtr& clip, float min) {
  if (!clip) return nullptr;
  // Works on a copy of the samples, so the clip passed in keeps its length.
  std::vector<float> samples(static_cast<size_t>(clip->Samples()) * clip->Channels());
  clip->GetData(samples.data(), 0, samples.size());
  return TrimSilence(samples, min, clip->Channels(), clip->Frequency(), false, false);
}

mt::AudioClipPtr SaveWav::TrimSilence(std::vector<float>& samples, float min, int channels, int hz) {
  return TrimSilence(samples, min, channels, hz, false, false);
}

mt::AudioClipPtr SaveWav::TrimSilence(std::vector<float>& samples, float min, int channels, int hz, bool _3D,
                                      bool stream) {
  // At least 1, so the division below cannot be by zero. Values after the last whole frame belong
  // to no frame and are cut off with the tail.
  const size_t ch = static_cast<size_t>(std::max(1, channels));
  const size_t frames = samples.size() / ch;
  auto loud = [&](size_t frame) {
    for (size_t c = 0; c < ch; ++c)
      if (std::abs(samples[frame * ch + c]) > min) return true;
    return false;
  };
  // With min 0.1 the mono values 0, 0.05, 0.5, 0, 0.3, 0.1 give first 2 and end 5, leaving 0.5, 0,
  // 0.3: quiet frames between loud ones stay. If nothing is loud, first reaches frames and
  // everything is erased.
  size_t first = 0;
  while (first < frames && !loud(first)) ++first;
  size_t end = frames;  // one past the last loud frame
  while (end > first && !loud(end - 1)) --end;
  // The tail goes first; erasing the front would shift the samples and make end point at the wrong
  // frame.
  samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(end * ch), samples.end());
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first * ch));
  if (samples.empty()) return nullptr;
  mt::AudioClipPtr trimmed =
      mt::AudioClip::Create("TempClip", static_cast<int>(samples.size() / ch), channels, hz, _3D, stream);
  if (trimmed) trimmed->SetData(samples.data(), 0, samples.size());
  return trimmed;
}

}  // namespace musictoy
