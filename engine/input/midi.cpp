#include "engine/input/midi.h"

// The browser has no ALSA sequencer: a web build reads the browser's MIDI inputs (Web MIDI) where
// it offers them.
#ifndef __EMSCRIPTEN__
#include <RtMidi.h>
#else
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/core/spsc_queue.h"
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

std::atomic<MidiInput::ArrivalWaker> g_waker{nullptr};

// Controller messages from the thread (or the browser event) they arrive on to the game thread:
// the raw bytes with their wall time, through a lock-free queue.
class QueuedSource : public MidiSource {
 public:
  void Poll(double, std::vector<MidiEvent>& out) override {
    for (RawMessage m; queue_.TryPop(m);) {
      MidiEvent e;
      const double time = Time::HasWallClock() ? Time::RealtimeAtWall(m.wall) : Time::RealtimeSinceStartup();
      if (Decode(m.status, m.data1, m.data2, time, e)) out.push_back(e);
    }
  }
  bool ArrivesBetweenFrames() const override { return true; }

 protected:
  // On the arriving side: no lock, no allocation; a full queue drops, never blocks.
  void Arrived(const RawMessage& m) {
    if (!queue_.TryPush(m)) return;
    if (MidiInput::ArrivalWaker wake = g_waker.load(std::memory_order_acquire)) wake();
  }

 private:
  SpscQueue<RawMessage> queue_{1024};
};

#ifndef __EMSCRIPTEN__
// One controller port, read on RtMidi's thread.
class PortSource : public QueuedSource {
 public:
  PortSource(std::unique_ptr<RtMidiIn> in, std::string name) : in_(std::move(in)), name_(std::move(name)) {
    in_->ignoreTypes(true, true, true);  // sysex, timing and active sensing are not played
    in_->setCallback(&PortSource::OnMessage, this);
  }
  ~PortSource() override {
    in_->closePort();  // joins RtMidi's thread: no message arrives after this
    in_->cancelCallback();
  }

 private:
  static void OnMessage(double, std::vector<unsigned char>* bytes, void* self) {
    if (!bytes || bytes->size() < 3) return;
    static_cast<PortSource*>(self)->Arrived({(*bytes)[0], (*bytes)[1], (*bytes)[2], Time::WallNow()});
  }
  std::unique_ptr<RtMidiIn> in_;
  std::string name_;
};
#else
// The browser's MIDI inputs (Web MIDI), all of them: their messages arrive as events on the page's
// thread, stamped with the time the browser received them on the page's clock (Time's wall clock).
class WebMidiSource : public QueuedSource {
 public:
  void Message(int status, int data1, int data2, double wall) {
    Arrived({static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2), wall});
  }
  std::vector<std::string> names;  // the inputs being read
};

// The run's Web MIDI source, for the browser's events to reach; null before OpenSystemPorts and
// after Reset.
WebMidiSource* g_webMidi = nullptr;
bool g_webMidiGranted = false;
bool g_webMidiAnswered = false;  // granted or refused
// How long the start waits for the browser's answer, so the first screen already knows whether
// controllers are read (a browser that asks the user answers later; screens made then know).
constexpr int kWebMidiAnswerMs = 1000;
char g_webMidiName[256];

// Asks the browser for its MIDI inputs; once granted, every input present or plugged in later is
// read. Where the browser has no Web MIDI, or refuses, controllers are not read.
// clang-format off
EM_JS(int, mt_request_web_midi, (), {
  if (!navigator.requestMIDIAccess) return 0;
  navigator.requestMIDIAccess().then(function(access) {
    const read = new Set();
    function watch() {
      access.inputs.forEach(function(input) {
        if (read.has(input.id)) return;
        read.add(input.id);
        input.onmidimessage = function(m) {
          const d = m.data;
          const at = m.timeStamp > 0 && m.timeStamp <= performance.now() ? m.timeStamp : performance.now();
          if (d.length >= 2) _musictoy_midi_message(d[0], d[1], d.length >= 3 ? d[2] : 0, at / 1000);
        };
        stringToUTF8(input.name || input.id, _musictoy_midi_name(), 256);
        _musictoy_midi_input();
      });
    }
    _musictoy_midi_granted();
    watch();
    access.onstatechange = watch;
  }, function(e) {
    console.log('MIDI: the browser gives no MIDI access (' + e + '); MIDI controllers are not read');
    _musictoy_midi_refused();
  });
  return 1;
});
// clang-format on
#endif

bool AnyListenerReady();

// A file's notes, due at their times from the moment it was opened, or from the first frame in
// which a listener is ready for them when none was at the opening.
class FileSource : public MidiSource {
 public:
  FileSource(std::string path, std::vector<MidiEvent> events, std::optional<double> start)
      : path_(std::move(path)), events_(std::move(events)), start_(start) {}
  void Poll(double now, std::vector<MidiEvent>& out) override {
    if (!start_) {
      if (!AnyListenerReady()) return;
      start_ = now;
    }
    auto due = [&] { return next_ < events_.size() && *start_ + events_[next_].time <= now + 1e-9; };
    for (size_t n = 0; n < kMaxMidiFileEventsPerFrame && due(); ++n, ++next_) {
      MidiEvent e = events_[next_];
      e.time += *start_;
      out.push_back(e);
    }
    if (due() && !toldLate_) {
      toldLate_ = true;
      Log::Warning("MIDI file '" + path_ + "': more than " + std::to_string(kMaxMidiFileEventsPerFrame) +
                   " notes fall due in one frame; the rest follow in the next frames");
    }
  }

 private:
  std::string path_;
  std::vector<MidiEvent> events_;
  std::optional<double> start_;
  size_t next_ = 0;
  bool toldLate_ = false;
};

// The run's MIDI input, in the current service context.
struct State : ServiceContext::State {
  std::vector<MidiEvent> frame, fed, fresh;
  std::vector<MidiEvent> early;  // delivered between frames, listed by the next frame
  std::vector<std::unique_ptr<MidiSource>> sources;
  struct Entry {
    int id;
    MidiInput::Listener fn;
    MidiInput::Ready ready;
  };
  std::vector<Entry> listeners;
  int nextListener = 1;
#ifndef __EMSCRIPTEN__
  // The system's ports: a client that lists them, and the open ones by name (null: it failed to
  // open and is not tried again while it stays plugged in).
  std::unique_ptr<RtMidiIn> watcher;
  std::map<std::string, PortSource*> ports;
  double nextScan = 0;
#endif
};

State& S() { return ServiceContext::Get<State>(); }

#ifndef __EMSCRIPTEN__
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
#endif

// Big-endian and variable-length numbers from a bounded stretch of bytes; a read past its end
// gives 0 and marks the reader as run out.
struct Reader {
  const unsigned char* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  int Byte() {
    if (at >= n) {
      ok = false;
      return 0;
    }
    return p[at++];
  }
  uint32_t Number(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint32_t>(Byte());
    return v;
  }
  uint32_t Vlq() {  // at most four bytes, as the file format has it
    uint32_t v = 0;
    for (int i = 0; i < 4 && ok; ++i) {
      const int b = Byte();
      v = (v << 7) | static_cast<uint32_t>(b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }
  void Skip(uint64_t k) {
    if (k > n - at) {
      ok = false;
      at = n;
    } else {
      at += static_cast<size_t>(k);
    }
  }
};

// A note event or a tempo change at its tick; `order` is its place in the file, which keeps
// events of one tick in file order.
struct TickEvent {
  uint64_t tick;
  uint32_t order;
  uint32_t value;  // a note: status | data1 << 8 | data2 << 16; a tempo change: kTempo | µs a beat
  static constexpr uint32_t kTempo = 0x80000000u;
  bool IsTempo() const { return value & kTempo; }
};

bool Earlier(const TickEvent& a, const TickEvent& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; }

// The earliest kMaxMidiFileEvents events of a file, kept in at most twice that room however many
// the file holds: when the room is full the later half goes, and from then on an event later than
// every kept one is not taken at all.
class EarliestEvents {
 public:
  void Add(uint64_t tick, uint32_t value) {
    const TickEvent e{tick, order_++, value};
    if (dropped_ && !Earlier(e, latest_)) return;
    if (kept_.size() == 2 * kMaxMidiFileEvents) Prune();
    kept_.push_back(e);
  }
  // The kept events in file time order; `dropped` tells whether any were left out.
  std::vector<TickEvent>& Sorted(bool& dropped) {
    if (kept_.size() > kMaxMidiFileEvents) Prune();
    std::stable_sort(kept_.begin(), kept_.end(), Earlier);  // runs of one track each come sorted
    dropped = dropped_;
    return kept_;
  }

 private:
  void Prune() {
    const auto cut = kept_.begin() + static_cast<std::ptrdiff_t>(kMaxMidiFileEvents);
    std::nth_element(kept_.begin(), cut, kept_.end(), Earlier);
    kept_.erase(cut, kept_.end());
    latest_ = *std::max_element(kept_.begin(), kept_.end(), Earlier);
    dropped_ = true;
  }
  std::vector<TickEvent> kept_;
  TickEvent latest_{};
  bool dropped_ = false;
  uint32_t order_ = 0;
};

// One track's note events and tempo changes; false when it ends in the middle of an event.
bool ReadTrack(Reader r, EarliestEvents& events) {
  uint64_t tick = 0;
  int running = 0;
  while (r.at < r.n) {
    tick += r.Vlq();
    int status = r.Byte();
    if (!r.ok) return false;
    if (status == 0xFF) {  // meta event: tempo and end of track matter here
      const int type = r.Byte();
      const uint32_t length = r.Vlq();
      if (!r.ok) return false;
      if (type == 0x2F) return true;
      if (type == 0x51 && length == 3) {
        const uint32_t tempo = r.Number(3);
        if (tempo > 0) events.Add(tick, TickEvent::kTempo | tempo);
      } else {
        r.Skip(length);
      }
      if (!r.ok) return false;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {  // system exclusive
      running = 0;
      r.Skip(r.Vlq());
      if (!r.ok) return false;
      continue;
    }
    int data1;
    if (status < 0x80) {  // running status: this byte is the first data byte
      if (!running) return false;
      data1 = status;
      status = running;
    } else {
      if (status >= 0xF0) return false;  // no other system message belongs in a file
      running = status;
      data1 = r.Byte();
    }
    const int kind = status & 0xF0;
    const int data2 = kind == 0xC0 || kind == 0xD0 ? 0 : r.Byte();
    if (!r.ok) return false;
    if (kind == 0x80 || kind == 0x90)
      events.Add(tick, static_cast<uint32_t>(status) | static_cast<uint32_t>(data1 & 0x7F) << 8 |
                           static_cast<uint32_t>(data2 & 0x7F) << 16);
  }
  return true;  // no end-of-track event, but nothing is cut
}

// The whole file in `bytes`, within kMaxMidiFileBytes; false with `error` set otherwise.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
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
  bytes.assign(static_cast<size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    error = "it cannot be read";
    return false;
  }
  return true;
}

// Reads the MThd chunk, leaving `file` at the first chunk after it; false with `error` set otherwise.
bool ReadHeader(Reader& file, const std::string& bytes, uint32_t& division, std::string& error) {
  if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0) {
    error = "it is not a Standard MIDI File (it does not start with a MIDI header)";
    return false;
  }
  file.Skip(4);
  const uint32_t headerLength = file.Number(4);
  file.Number(2);  // format: tracks of format 0, 1 and 2 are all read as one song
  file.Number(2);  // the track count; the chunks found are what counts
  division = file.Number(2);
  if (headerLength < 6 || division == 0) {
    error = "it is not a Standard MIDI File (its header is damaged)";
    return false;
  }
  file.Skip(headerLength - 6);
  return true;
}

// Reads every MTrk chunk after the header; the number of tracks. `cut` tells of a short or bad chunk.
int ReadTracks(Reader& file, const std::string& bytes, EarliestEvents& events, bool& cut) {
  int tracks = 0;
  cut = !file.ok;
  while (file.ok && file.at + 8 <= file.n) {
    const bool track = bytes.compare(file.at, 4, "MTrk") == 0;
    file.Skip(4);
    const uint64_t length = file.Number(4);
    const uint64_t left = file.n - file.at;
    if (length > left) cut = true;
    const size_t take = static_cast<size_t>(std::min(length, left));
    if (track) {
      ++tracks;
      cut = !ReadTrack(Reader{file.p + file.at, take}, events) || cut;
    }
    file.Skip(take);
  }
  return tracks;
}

// Ticks to seconds: a tempo map shared by all tracks (SMPTE divisions have a fixed tick length).
// `sorted` is in time order.
void TimeNotes(uint32_t division, const std::vector<TickEvent>& sorted, std::vector<MidiEvent>& events) {
  const bool smpte = division & 0x8000;
  const double smpteTick =
      smpte ? 1.0 / (std::max(1, -static_cast<int8_t>(division >> 8)) * std::max(1u, division & 0xFF)) : 0;
  double seconds = 0, perTick = smpte ? smpteTick : 0.5 / division;  // 120 beats a minute until told
  uint64_t at = 0;
  for (const TickEvent& n : sorted) {
    if (n.IsTempo()) {
      if (smpte) continue;
      seconds += static_cast<double>(n.tick - at) * perTick;
      at = n.tick;
      perTick = (n.value & ~TickEvent::kTempo) / 1e6 / division;
      continue;
    }
    MidiEvent e;
    if (Decode(static_cast<uint8_t>(n.value), static_cast<uint8_t>(n.value >> 8), static_cast<uint8_t>(n.value >> 16),
               seconds + static_cast<double>(n.tick - at) * perTick, e))
      events.push_back(e);
  }
}

}  // namespace

std::string MidiNoteName(int note) {
  static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  note = std::clamp(note, 0, 127);
  return std::string(names[note % 12]) + std::to_string(note / 12 - 2);
}

bool ReadMidiFile(const std::string& path, std::vector<MidiEvent>& events, std::string& error, std::string* warning) {
  events.clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes, error)) return false;
  Reader file{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  uint32_t division = 0;
  if (!ReadHeader(file, bytes, division, error)) return false;
  EarliestEvents read;
  bool cut = false;
  if (ReadTracks(file, bytes, read, cut) == 0) {
    error = "it is not a Standard MIDI File (it holds no track)";
    return false;
  }
  bool dropped = false;
  const std::vector<TickEvent>& sorted = read.Sorted(dropped);
  if (warning) {
    std::vector<std::string> faults;
    if (cut) faults.push_back("it is cut short or damaged");
    if (dropped)
      faults.push_back("it holds more than " + std::to_string(kMaxMidiFileEvents) +
                       " note events and tempo changes; the earliest are kept");
    for (const std::string& f : faults) *warning += (warning->empty() ? "" : "; ") + f;
  }
  events.reserve(sorted.size());
  TimeNotes(division, sorted, events);
  return true;
}

const std::vector<MidiEvent>& MidiInput::Events() { return S().frame; }

int MidiInput::AddListener(Listener listener, Ready ready) {
  const int id = S().nextListener++;
  S().listeners.push_back({id, std::move(listener), std::move(ready)});
  return id;
}

void MidiInput::RemoveListener(int id) {
  std::erase_if(S().listeners, [id](const auto& l) { return l.id == id; });
}

namespace {

bool AnyListenerReady() {
  for (const State::Entry& l : S().listeners)
    if (!l.ready || l.ready()) return true;
  return false;
}

bool ByTime(const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; }

void Deliver(const std::vector<MidiEvent>& events) {
  State& s = S();
  for (const MidiEvent& e : events) {
    Time::EventScope time(e.time);
    Input::PressVelocityScope velocity(e.on ? e.velocity / 127.0f : 1.0f);
    // By index and a copy: a listener may add or remove listeners.
    for (size_t i = 0; i < s.listeners.size(); ++i) {
      MidiInput::Listener fn = s.listeners[i].fn;
      fn(e);
    }
  }
}

}  // namespace

void MidiInput::NewFrame() {
  State& s = S();
  const double now = Time::RealtimeSinceStartup();
#ifndef __EMSCRIPTEN__
  if (s.watcher && now >= s.nextScan) {
    s.nextScan = now + 1.0;
    ScanPorts();
  }
#endif
  s.fresh.clear();
  for (auto& source : s.sources) source->Poll(now, s.fresh);
  s.fresh.insert(s.fresh.end(), s.fed.begin(), s.fed.end());
  s.fed.clear();
  std::stable_sort(s.fresh.begin(), s.fresh.end(), ByTime);
  s.frame.assign(s.early.begin(), s.early.end());
  s.early.clear();
  s.frame.insert(s.frame.end(), s.fresh.begin(), s.fresh.end());
  std::stable_sort(s.frame.begin(), s.frame.end(), ByTime);
  Deliver(s.fresh);
}

bool MidiInput::DispatchArrivals() {
  State& s = S();
  s.fresh.clear();
  const double now = Time::RealtimeNow();
  for (auto& source : s.sources)
    if (source->ArrivesBetweenFrames()) source->Poll(now, s.fresh);
  if (s.fresh.empty()) return false;
  std::stable_sort(s.fresh.begin(), s.fresh.end(), ByTime);
  s.early.insert(s.early.end(), s.fresh.begin(), s.fresh.end());
  Deliver(s.fresh);
  return true;
}

void MidiInput::SetArrivalWaker(ArrivalWaker waker) { g_waker.store(waker, std::memory_order_release); }

void MidiInput::Feed(const MidiEvent& event) { S().fed.push_back(event); }

void MidiInput::AddSource(std::unique_ptr<MidiSource> source) { S().sources.push_back(std::move(source)); }

bool MidiInput::OpenSystemPorts() {
#ifdef __EMSCRIPTEN__
  if (g_webMidi) return true;
  if (!mt_request_web_midi()) {
    Log::Info("MIDI: this browser has no Web MIDI; MIDI controllers are not read");
    return false;
  }
  auto source = std::make_unique<WebMidiSource>();
  g_webMidi = source.get();
  AddSource(std::move(source));
  for (int waited = 0; !g_webMidiAnswered && waited < kWebMidiAnswerMs; waited += 10) emscripten_sleep(10);
  return true;
#else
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
#endif
}

bool MidiInput::ReadsControllers() {
#ifdef __EMSCRIPTEN__
  return g_webMidiGranted;
#else
  return true;
#endif
}

bool MidiInput::PlayFile(const std::string& path) {
  std::vector<MidiEvent> events;
  std::string error, warning;
  if (!ReadMidiFile(path, events, error, &warning)) {
    Log::Error("MIDI file '" + path + "' can't be played: " + error);
    return false;
  }
  if (!warning.empty())
    Log::Warning("MIDI file '" + path + "': " + warning + "; the " + std::to_string(events.size()) +
                 " note events read from it are played");
  else if (events.empty())
    Log::Warning("MIDI file '" + path + "' holds no notes");
  std::optional<double> start;
  if (AnyListenerReady()) start = Time::RealtimeSinceStartup();
  AddSource(std::make_unique<FileSource>(path, std::move(events), start));
  return true;
}

std::vector<std::string> MidiInput::PortNames() {
  std::vector<std::string> names;
#ifndef __EMSCRIPTEN__
  for (const auto& [name, port] : S().ports)
    if (port) names.push_back(name);
#else
  if (g_webMidi) names = g_webMidi->names;
#endif
  return names;
}

void MidiInput::Reset() {
  State& s = S();
  s.frame.clear();
  s.fed.clear();
  s.early.clear();
  s.sources.clear();
#ifndef __EMSCRIPTEN__
  s.ports.clear();
  s.watcher.reset();
#else
  g_webMidi = nullptr;  // its inputs' events find no source from here on
#endif
}

}  // namespace mt

#ifdef __EMSCRIPTEN__
// Called by the page's Web MIDI handlers (mt_request_web_midi), on its thread.
extern "C" {
EMSCRIPTEN_KEEPALIVE void musictoy_midi_message(int status, int data1, int data2, double wall) {
  if (mt::g_webMidi) mt::g_webMidi->Message(status, data1, data2, wall);
}
EMSCRIPTEN_KEEPALIVE void musictoy_midi_granted() { mt::g_webMidiGranted = mt::g_webMidiAnswered = true; }
EMSCRIPTEN_KEEPALIVE void musictoy_midi_refused() { mt::g_webMidiAnswered = true; }
EMSCRIPTEN_KEEPALIVE char* musictoy_midi_name() { return mt::g_webMidiName; }
// An input whose name is in musictoy_midi_name()'s buffer is being read.
EMSCRIPTEN_KEEPALIVE void musictoy_midi_input() {
  mt::g_webMidiName[sizeof mt::g_webMidiName - 1] = 0;
  if (mt::g_webMidi) mt::g_webMidi->names.emplace_back(mt::g_webMidiName);
  mt::Log::Info(std::string("MIDI: reading '") + mt::g_webMidiName + "'");
}
}
#endif
