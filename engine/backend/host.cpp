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

int RunHost(Engine& engine, const HostOptions& o) {
  ScriptRunner script;
  const bool scripted = !o.scriptPath.empty();
  if (scripted && !script.Load(o.scriptPath)) return 2;

  HostOptions run = o;
  // A headless picture with nothing else to do is of the screen as it stands after a second.
  if (run.headless && run.frames < 0 && !scripted && !run.screenshotPath.empty())
    run.frames = static_cast<int>(std::ceil(run.fps));
  if (run.headless && run.frames < 0 && !scripted)
    Log::Warning("Headless run without a frame count or a script: it runs until the engine is asked to quit");
  std::unique_ptr<HostBackend> backend = o.headless ? MakeHeadlessBackend(o) : MakeSdlBackend(o);
  if (!backend || !backend->Open()) return 1;
  script.screenshot = [&](const std::string& path) { return backend->Screenshot(path); };

  // The app sees the canvas as its screen whatever the window's size (engine/input/screen.h).
  Device::SetScreenSize(Canvas::width, Canvas::height);
  Input::Reset();
  MidiInput::Reset();
  if (!o.midiPath.empty() && !MidiInput::PlayFile(o.midiPath)) return 2;
  if (!o.headless) MidiInput::OpenSystemPorts();
  // The script feeds its touches and notes before the input hooks turn queued events into this
  // frame's; notes press their pads before touches are dispatched.
  const int scriptHook = engine.AddFrameHook(FramePhase::Input, [&] {
    if (scripted) script.OnFrame(engine);
  });
  const int midiHook = engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  // Controller notes that arrive while the backend waits for the next frame are played at once.
  const int midiArrivalHook = engine.AddFrameHook(FramePhase::Arrival, [] { MidiInput::DispatchArrivals(); });
  UiInput::Install(engine);

  int code = 0;
  for (int frame = 0; run.frames < 0 || frame < run.frames; ++frame) {
    // Waits for this frame's start, delivering presses as they arrive.
    if (!backend->PumpEvents([&engine] { engine.DispatchArrivals(); })) break;
    engine.Step(backend->FrameDelta());
    backend->Present();
    if (script.Failed()) {
      code = 2;
      break;
    }
    if (engine.QuitRequested()) break;
    if (scripted && o.headless && script.Finished()) break;
  }

  if (!o.screenshotPath.empty() && !backend->Screenshot(o.screenshotPath) && code == 0) code = 1;
  UiInput::Uninstall(engine);
  engine.RemoveFrameHook(midiArrivalHook);
  engine.RemoveFrameHook(midiHook);
  engine.RemoveFrameHook(scriptHook);
  MidiInput::Reset();
  backend.reset();
  return code != 0 ? code : script.ExitCode();
}

}  // namespace mt
