#pragma once
// SaveWav: a recording as a 16-bit PCM WAV file in the music folder. Class-level operations only.
//
// Save writes the file in the app's data folder (44 zero bytes, then the samples in one write, then
// the header over the zeros), and moves it, never replacing a file, into the music folder's
// sub-folder named by the prefix. The name is prefix + "_" + the local time as MM-dd-yy_hh-mm-ss
// (12-hour clock); when that name is taken a counter goes before ".wav" (_2, _3, ...). The outcome
// is shown through the recorder's toast; a failure is logged with its reason. A file that could
// not be written whole is removed; a whole one whose move failed stays in the data folder.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/pcm16.h"
#include "engine/platform/date_time.h"
#include "engine/platform/file_stream.h"

namespace musictoy {

class SaveWav {
 public:
  static constexpr int32_t HEADER_SIZE = 44;

  static bool Save(const std::string& filenamePrefix, const mt::AudioClipPtr& clip);

  // New clips ("TempClip") without the quiet frames at both ends; a frame is loud when one of its
  // values is louder than `min` (a magnitude equal to `min` is quiet). The first and the last loud
  // frames stay. Null when nothing is loud. The list forms trim `samples` in place.
  static mt::AudioClipPtr TrimSilence(const mt::AudioClipPtr& clip, float min);
  static mt::AudioClipPtr TrimSilence(std::vector<float>& samples, float min, int channels, int hz);
  static mt::AudioClipPtr TrimSilence(std::vector<float>& samples, float min, int channels, int hz, bool _3D,
                                      bool stream);

  // A float sample as stored: clamped to -1..1, times 32767, truncated toward zero. A clip held as
  // 16-bit samples is stored with its values as they are.
  static int16_t ToPcm16(float v) { return mt::ToPcm16(v); }

  // The name a save at `now` with this prefix gets, before any counter.
  static std::string FileName(const std::string& filenamePrefix, const mt::DateTime& now);

 private:
  static mt::FileStream CreateEmpty(const std::string& filepath);
  static bool ConvertAndWrite(mt::FileStream& fileStream, const mt::AudioClip& clip);
  static bool WriteHeader(mt::FileStream& fileStream, const mt::AudioClip& clip);
};

}  // namespace musictoy
