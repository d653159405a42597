#include "engine/backend/host.h"

#include <cmath>

#include "engine/backend/host_backend.h"
#include "engine/backend/script.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/midi.h"
#include "engine/platform/device.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_input.h"

namespace mt {

namespace {

// The frame hooks a run adds to the engine, removed in reverse when it ends.
struct RunHooks {
  int script, midi, midiArrival;
};

// The options as run: a headless screenshot with nothing else to do takes a second of frames.
HostOptions RunOptions(const HostOptions& o, bool scripted) {
  HostOptions run = o;
  // A headless picture with nothing else to do is of the screen as it stands after a second.
  if (run.headless && run.frames < 0 && !scripted && !run.screenshotPath.empty())
    run.frames = static_cast<int>(std::ceil(run.fps));
  if (run.headless && run.frames < 0 && !scripted)
    Log::Warning("Headless run without a frame count or a script: it runs until the engine is asked to quit");
  return run;
}

// Adds the script's and the MIDI input's frame hooks, then the UI's input.
RunHooks InstallHooks(Engine& engine, ScriptRunner& script, bool scripted) {
  RunHooks hooks{};
  // The script feeds its touches and notes before the input hooks turn queued events into this
  // frame's; notes press their pads before touches are dispatched.
  hooks.script = engine.AddFrameHook(FramePhase::Input, [&engine, &script, scripted] {
    if (scripted) script.OnFrame(engine);
  });
  hooks.midi = engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  // Controller notes that arrive while the backend waits for the next frame are played at once.
  hooks.midiArrival = engine.AddFrameHook(FramePhase::Arrival, [] { MidiInput::DispatchArrivals(); });
  UiInput::Install(engine);
  return hooks;
}

void RemoveHooks(Engine& engine, const RunHooks& hooks) {
  UiInput::Uninstall(engine);
  engine.RemoveFrameHook(hooks.midiArrival);
  engine.RemoveFrameHook(hooks.midi);
  engine.RemoveFrameHook(hooks.script);
}

// Steps and presents frames until the count, a quit, the backend's close or the script's end;
// 2 when the script failed, else 0.
int RunFrames(Engine& engine, HostBackend& backend, const ScriptRunner& script, const HostOptions& run, bool scripted) {
  for (int frame = 0; run.frames < 0 || frame < run.frames; ++frame) {
    // Waits for this frame's start, delivering presses as they arrive.
    if (!backend.PumpEvents([&engine] { engine.DispatchArrivals(); })) break;
    engine.Step(backend.FrameDelta());
    backend.Present();
    if (script.Failed()) return 2;
    if (engine.QuitRequested()) break;
    if (scripted && run.headless && script.Finished()) break;
  }
  return 0;
}

}  // namespace

int RunHost(Engine& engine, const HostOptions& o) {
  ScriptRunner script;
  const bool scripted = !o.scriptPath.empty();
  if (scripted && !script.Load(o.scriptPath)) return 2;

  const HostOptions run = RunOptions(o, scripted);
  std::unique_ptr<HostBackend> backend = o.headless ? MakeHeadlessBackend(o) : MakeSdlBackend(o);
  if (!backend || !backend->Open()) return 1;
  script.screenshot = [&](const std::string& path) { return backend->Screenshot(path); };

  // The app sees the canvas as its screen whatever the window's size (engine/input/screen.h).
  Device::SetScreenSize(Canvas::width, Canvas::height);
  Input::Reset();
  MidiInput::Reset();
  if (!o.midiPath.empty() && !MidiInput::PlayFile(o.midiPath)) return 2;
  if (!o.headless) MidiInput::OpenSystemPorts();
  const RunHooks hooks = InstallHooks(engine, script, scripted);

  int code = RunFrames(engine, *backend, script, run, scripted);
  if (!o.screenshotPath.empty() && !backend->Screenshot(o.screenshotPath) && code == 0) code = 1;
  RemoveHooks(engine, hooks);
  MidiInput::Reset();
  backend.reset();
  return code != 0 ? code : script.ExitCode();
}

}  // namespace mt
