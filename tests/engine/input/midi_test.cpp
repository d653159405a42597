#include "engine/input/midi.h"

#include <RtMidi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "tests/engine/support/child_process.h"

namespace mt {
namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;

// A Standard MIDI File, format 0, 96 ticks a quarter note, written byte by byte.
std::string Smf(const std::string& track) {
  // The explicit length of 14 is needed because the header holds zero bytes, at which a plain C
  // string would end. The last two bytes, 0x0060, are the 96 ticks.
  std::string out = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  const auto n = static_cast<uint32_t>(track.size());
  out += "MTrk";
  // The track length is written with its highest byte first: the 38 bytes of kSong's track give 00
  // 00 00 26 in hex.
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>((n >> shift) & 0xFF);
  return out + track;
}

// Takes ints so that values above 0x7F need no cast at the call. Appending char by char also keeps
// zero bytes, which the songs contain.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// 120 BPM: a note at 0 and its note-off (a note-on of velocity 0) an eighth later; at the first beat
// the tempo halves, a control change is skipped, and a channel-10 note sounds a beat later (1.5 s)
// and stops a beat after that (2.5 s).
const std::string kSong = Smf(Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 µs a beat
                                     0x00, 0x90, 36,   100,                     //
                                     0x30, 0x90, 36,   0,                       // tick 48
                                     0x30, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tick 96: 1 s a beat
                                     0x00, 0xB0, 7,    100,                     //
                                     0x60, 0x99, 38,   127,                     // tick 192
                                     0x60, 0x89, 38,   64,                      // tick 288
                                     0x00, 0xFF, 0x2F, 0x00}));

// Gives each test a new directory for its files and a log capture that lasts as long as the
// fixture. A test that counts log lines must clear the capture first.
struct MidiFiles : ::testing::Test {
  fs::path dir;
  LogCapture log;
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/musictoy-midi-XXXXXX";
    dir = mkdtemp(tmpl);
    MidiInput::Reset();
  }
  void TearDown() override {
    // A test may end with a file started but not played out; this keeps its notes away from the
    // next test.
    MidiInput::Reset();
    fs::remove_all(dir);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is handed to a reader.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

TEST_F(MidiFiles, NotesComeWithTheirTimesTempoChangesAppliedAndOtherEventsSkipped) {
  std::vector<MidiEvent> events;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(Write("song.mid", kSong), events, error)) << error;
  // Tick 48 is half a beat of 0.5 s, so 0.25 s. Tick 96 falls at 0.5 s, and from there a beat
  // takes 1 s: tick 192 is at 1.5 s and tick 288 at 2.5 s. Channels count from 0, so status 0x99
  // gives channel 9.
  const std::vector<MidiEvent> expected = {
      {true, 0, 36, 100, 0.0}, {false, 0, 36, 0, 0.25}, {true, 9, 38, 127, 1.5}, {false, 9, 38, 64, 2.5}};
  // Must stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].on, expected[i].on) << i;
    EXPECT_EQ(events[i].channel, expected[i].channel) << i;
    EXPECT_EQ(events[i].note, expected[i].note) << i;
    EXPECT_EQ(events[i].velocity, expected[i].velocity) << i;
    EXPECT_NEAR(events[i].time, expected[i].time, 1e-9) << i;
  }
}

TEST_F(MidiFiles, WhatIsNoMidiFileIsRefusedInWords) {
  struct Case {
    std::string path;
    const char* reason;
  };
  fs::create_directory(dir / "folder");
  // These 14 bytes are the whole header, so cutting it or changing its end damages the file at a
  // known place.
  const std::string header = kSong.substr(0, 14);
  // A file with the right first four bytes but only 9 of the 14 still counts as having no header.
  // In nodivision.mid, bytes 12 and 13, the ticks per quarter note, are zero, so no tick could be
  // turned into a time.
  const Case cases[] = {
      {(dir / "missing.mid").string(), "there is no such file"},
      {(dir / "folder").string(), "it is not a file"},
      {Write("text.mid", "these are not the notes you are looking for\n"),
       "it is not a Standard MIDI File (it does not start with a MIDI header)"},
      {Write("empty.mid", ""), "it is not a Standard MIDI File (it does not start with a MIDI header)"},
      {Write("short.mid", header.substr(0, 9)),
       "it is not a Standard MIDI File (it does not start with a MIDI header)"},
      {Write("notrack.mid", header), "it is not a Standard MIDI File (it holds no track)"},
      {Write("nodivision.mid", header.substr(0, 12) + std::string(2, '\0') + kSong.substr(14)),
       "it is not a Standard MIDI File (its header is damaged)"},
  };
  for (const Case& c : cases) {
    // Starts with one entry, so the check for an empty list below proves that a refusal clears
    // what the caller passed in.
    std::vector<MidiEvent> events{{}};
    std::string error;
    EXPECT_FALSE(ReadMidiFile(c.path, events, error)) << c.path;
    EXPECT_TRUE(events.empty()) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;

    // Cleared for each case so that the count of one line covers PlayFile alone.
    log.Clear();
    EXPECT_FALSE(MidiInput::PlayFile(c.path));
    EXPECT_EQ(log.Lines().size(), 1u) << c.path;  // one clear line
    EXPECT_TRUE(log.Contains(LogLevel::Error, "MIDI file '" + c.path + "' can't be played: " + c.reason)) << c.path;
  }
}

// A file cut short, or with a broken event, plays the notes before the damage, and says so.
TEST_F(MidiFiles, ADamagedFilePlaysWhatCanBeReadWithAWarning) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t notes;
  };
  const Case cases[] = {
      {"cut.mid", kSong.substr(0, kSong.size() - 9), 2},  // the track says it is longer than the file
      {"nostatus.mid", Smf(Bytes({0x00, 0x90, 36, 100, 0x00, 0xF2, 1, 2})), 1},  // no such message in a file
      {"longsysex.mid", Smf(Bytes({0x00, 0x90, 36, 100, 0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1})), 1},
      {"noend.mid", Smf(Bytes({0x00, 0x90, 36, 100, 0x00, 0xFF, 0x7F})), 1},  // a meta event without its length
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    std::vector<MidiEvent> events;
    std::string error, warning;
    EXPECT_TRUE(ReadMidiFile(path, events, error, &warning)) << c.name;
    EXPECT_EQ(events.size(), c.notes) << c.name;
    EXPECT_EQ(warning, "it is cut short or damaged") << c.name;
    log.Clear();
    EXPECT_TRUE(MidiInput::PlayFile(path));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "MIDI file '" + path + "': it is cut short or damaged; the " +
                                                    std::to_string(c.notes) + " note events read from it are played"))
        << c.name;
  }
}

TEST_F(MidiFiles, APlayedFileDeliversEachNoteInTheFirstFrameThatReachesItInsideItsTime) {
  Engine engine;
  engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  // Copies what a listener can see at the moment of delivery. The press velocity reads 1 again
  // afterwards, so it can't be looked up once the frames have run.
  struct Seen {
    int note;
    bool on;
    double eventTime, frameTime;
    float velocity;
  };
  std::vector<Seen> seen;
  const int id = MidiInput::AddListener([&](const MidiEvent& e) {
    seen.push_back(
        {e.note, e.on, Input::CurrentEventTime(), Time::RealtimeSinceStartup(), Input::CurrentPressVelocity()});
  });
  engine.Step(kFrame);
  // The song's time zero is this clock at the PlayFile call. Writing the file in between takes
  // real time, so the match to 1e-9 below rests on the clock standing still between steps.
  const double start = Time::RealtimeSinceStartup();
  ASSERT_TRUE(MidiInput::PlayFile(Write("song.mid", kSong)));
  // 200 frames are about 3.33 s, enough to pass the last event at 2.5 s.
  for (int i = 0; i < 200; ++i) engine.Step(kFrame);
  MidiInput::RemoveListener(id);

  const double times[] = {0.0, 0.25, 1.5, 2.5};
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NEAR(seen[i].eventTime, start + times[i], 1e-9) << i;
    // A note must not come before its time, nor more than one frame after it. The 1e-9 allows for
    // rounding where a note falls on a frame's own time, as 0.25 s does after 15 frames.
    EXPECT_GE(seen[i].frameTime + 1e-9, seen[i].eventTime) << i;
    EXPECT_LE(seen[i].frameTime, seen[i].eventTime + kFrame + 1e-9) << i;
  }
  EXPECT_FLOAT_EQ(seen[0].velocity, 100 / 127.0f);
  EXPECT_FLOAT_EQ(seen[2].velocity, 1.0f);
  EXPECT_FLOAT_EQ(seen[1].velocity, 1.0f);               // a release has no strength of its own
  EXPECT_FLOAT_EQ(Input::CurrentPressVelocity(), 1.0f);  // outside a delivery, full
}

// One track of `count` snare hits `delta` ticks apart, in running status: three bytes a note.
std::string DenseTrack(size_t count, int delta) {
  std::string track = Bytes({0x00, 0x99, 38, 100});
  track.reserve(count * 3 + 8);
  for (size_t i = 1; i < count; ++i) track += Bytes({delta, 38, 100});
  return Smf(track + Bytes({0x00, 0xFF, 0x2F, 0x00}));
}

// Past kMaxMidiFileEvents a file keeps its earliest events, across tracks, and says so; the notes
// kept are timed as if nothing had been left out.
TEST_F(MidiFiles, AFileWithMoreEventsThanTheLimitKeepsTheEarliestWithAWarning) {
  // Two tracks: the second's notes fall between the first's, so the earliest come from both.
  auto track = [](size_t count, int first) {
    std::string t = Bytes({first, 0x99, 38, 100});
    for (size_t i = 1; i < count; ++i) t += Bytes({2, 38, 100});
    t += Bytes({0x00, 0xFF, 0x2F, 0x00});
    std::string chunk = "MTrk";
    for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>((t.size() >> shift) & 0xFF);
    return chunk + t;
  };
  const size_t each = kMaxMidiFileEvents;  // twice the limit in all
  const std::string smf = std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14) + track(each, 0) + track(each, 1);
  std::vector<MidiEvent> events;
  std::string error, warning;
  ASSERT_TRUE(ReadMidiFile(Write("many.mid", smf), events, error, &warning)) << error;
  ASSERT_EQ(events.size(), kMaxMidiFileEvents);
  EXPECT_EQ(warning, "it holds more than " + std::to_string(kMaxMidiFileEvents) +
                         " note events and tempo changes; the earliest are kept");
  // Ticks 0, 1, 2, ... alternately from each track: 96 ticks a beat at 120 beats a minute.
  for (size_t i : {size_t{0}, size_t{1}, size_t{1000}, kMaxMidiFileEvents - 1})
    EXPECT_NEAR(events[i].time, static_cast<double>(i) * 0.5 / 96, 1e-9) << i;

  log.Clear();
  EXPECT_TRUE(MidiInput::PlayFile(Write("many.mid", smf)));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "MIDI file '" + (dir / "many.mid").string() + "': " + warning + "; the " +
                                                  std::to_string(kMaxMidiFileEvents) +
                                                  " note events read from it are played"));
}

// A 16 MiB file of notes (within the reader's byte limit: 5.6 million events) is read with bounded
// memory; a child process reads it and reports its peak.
TEST_F(MidiFiles, AFileAtTheByteLimitIsReadInBoundedMemory) {
  const std::string path = Write("dense.mid", DenseTrack((kMaxMidiFileBytes - 64) / 3, 0));
  const testing::ChildText child = testing::TextFromChild([&] {
    std::vector<MidiEvent> events;
    std::string error, warning;
    const bool read = ReadMidiFile(path, events, error, &warning);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::to_string(read ? static_cast<long>(events.size()) : -1) + " " + std::to_string(usage.ru_maxrss);
  });
  ASSERT_TRUE(child.exited);
  long events = -2, peak = -2;
  std::istringstream(child.text) >> events >> peak;
  EXPECT_EQ(events, static_cast<long>(kMaxMidiFileEvents));
  if (!testing::kMemoryIsShadowed) {
    EXPECT_LT(peak, 96 * 1024) << "peak resident memory in KiB";
  }
}

// However many notes fall due at once, a frame delivers at most kMaxMidiFileEventsPerFrame of a
// file's; the rest follow in order in the next frames, each with its own time.
TEST_F(MidiFiles, NotesFallingDueTogetherAreDeliveredABoundedNumberAFrame) {
  Engine engine;
  engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  std::vector<size_t> perFrame;
  std::vector<double> times;
  const int id = MidiInput::AddListener([&](const MidiEvent&) { times.push_back(Input::CurrentEventTime()); });
  const size_t count = 2 * kMaxMidiFileEventsPerFrame + 10;
  const double start = Time::RealtimeSinceStartup();
  ASSERT_TRUE(MidiInput::PlayFile(Write("chord.mid", DenseTrack(count, 0))));
  for (int i = 0; i < 4; ++i) {
    const size_t before = times.size();
    engine.Step(kFrame);
    perFrame.push_back(times.size() - before);
  }
  MidiInput::RemoveListener(id);
  EXPECT_EQ(perFrame, (std::vector<size_t>{kMaxMidiFileEventsPerFrame, kMaxMidiFileEventsPerFrame, 10, 0}));
  EXPECT_EQ(times, std::vector<double>(count, start));
  EXPECT_EQ(log.Count(LogLevel::Warning, "MIDI file '" + (dir / "chord.mid").string() + "': more than " +
                                             std::to_string(kMaxMidiFileEventsPerFrame) +
                                             " notes fall due in one frame; the rest follow in the next frames"),
            1u);
}

// A file waits for a listener that can play it: its notes count from the first frame in which one
// says it is ready (a screen whose pads are shown), so none falls in the frames before.
TEST_F(MidiFiles, AFileStartsInTheFirstFrameAListenerIsReadyFor) {
  Engine engine;
  engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  bool ready = false;
  std::vector<std::pair<int, double>> seen;
  const int id = MidiInput::AddListener(
      [&](const MidiEvent& e) { seen.emplace_back(e.note, Input::CurrentEventTime()); }, [&] { return ready; });
  ASSERT_TRUE(MidiInput::PlayFile(Write("song.mid", kSong)));
  for (int i = 0; i < 30; ++i) engine.Step(kFrame);
  EXPECT_TRUE(seen.empty());
  ready = true;
  engine.Step(kFrame);
  const double start = Time::RealtimeSinceStartup();
  for (int i = 0; i < 200; ++i) engine.Step(kFrame);
  MidiInput::RemoveListener(id);
  const double times[] = {0.0, 0.25, 1.5, 2.5};
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i].second, start + times[i], 1e-9) << i;
}

// A source on a thread of its own, as a controller is: what it holds is handed out when polled.
struct ThreadedSource : MidiSource {
  explicit ThreadedSource(std::vector<MidiEvent>& p) : pending(p) {}
  // Hands over everything held and empties the list, so a second poll does not return the same
  // note.
  void Poll(double, std::vector<MidiEvent>& out) override {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
  }
  // Marks the source as one whose notes may come in between frames, the case that DispatchArrivals
  // serves.
  bool ArrivesBetweenFrames() const override { return true; }
  // Refers to a vector owned by the test, which must outlive the source even though MidiInput
  // takes over the source itself.
  std::vector<MidiEvent>& pending;
};

TEST(MidiArrivals, ANoteArrivingBetweenFramesIsPlayedAtOnceAndListedOnceByTheNextFrame) {
  MidiInput::Reset();
  Engine engine;
  engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  engine.AddFrameHook(FramePhase::Arrival, [] { MidiInput::DispatchArrivals(); });
  std::vector<MidiEvent> pending;
  MidiInput::AddSource(std::make_unique<ThreadedSource>(pending));
  std::vector<double> delivered;
  const int id = MidiInput::AddListener([&](const MidiEvent&) { delivered.push_back(Input::CurrentEventTime()); });
  engine.Step(kFrame);
  // 5 ms after the last frame, well short of the next one at about 16.7 ms.
  const double arrival = Time::RealtimeSinceStartup() + 0.005;
  pending.push_back({true, 0, 40, 100, arrival});
  // Runs the Arrival hook, and through it MidiInput::DispatchArrivals, without starting a frame.
  engine.DispatchArrivals();
  ASSERT_EQ(delivered, std::vector<double>{arrival});  // before the next frame, inside its own time
  engine.Step(kFrame);
  EXPECT_EQ(delivered.size(), 1u);  // not again
  // The next frame still lists the note for code that reads Events, though the listener has
  // already had it; one frame later the list is empty.
  ASSERT_EQ(MidiInput::Events().size(), 1u);
  EXPECT_EQ(MidiInput::Events()[0].note, 40);
  engine.Step(kFrame);
  EXPECT_TRUE(MidiInput::Events().empty());
  MidiInput::RemoveListener(id);
  // Run while `pending` still exists, since the source added above refers to it.
  MidiInput::Reset();
}

TEST(MidiNotes, NamesPutMiddleCOnC3) {
  // The octave is the note divided by 12, less 2: 60 / 12 - 2 = 3, and 127 = 10 × 12 + 7 gives G
  // in octave 8. Black keys are named as sharps.
  const std::pair<int, const char*> cases[] = {{36, "C1"},  {60, "C3"}, {61, "C#3"},
                                               {51, "D#2"}, {0, "C-2"}, {127, "G8"}};
  for (const auto& [note, name] : cases) EXPECT_EQ(MidiNoteName(note), name);
}

constexpr const char* kSequencer = "/dev/snd/seq";

// The run's MIDI input (listeners, notes fed, sources) is the run's: a note fed in a new context
// reaches that run's listeners only, and a note fed before it is not heard there.
TEST(MidiInputRun, ANewContextHasNoListenersOrNotesOfTheRunBefore) {
  std::vector<int> outer, inner;
  const int id = MidiInput::AddListener([&](const MidiEvent& e) { outer.push_back(e.note); });
  MidiInput::Feed(MidiEvent{true, 0, 60, 100, 0});
  {
    ServiceContext fresh;
    const int innerId = MidiInput::AddListener([&](const MidiEvent& e) { inner.push_back(e.note); });
    MidiInput::Feed(MidiEvent{true, 0, 62, 100, 0});
    MidiInput::NewFrame();
    MidiInput::RemoveListener(innerId);
  }
  EXPECT_EQ(inner, std::vector<int>{62});
  EXPECT_TRUE(outer.empty());
  MidiInput::NewFrame();
  EXPECT_EQ(outer, std::vector<int>{60});
  MidiInput::RemoveListener(id);
}

TEST(MidiSystem, WithoutASequencerThereIsOneInfoLineAndNoError) {
  if (fs::exists(kSequencer)) GTEST_SKIP() << kSequencer << " exists here; the sequencer test below runs instead";
  MidiInput::Reset();
  LogCapture log;
  EXPECT_FALSE(MidiInput::OpenSystemPorts());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Info,
                           "MIDI: no ALSA sequencer (/dev/snd/seq) on this system; MIDI controllers are not read"));
  // Frames must go on working with no port open, and yield no events.
  MidiInput::NewFrame();
  EXPECT_TRUE(MidiInput::Events().empty());
  EXPECT_TRUE(MidiInput::PortNames().empty());
}

// A controller that appears while the app runs is read within a second or so, and let go once gone.
TEST(MidiSystem, APortPluggedInWhileRunningIsReadAndLetGoWhenUnplugged) {
  if (!fs::exists(kSequencer)) GTEST_SKIP() << "there is no ALSA sequencer (" << kSequencer << ") on this machine";
  MidiInput::Reset();
  Engine engine;
  engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });
  ASSERT_TRUE(MidiInput::OpenSystemPorts());
  // Searches for the client name given to RtMidiOut below as part of a port name, so other text
  // around it doesn't matter.
  auto findPort = [] {
    for (const std::string& name : MidiInput::PortNames())
      if (name.find("mt test controller") != std::string::npos) return true;
    return false;
  };
  // These frames run before the port exists, so it has to be found by a later look at the system
  // and not by OpenSystemPorts itself.
  for (int i = 0; i < 5; ++i) engine.Step(kFrame);
  auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "mt test controller");
  out->openVirtualPort("pads");
  // 90 steps are 1.5 s of engine time; the loop ends sooner once the port is listed.
  for (int i = 0; i < 90 && !findPort(); ++i) engine.Step(kFrame);
  ASSERT_TRUE(findPort());

  std::vector<MidiEvent> got;
  const int id = MidiInput::AddListener([&](const MidiEvent& e) { got.push_back(e); });
  const std::vector<unsigned char> on = {0x90, 40, 90}, off = {0x80, 40, 0};
  out->sendMessage(&on);
  out->sendMessage(&off);
  for (int i = 0; i < 100 && got.size() < 2; ++i) {
    // The messages travel through the system's sequencer in real time, which stepping the engine
    // doesn't advance. The wait is at most about a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.Step(kFrame);
  }
  MidiInput::RemoveListener(id);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].on);
  EXPECT_EQ(got[0].note, 40);
  EXPECT_EQ(got[0].velocity, 90);
  EXPECT_FALSE(got[1].on);

  // Destroying the client closes its virtual port, which acts as unplugging the controller.
  out.reset();
  for (int i = 0; i < 90 && findPort(); ++i) engine.Step(kFrame);
  EXPECT_FALSE(findPort());
  MidiInput::Reset();
}

}  // namespace
}  // namespace mt
