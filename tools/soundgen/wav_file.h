#pragma once
// Writing clips as 16-bit PCM WAV at 44.1 kHz through libsndfile.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soundgen/pack.h"

namespace soundgen {

// Interleaved 16-bit samples, rounded the same way on every run.
std::vector<int16_t> ToPcm16(const Clip& clip);

// Writes next to the target under a dot name and renames, so a reader scanning the folder never
// sees half a file. Returns false and describes the failure in `error`.
bool WriteWav(const std::string& path, const Clip& clip, std::string* error);

}  // namespace soundgen
