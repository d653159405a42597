// The MIDI file reader over a file of arbitrary bytes, and a file source playing what it read:
// whatever it reads is at most kMaxMidiFileEvents notes in time order, and no frame delivers more
// than kMaxMidiFileEventsPerFrame of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/service_context.h"
#include "engine/input/midi.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mt::ServiceContext context;  // every input starts from a fresh run
  const std::string path = mt::fuzz::WriteInput("song.mid", data, size);
  std::vector<mt::MidiEvent> events;
  std::string error, warning;
  if (!mt::ReadMidiFile(path, events, error, &warning)) return 0;
  if (events.size() > mt::kMaxMidiFileEvents) __builtin_trap();
  for (size_t i = 1; i < events.size(); ++i)
    if (!(events[i - 1].time <= events[i].time)) __builtin_trap();

  mt::MidiInput::Reset();
  mt::Engine engine;
  engine.AddFrameHook(mt::FramePhase::Input, [] { mt::MidiInput::NewFrame(); });
  size_t delivered = 0, inFrame = 0;
  const int id = mt::MidiInput::AddListener([&](const mt::MidiEvent&) {
    ++delivered;
    ++inFrame;
  });
  if (!mt::MidiInput::PlayFile(path)) __builtin_trap();  // it was read once already
  for (int frame = 0; frame < 8; ++frame) {
    inFrame = 0;
    engine.Step(1.0 / 3);
    if (inFrame > mt::kMaxMidiFileEventsPerFrame) __builtin_trap();
  }
  if (delivered > events.size()) __builtin_trap();
  mt::MidiInput::RemoveListener(id);
  mt::MidiInput::Reset();
  return 0;
}
