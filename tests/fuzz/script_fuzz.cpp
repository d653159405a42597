// The script reader: any bytes parse to commands or to logged errors, never to a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/backend/script.h"
#include "engine/core/service_context.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mt::ServiceContext context;  // every input starts from a fresh run
  mt::fuzz::ScratchDir();
  mt::ScriptRunner runner;
  const bool ok = runner.Parse(std::string(reinterpret_cast<const char*>(data), size));
  if (ok == runner.Failed()) __builtin_trap();  // a parse that fails must say so
  return 0;
}
