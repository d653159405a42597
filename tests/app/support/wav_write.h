#pragma once
// Writes the sound files tests feed the app (a microphone's script, a sound clip): 32-bit float
// for exact values, or 16-bit values as they are.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace musictoy {

namespace apptest {

inline bool WriteWav(const std::filesystem::path& path, const std::vector<float>& interleaved, int rate,
                     int channels = 1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t n = static_cast<sf_count_t>(interleaved.size());
  const bool ok = sf_write_float(f, interleaved.data(), n) == n;
  sf_close(f);
  return ok;
}

inline bool WriteWav16(const std::filesystem::path& path, const std::vector<int16_t>& mono, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t n = static_cast<sf_count_t>(mono.size());
  const bool ok = sf_write_short(f, mono.data(), n) == n;
  sf_close(f);
  return ok;
}

}  // namespace apptest

}  // namespace musictoy
