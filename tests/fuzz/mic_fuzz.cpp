// The `--mic` reader over a file of arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "engine/audio/microphone.h"
#include "engine/core/service_context.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mt::ServiceContext context;  // every input starts from a fresh run
  const std::string path = mt::fuzz::WriteInput(size && data[0] % 2 ? "mic.flac" : "mic.wav", data, size);
  mt::Microphone::SetScriptedSource(path);
  mt::Microphone::RemoveScriptedSource();
  return 0;
}
