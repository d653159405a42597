#pragma once
// MIDI input: note-on and note-off events from controllers (pad controllers, electronic drum
// kits, keyboards), from a Standard MIDI File played as input (`--midi FILE`), or fed by scripts
// and tests. NewFrame, early in every frame's input phase, gathers what has arrived and delivers
// each event to the listeners in order of arrival, inside its event time (Input::CurrentEventTime)
// and with its velocity as the press velocity (Input::CurrentPressVelocity), so a note presses a
// pad exactly as a finger or a key does.
//
// Controllers are read through RtMidi's ALSA sequencer backend on RtMidi's own thread; each port
// hands its events to the game thread through a lock-free queue, stamped with their arrival time
// on the engine's real-time clock (Time::RealtimeNow). Ports are looked for once a second, so a
// controller plugged in while the app runs appears without a restart, and one unplugged is let go.
// No sequencer or no controller is not an error. In a browser the controllers are the inputs of
// Web MIDI, where the browser offers it and grants access; their messages arrive on the page's
// thread, stamped with the browser's time of receipt, and go through the same queue.
//
// Notes are numbered 0..127; names follow the convention where note 60 is C3 (36 is C1).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mt {

struct MidiEvent {
  bool on = true;    // note-on; a note-on with velocity 0 arrives as a note-off
  int channel = 0;   // 0..15
  int note = 0;      // 0..127
  int velocity = 0;  // 1..127 for note-on
  double time = 0;   // real seconds (Time::RealtimeSinceStartup's scale) when it arrived
  bool operator==(const MidiEvent&) const = default;
};

// "C1" for 36, "C#3" for 61, "G8" for 127.
std::string MidiNoteName(int note);

// Where events come from: the system's controllers, a file, or a test's own source.
class MidiSource {
 public:
  virtual ~MidiSource() = default;
  // Appends the events that are due by `now` (real seconds since the engine started).
  virtual void Poll(double now, std::vector<MidiEvent>& out) = 0;
  // Its events come on a thread of their own (controllers), so they may be delivered between
  // frames as they arrive.
  virtual bool ArrivesBetweenFrames() const { return false; }
};

class MidiInput {
 public:
  // This frame's events, in the order they arrived.
  static const std::vector<MidiEvent>& Events();

  // Called for every event when NewFrame delivers it. The id removes it. `ready`, when given,
  // says whether the listener can play notes now (its screen's pads are shown): a file given to
  // PlayFile starts in the first frame in which some listener is ready (one without `ready`
  // always is), so none of its notes falls before a screen can play it.
  using Listener = std::function<void(const MidiEvent&)>;
  using Ready = std::function<bool()>;
  static int AddListener(Listener listener, Ready ready = {});
  static void RemoveListener(int id);

  // Called once a frame, early in the input phase: gathers what every source has delivered and
  // hands it to the listeners.
  static void NewFrame();
  // Delivers at once what the between-frame sources have (the engine's Arrival hook, while the
  // backend waits for the next frame); the next NewFrame lists these among its Events without
  // delivering them again. True if anything was delivered.
  static bool DispatchArrivals();
  // Called on a source's own thread whenever a controller event has arrived, so a backend waiting
  // for events wakes and delivers it at once; null for none. Must be safe on any thread.
  using ArrivalWaker = void (*)();
  static void SetArrivalWaker(ArrivalWaker waker);
  // An event delivered with the next NewFrame (scripts, tests), at its own `time`.
  static void Feed(const MidiEvent& event);
  static void AddSource(std::unique_ptr<MidiSource> source);
  // Reads the controllers of the system (ALSA sequencer; in a browser, Web MIDI, waiting up to a
  // second for the browser's answer). False, with one line in the log, when there is no sequencer
  // or no Web MIDI; that is not an error.
  static bool OpenSystemPorts();
  // Whether this platform can read controllers at all: a browser tab only once it has been granted
  // Web MIDI access (files and scripts still play notes without), so what is only for controllers
  // is not offered before.
  static bool ReadsControllers();
  // A Standard MIDI File whose notes arrive as input at their times from now, or, when no listener
  // is ready now, from the first frame in which one is. A frame delivers at most
  // kMaxMidiFileEventsPerFrame of its notes; notes due together beyond that follow in the next
  // frames. False (logged) for a file that cannot be read; non-note events are skipped.
  static bool PlayFile(const std::string& path);
  // Names of the controller ports being read.
  static std::vector<std::string> PortNames();
  static void Reset();  // no sources, no events, no ports (listeners stay; they remove themselves)
};

// Files longer than this are not read: no MIDI file a person plays along to comes near it.
constexpr size_t kMaxMidiFileBytes = 16u << 20;
// Note events and tempo changes kept from one file, the earliest: an hour of a dense drum part is
// a tenth of it. Reading keeps at most twice this many at a time (16 bytes each).
constexpr size_t kMaxMidiFileEvents = size_t{1} << 18;
// A file's notes delivered in one frame at most (a frame's presses stay a few milliseconds).
constexpr size_t kMaxMidiFileEventsPerFrame = 256;

// Reads a Standard MIDI File into note events with their times in seconds from its start (tempo
// changes applied). False with `error` set, in words, for a file that cannot be read or is not one.
// A damaged file that can still be read in part gives the notes read and, in `warning`, what is
// wrong; so does a file with more than kMaxMidiFileEvents events, of which the earliest are kept.
bool ReadMidiFile(const std::string& path, std::vector<MidiEvent>& events, std::string& error,
                  std::string* warning = nullptr);

}  // namespace mt
