#include "engine/input/midi.h"

#include <RtMidi.h>
#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/audio/spsc_queue.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace mt {
namespace {

// Raw bytes from RtMidi's thread to the game thread, with the wall time they arrived at. The wall
// clock is the one clock safe to read there; the game thread turns it into real time.
struct RawMessage {
  uint8_t status = 0, data1 = 0, data2 = 0;
  double wall = 0;
};

bool Decode(uint8_t status, uint8_t note, uint8_t velocity, double time, MidiEvent& out) {
  const int kind = status & 0xF0;
  if (kind != 0x80 && kind != 0x90) return false;
  out.channel = status & 0x0F;
  out.note = note & 0x7F;
  out.velocity = velocity & 0x7F;
  out.on = kind == 0x90 && out.velocity > 0;
  out.time = time;
  return true;
}

// One controller port, read on RtMidi's thread.
class PortSource : public MidiSource {
 public:
  PortSource(std::unique_ptr<RtMidiIn> in, std::string name) : in_(std::move(in)), name_(std::move(name)) {
    in_->ignoreTypes(true, true, true);  // sysex, timing and active sensing are not played
    in_->setCallback(&PortSource::OnMessage, this);
  }
  ~PortSource() override {
    in_->closePort();  // joins RtMidi's thread: no message arrives after this
    in_->cancelCallback();
  }
  void Poll(double, std::vector<MidiEvent>& out) override {
    for (RawMessage m; queue_.TryPop(m);) {
      MidiEvent e;
      const double time = Time::HasWallClock() ? Time::RealtimeAtWall(m.wall) : Time::RealtimeSinceStartup();
      if (Decode(m.status, m.data1, m.data2, time, e)) out.push_back(e);
    }
  }

 private:
  static void OnMessage(double, std::vector<unsigned char>* bytes, void* self) {
    if (!bytes || bytes->size() < 3) return;
    RawMessage m{(*bytes)[0], (*bytes)[1], (*bytes)[2], Time::WallNow()};
    static_cast<PortSource*>(self)->queue_.TryPush(m);  // a full queue drops, never blocks
  }
  std::unique_ptr<RtMidiIn> in_;
  std::string name_;
  SpscQueue<RawMessage> queue_{1024};
};

// A file's notes, due at their times from the moment it was opened.
class FileSource : public MidiSource {
 public:
  FileSource(std::vector<MidiEvent> events, double start) : events_(std::move(events)), start_(start) {}
  void Poll(double now, std::vector<MidiEvent>& out) override {
    for (; next_ < events_.size() && start_ + events_[next_].time <= now + 1e-9; ++next_) {
      MidiEvent e = events_[next_];
      e.time += start_;
      out.push_back(e);
    }
  }

 private:
  std::vector<MidiEvent> events_;
  double start_;
  size_t next_ = 0;
};

struct State {
  std::vector<MidiEvent> frame, fed;
  std::vector<std::unique_ptr<MidiSource>> sources;
  std::vector<std::pair<int, MidiInput::Listener>> listeners;
  int nextListener = 1;
  // The system's ports: a client that lists them, and the open ones by name (null: it failed to
  // open and is not tried again while it stays plugged in).
  std::unique_ptr<RtMidiIn> watcher;
  std::map<std::string, PortSource*> ports;
  double nextScan = 0;
};

State& S() {
  static State s;
  return s;
}

void ScanPorts() {
  State& s = S();
  if (!s.watcher) return;
  std::set<std::string> present;
  const unsigned count = s.watcher->getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    const std::string name = s.watcher->getPortName(i);
    // The sequencer's own announcements and our input ports are no controllers.
    if (name.empty() || name.find("musictoy") != std::string::npos) continue;
    present.insert(name);
    if (s.ports.count(name)) continue;
    try {
      auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "musictoy");
      in->openPort(i, "musictoy input");
      auto port = std::make_unique<PortSource>(std::move(in), name);
      s.ports[name] = port.get();
      s.sources.push_back(std::move(port));
      Log::Info("MIDI: reading '" + name + "'");
    } catch (const RtMidiError& e) {
      Log::Warning("MIDI: couldn't open '" + name + "': " + e.getMessage());
      s.ports[name] = nullptr;
    }
  }
  // Unplugged controllers: let their ports go, so plugging one in again opens it afresh.
  for (auto it = s.ports.begin(); it != s.ports.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    if (PortSource* gone = it->second) {
      Log::Info("MIDI: '" + it->first + "' is gone");
      std::erase_if(s.sources, [gone](const std::unique_ptr<MidiSource>& p) { return p.get() == gone; });
    }
    it = s.ports.erase(it);
  }
}

// libsmf says what is wrong with a file through GLib's log; the first thing it says is kept.
void KeepFirstMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  auto* first = static_cast<std::string*>(data);
  if (first->empty() && message) *first = message;
}

}  // namespace

std::string MidiNoteName(int note) {
  static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  note = std::clamp(note, 0, 127);
  return std::string(names[note % 12]) + std::to_string(note / 12 - 2);
}

bool ReadMidiFile(const std::string& path, std::vector<MidiEvent>& events, std::string& error) {
  events.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = std::filesystem::exists(path, ec) ? "it is not a file" : "there is no such file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "it cannot be read";
    return false;
  }
  if (size > kMaxMidiFileBytes) {
    error = "it is longer than " + std::to_string(kMaxMidiFileBytes) + " bytes";
    return false;
  }
  std::string said;
  const guint handler = g_log_set_handler(
      "libsmf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      &KeepFirstMessage, &said);
  smf_t* smf = smf_load(path.c_str());
  g_log_remove_handler("libsmf", handler);
  if (!smf) {
    error = "it is not a Standard MIDI File" + (said.empty() ? std::string() : " (" + said + ")");
    return false;
  }
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    if (smf_event_is_metadata(e) || e->midi_buffer_length < 3) continue;
    MidiEvent m;
    if (Decode(e->midi_buffer[0], e->midi_buffer[1], e->midi_buffer[2], e->time_seconds, m)) events.push_back(m);
  }
  smf_delete(smf);
  return true;
}

const std::vector<MidiEvent>& MidiInput::Events() { return S().frame; }

int MidiInput::AddListener(Listener listener) {
  const int id = S().nextListener++;
  S().listeners.emplace_back(id, std::move(listener));
  return id;
}

void MidiInput::RemoveListener(int id) {
  std::erase_if(S().listeners, [id](const auto& l) { return l.first == id; });
}

void MidiInput::NewFrame() {
  State& s = S();
  s.frame.clear();
  const double now = Time::RealtimeSinceStartup();
  if (s.watcher && now >= s.nextScan) {
    s.nextScan = now + 1.0;
    ScanPorts();
  }
  for (auto& source : s.sources) source->Poll(now, s.frame);
  s.frame.insert(s.frame.end(), s.fed.begin(), s.fed.end());
  s.fed.clear();
  std::stable_sort(s.frame.begin(), s.frame.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
  for (const MidiEvent& e : s.frame) {
    Time::EventScope time(e.time);
    Input::PressVelocityScope velocity(e.on ? e.velocity / 127.0f : 1.0f);
    // By index and a copy: a listener may add or remove listeners.
    for (size_t i = 0; i < s.listeners.size(); ++i) {
      Listener fn = s.listeners[i].second;
      fn(e);
    }
  }
}

void MidiInput::Feed(const MidiEvent& event) { S().fed.push_back(event); }

void MidiInput::AddSource(std::unique_ptr<MidiSource> source) { S().sources.push_back(std::move(source)); }

bool MidiInput::OpenSystemPorts() {
  State& s = S();
  if (s.watcher) return true;
  std::error_code ec;
  if (!std::filesystem::exists("/dev/snd/seq", ec)) {
    Log::Info("MIDI: no ALSA sequencer (/dev/snd/seq) on this system; MIDI controllers are not read");
    return false;
  }
  try {
    s.watcher = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "musictoy watcher");
  } catch (const RtMidiError& e) {
    Log::Info("MIDI: the ALSA sequencer couldn't be opened (" + e.getMessage() + "); MIDI controllers are not read");
    return false;
  }
  s.nextScan = 0;
  return true;
}

bool MidiInput::PlayFile(const std::string& path) {
  std::vector<MidiEvent> events;
  std::string error;
  if (!ReadMidiFile(path, events, error)) {
    Log::Error("MIDI file '" + path + "' can't be played: " + error);
    return false;
  }
  if (events.empty()) Log::Warning("MIDI file '" + path + "' holds no notes");
  AddSource(std::make_unique<FileSource>(std::move(events), Time::RealtimeSinceStartup()));
  return true;
}

std::vector<std::string> MidiInput::PortNames() {
  std::vector<std::string> names;
  for (const auto& [name, port] : S().ports)
    if (port) names.push_back(name);
  return names;
}

void MidiInput::Reset() {
  State& s = S();
  s.frame.clear();
  s.fed.clear();
  s.ports.clear();
  s.sources.clear();
  s.watcher.reset();
}

}  // namespace mt
