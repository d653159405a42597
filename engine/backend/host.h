#pragma once
// Runs the frame loop of the app on a backend: the desktop window (SDL) or the headless screen.
//   Headless: a fixed frame time of 1/fps, no window, no audio device; screenshots come from the
//   software rasteriser.
//   Window: a resizable window titled "musictoy", frames paced at `fps` by waiting for events
//   (presses between frames are delivered as they arrive) and measured frame times; mouse and
//   touch screen become touches, keys become key names, F11 toggles fullscreen, closing the
//   window quits, and the screen saver is held off while the device must not sleep.
// Both run a scripted session (engine/backend/script.h) when given one. The loop ends when the
// window is closed, the engine is asked to quit (a script's `quit` included), `frames` frames have
// run, or — headless — the script has finished. A headless run with a screenshot and neither a
// frame count nor a script runs one second of frames, then writes the picture.
#include <string>

#include "engine/core/engine.h"
#include "engine/input/screen.h"

namespace mt {

struct HostOptions {
  bool headless = false;
  int frames = -1;  // -1: no limit
  double fps = 60;
  std::string screenshotPath;  // a PNG of the last frame, written at exit
  std::string scriptPath;
  int width = Screen::width;  // the window's size at start
  int height = Screen::height;
  bool fullscreen = false;
  // A Standard MIDI File whose notes are played as MIDI input from the first frame. The window
  // backend also reads the system's MIDI controllers; headless runs read none.
  std::string midiPath;
  // The window's frames are drawn in memory by the software rasteriser and put on the window's
  // surface, with no SDL renderer (for a window whose OpenGL would be a software one anyway).
  bool drawInMemory = false;
};

// The process exit code: 0; 2 for a bad script line or a MIDI file that can't be played; 1 when the window can't be
// opened or a script's expectation or screenshot failed.
int RunHost(Engine& engine, const HostOptions& options);

}  // namespace mt
