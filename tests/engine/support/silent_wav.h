#pragma once
// A long 16-bit PCM WAV of silence that takes no disk: the plain 44-byte header, then its data
// left as a hole in the file. For files too long to write out (minutes of sound, absurd rates).
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace mt::testing {

inline void WriteSilentWav(const std::filesystem::path& path, int64_t frames, int channels, uint32_t rate) {
  const auto bytes = static_cast<uint32_t>(frames * channels * 2);
  {
    std::ofstream o(path, std::ios::binary);
    auto le = [&o](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    o.write("RIFF", 4);
    le(36 + bytes, 4);
    o.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);  // PCM
    le(static_cast<uint32_t>(channels), 2);
    le(rate, 4);
    le(rate * static_cast<uint32_t>(channels) * 2, 4);
    le(static_cast<uint32_t>(channels) * 2, 2);
    le(16, 2);
    o.write("data", 4);
    le(bytes, 4);
  }
  std::filesystem::resize_file(path, 44 + uint64_t{bytes});
}

}  // namespace mt::testing
