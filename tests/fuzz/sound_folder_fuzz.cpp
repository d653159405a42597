// The sound-folder loader over one file of arbitrary bytes, under every extension the loader
// reads; the first byte picks the extension so the corpus can steer it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/audio/resources.h"
#include "engine/core/service_context.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mt::ServiceContext context;  // every input starts from a fresh run
  static const char* kExtensions[] = {".wav", ".flac", ".ogg", ".mp3", ".aiff", ".au"};
  if (size == 0) return 0;
  const std::filesystem::path folder = mt::fuzz::ScratchDir() / "Sounds";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
  mt::fuzz::WriteInput("Sounds/clip" + std::string(ext), data + 1, size - 1);
  mt::Resources::ClearCache();
  const std::vector<mt::AudioClipPtr> clips = mt::Resources::LoadFolder(folder.string());
  mt::Resources::LoadAudioData(clips);  // listing reads headers only; decode what was listed
  for (const mt::AudioClipPtr& clip : clips) {
    // A clip that loads must be readable to its last frame.
    if (clip && clip->Samples() > 0) {
      std::vector<float> last(static_cast<size_t>(clip->Channels()));
      if (!clip->GetData(last.data(), clip->Samples() - 1, last.size())) __builtin_trap();
    }
  }
  return 0;
}
