/*
 * Turns a clip's float samples into integers and stores them through a temporary sibling of the
 * target. The conversion runs in memory after the temporary opens, and the rename comes only after
 * both write and close succeed.
 */
#include "tools/soundgen/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace soundgen {

std::vector<int16_t> ToPcm16(const Clip& clip) {
  std::vector<int16_t> pcm;
  pcm.reserve(static_cast<size_t>(clip.Frames() * clip.channels));
  auto convert = [](float v) {
    // Clamping first keeps the product within int16_t: 1.5 becomes 32767 and -1.0 becomes -32767,
    // so -32768 never occurs.
    long s = std::lrint(static_cast<double>(std::clamp(v, -1.0f, 1.0f)) * 32767.0);
    return static_cast<int16_t>(s);
  };
  for (size_t i = 0; i < clip.left.size(); ++i) {
    pcm.push_back(convert(clip.left[i]));
    // The left channel sets the length, so a stereo clip needs at least as many right samples.
    if (clip.channels == 2) pcm.push_back(convert(clip.right[i]));
  }
  return pcm;
}

bool WriteWav(const std::string& path, const Clip& clip, std::string* error) {
  namespace fs = std::filesystem;
  fs::path target(path);
  // "out/a.wav" gives "out/.a.wav.part"; sharing the directory keeps the rename within one
  // filesystem.
  fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");

  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = clip.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(temp.string().c_str(), SFM_WRITE, &info);
  if (!file) {
    if (error) *error = "cannot create " + temp.string() + ": " + sf_strerror(nullptr);
    return false;
  }
  std::vector<int16_t> pcm = ToPcm16(clip);
  // Counts frames, not samples, so stereo needs no doubling here.
  sf_count_t written = sf_writef_short(file, pcm.data(), clip.Frames());
  int closed = sf_close(file);
  if (written != clip.Frames() || closed != 0) {
    if (error) *error = "cannot write " + temp.string();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    fs::remove(temp, ignored);
    return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    if (error) *error = "cannot rename " + temp.string() + " to " + target.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace soundgen
