#pragma once
// Reads back what a session recorded: the left channel of a WAV file, through libsndfile.
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace musictoy {

namespace apptest {

inline std::vector<float> LeftChannel(const std::filesystem::path& wav, int* rate = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> all(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  std::vector<float> left(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < left.size(); ++i) left[i] = all[i * info.channels];
  if (rate) *rate = info.samplerate;
  return left;
}

}  // namespace apptest

}  // namespace musictoy
