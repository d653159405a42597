/*
 * Parses a script into commands once, then plays them from the frame loop without ever blocking on
 * a wait. Load hands the source to Parse, which looks up each line's verb in the Verbs table and
 * lets its check fill in the Command; OnFrame later takes commands from pc_ and runs them through
 * the same table. A handler returns true to let the next command run in the same frame and false
 * to hand the frame back. What it waits for stays in members (resumeFrame_, resumeAt_, loading_,
 * awaiting_, pendingRelease_) that OnFrame tests before going on and Finished reads too. Fail
 * stops the session for good with exit code 2, while softFailures_ only counts and lets the script
 * continue.
 */
#include "engine/backend/script.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "engine/backend/dump.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/midi.h"
#include "engine/platform/date_time.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_input.h"

namespace mt {
namespace {

// Splits on spaces and tabs; "double quotes" group, with \" and \\ inside. False if a quote is open.
// A line as the log shows it: at most the first kQuoteChars characters (whole UTF-8 sequences).
std::string Quoted(const std::string& text) {
  // Counts characters, not bytes, so the cut never splits a multi-byte sequence. A text of 250
  // ASCII letters gives the first 200 and "..."; one of exactly 200 comes back whole, because i
  // has then reached the end.
  constexpr size_t kQuoteChars = 200;
  size_t chars = 0;
  size_t i = 0;
  while (i < text.size() && chars < kQuoteChars) {
    // Steps over one lead byte, then over the continuation bytes (10xxxxxx) that belong to it. The
    // unconditional step also guarantees progress on malformed text.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return i < text.size() ? text.substr(0, i) + "..." : text;
}

// A small state machine: quoted is true between quotes, inToken once the current argument has
// begun. Quotes may open in the middle of an argument, so a"b c"d is the one argument ab cd.
// Arguments finished before an unclosed quote are already in out when this returns false.
bool Tokenize(const std::string& line, std::vector<std::string>& out) {
  std::string cur;
  bool inToken = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // A backslash escapes only a quote or another backslash, and only inside quotes; before
      // anything else it is an ordinary character.
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        cur += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      // Setting inToken here is what makes "" count as an argument, so that expect PATH text ""
      // can ask for an empty text.
      quoted = inToken = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inToken) out.push_back(cur);
      cur.clear();
      inToken = false;
    } else {
      cur += c;
      inToken = true;
    }
  }
  if (quoted) return false;
  if (inToken) out.push_back(cur);
  return true;
}

// The whole string must be the number: "12x" stops short of the end and is refused, as is an empty
// string. from_chars also reads "inf" and "nan", hence the isfinite test. It takes no leading '+'.
bool ToDouble(const std::string& s, double& v) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

bool ToInt(const std::string& s, int& v) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, v);
  return r.ec == std::errc() && r.ptr == end;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which bytes above 127 would be where
  // char is signed; hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips the same characters that Tokenize treats as separators, so a line that is not empty
// afterwards yields at least one token.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

using Command = ScriptRunner::Command;

// Reads arguments i and i + 1 as the command's point.
bool ReadPoint(Command& c, size_t i) {
  // Both arguments must exist: callers test the argument count first. The point is set only when
  // both numbers are good.
  double x, y;
  if (!ToDouble(c.args[i], x) || !ToDouble(c.args[i + 1], y)) return false;
  c.point = {static_cast<float>(x), static_cast<float>(y)};
  return true;
}

// The checks of each command's arguments: the reason they are bad, or "" when they are good.
std::string CheckWait(Command& c) {
  if (c.args.size() != 1 || !ToDouble(c.args[0], c.number) || c.number < 0)
    return "'wait' takes a number of seconds (0 or more)";
  return {};
}

std::string CheckFrames(Command& c) {
  // The count passes through an int so that fractions are refused; a double holds any int exactly,
  // so Frames gets the same number back.
  int f = 0;
  if (c.args.size() != 1 || !ToInt(c.args[0], f) || f < 0) return "'frames' takes a whole number of frames (0 or more)";
  c.number = f;
  return {};
}

std::string CheckLoad(Command& c) { return c.args.size() != 1 ? "'load' takes a scene name" : ""; }

std::string CheckObjectPath(Command& c) { return c.args.size() != 1 ? "'" + c.verb + "' takes one object path" : ""; }

std::string CheckTap(Command& c) {
  // The count is tested first because || stops there, which keeps ReadPoint from indexing past the
  // arguments.
  return c.args.size() != 2 || !ReadPoint(c, 0) ? "'tap' takes two numbers: X Y" : "";
}

std::string CheckTouch(Command& c) {
  const size_t n = c.args.size();
  if (n < 3 || n > 4) return "'touch' takes down|move|up|cancel X Y [FINGER]";
  if (c.args[0] != "down" && c.args[0] != "move" && c.args[0] != "up" && c.args[0] != "cancel")
    return "'touch' takes down, move, up or cancel, not '" + c.args[0] + "'";
  if (!ReadPoint(c, 1)) return "'touch' takes two numbers: X Y";
  // With three arguments the finger keeps its default of 0, the finger that Tap uses as well.
  if (n == 4 && (!ToInt(c.args[3], c.finger) || c.finger < 0)) return "'touch' takes a finger number (0 or more)";
  return {};
}

std::string CheckKey(Command& c) { return c.args.empty() ? "'" + c.verb + "' takes one or more key names" : ""; }

std::string CheckType(Command& c) {
  return c.args.size() != 1 ? "'type' takes one text (in quotes if it has spaces)" : "";
}

std::string CheckClock(Command& c) {
  const std::string arg = c.args.size() == 1 ? c.args[0] : std::string();
  if (arg.empty() || (arg[0] != '+' && arg[0] != '-') || !ToDouble(arg.substr(arg[0] == '+' ? 1 : 0), c.number))
    return "'clock' takes a signed number of seconds (+7200, -60)";
  return {};
}

std::string CheckMidi(Command& c) {
  const size_t n = c.args.size();
  int note = -1, velocity = -1;
  const bool on = n >= 1 && c.args[0] == "on";
  // The word itself counts as an argument, so "on 60 100" has three and "off 60" has two. The
  // first gives number 60 and velocity 100; a note-off always gets velocity 0.
  if (n < 1 || (c.args[0] != "on" && c.args[0] != "off") || n != (on ? 3u : 2u))
    return "'midi' takes on NOTE VELOCITY, or off NOTE";
  if (!ToInt(c.args[1], note) || note < 0 || note > 127) return "'midi' takes a note number from 0 to 127";
  if (on && (!ToInt(c.args[2], velocity) || velocity < 1 || velocity > 127))
    return "'midi on' takes a velocity from 1 to 127";
  c.number = note;
  c.velocity = on ? velocity : 0;
  return {};
}

std::string CheckScreenshot(Command& c) { return c.args.size() != 1 ? "'screenshot' takes a file name" : ""; }

std::string CheckNoArguments(Command& c) { return !c.args.empty() ? "'" + c.verb + "' takes no arguments" : ""; }

// Shared by 'expect' and 'await'. Problem indexes args[1] and args[2] without testing the count,
// so it depends on the shapes accepted here.
std::string CheckExpect(Command& c) {
  static const char* states[] = {"active", "inactive", "exists", "missing"};
  const size_t n = c.args.size();
  bool ok = false;
  if (n == 2)
    for (const char* s : states) ok = ok || c.args[1] == s;
  if (n == 3) ok = c.args[1] == "text" || c.args[1] == "sprite";
  if (!ok) return "'expect' takes PATH active|inactive|exists|missing, or PATH text|sprite VALUE";
  return {};
}

}  // namespace

// The table is static, so the span and the pointers FindVerb returns stay valid for the whole run.
// Verbs that share a handler, such as press, release and click, are told apart there by c.verb, so
// a new name for a shared handler needs a case in it as well.
std::span<const ScriptRunner::Verb> ScriptRunner::Verbs() {
  static const Verb kVerbs[] = {
      {"wait", "wait SECONDS", "run frames until that much real time has passed", CheckWait, &ScriptRunner::Wait},
      {"frames", "frames N", "run N frames", CheckFrames, &ScriptRunner::Frames},
      {"load", "load SCENE", "load a scene asynchronously and wait until it is open", CheckLoad,
       &ScriptRunner::LoadScene},
      {"press", "press PATH", "a finger goes down on the object at PATH (names from the scene root joined by \"/\")",
       CheckObjectPath, &ScriptRunner::PressReleaseOrClick},
      {"release", "release PATH", "the finger on the object at PATH goes up", CheckObjectPath,
       &ScriptRunner::PressReleaseOrClick},
      {"click", "click PATH", "a finger clicks the object at PATH (down and up)", CheckObjectPath,
       &ScriptRunner::PressReleaseOrClick},
      {"tap", "tap X Y", "finger 0 goes down at canvas pixel X Y, and up on the next frame", CheckTap,
       &ScriptRunner::Tap},
      {"touch", "touch down|move|up|cancel X Y [FINGER]", "one step of a finger (0 unless given) at canvas pixel X Y",
       CheckTouch, &ScriptRunner::Touch},
      {"key", "key NAME...", "the keys go down together, and up on the next frame", CheckKey, &ScriptRunner::Key},
      {"keydown", "keydown NAME...", "the keys go down", CheckKey, &ScriptRunner::Key},
      {"keyup", "keyup NAME...", "the keys go up", CheckKey, &ScriptRunner::Key},
      {"type", "type TEXT", "the text arrives as typed (UTF-8, \"quoted\" for spaces); takes a frame", CheckType,
       &ScriptRunner::Type},
      {"clock", "clock +SECONDS|-SECONDS", "moves the device's local clock (engine/platform/date_time.h)", CheckClock,
       &ScriptRunner::Clock},
      {"midi", "midi on NOTE VELOCITY | midi off NOTE",
       "a MIDI note-on (NOTE 0..127, VELOCITY 1..127) or note-off arrives, as from a controller on channel 1; "
       "several in a row arrive in one frame",
       CheckMidi, &ScriptRunner::Midi},
      {"screenshot", "screenshot FILE", "a PNG of the frame as it stands", CheckScreenshot,
       &ScriptRunner::TakeScreenshot},
      {"dump", "dump", "every object, one line each, on standard output (engine/backend/dump.h)", CheckNoArguments,
       &ScriptRunner::PrintDump},
      {"expect", "expect PATH active|inactive|exists|missing | expect PATH text|sprite VALUE",
       "checks the object at PATH; a failed expectation fails the session softly (exit code 1)", CheckExpect,
       &ScriptRunner::Expect},
      {"await", "await PATH active|inactive|exists|missing | await PATH text|sprite VALUE",
       "runs frames until the check of `expect` holds, with a few milliseconds of real time between them, so that "
       "work beside the frames (a worker thread) can finish; after two minutes it fails as `expect` does",
       CheckExpect, &ScriptRunner::Await},
      {"quit", "quit", "ends the session", CheckNoArguments, &ScriptRunner::Quit},
  };
  return kVerbs;
}

// A linear search with an exact, case-sensitive match; null for an unknown name.
const ScriptRunner::Verb* ScriptRunner::FindVerb(std::string_view name) {
  for (const Verb& verb : Verbs())
    if (name == verb.name) return &verb;
  return nullptr;
}

bool ScriptRunner::Load(const std::string& path) {
  // A folder opens like a file and reads as empty: it would pass for a script with nothing to do;
  // a named pipe would block the open until something writes into it.
  std::error_code ec;
  std::ifstream in;
  // The error_code overload reports a missing or unreachable path as false instead of throwing, so
  // such a path ends in the same error as a folder.
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    Log::Error("Script couldn't be read: '" + path + "'");
    failed_ = true;
    return false;
  }
  // Read in blocks up to the limit, so a file that grows while it is read is refused too.
  std::string source;
  char block[64 * 1024];
  // The last block is normally a partial one: read then fails but gcount is above 0, so its bytes
  // are still appended. The next read on the failed stream gets 0 bytes and ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    source.append(block, static_cast<size_t>(in.gcount()));
    // Checked after each block, so at most one block beyond the limit is ever held. A script of
    // exactly kMaxScriptBytes is accepted.
    if (source.size() > kMaxScriptBytes) {
      Log::Error("Script '" + path + "' is longer than " + std::to_string(kMaxScriptBytes) + " bytes; it is not run");
      failed_ = true;
      return false;
    }
  }
  return Parse(source);
}

// A bad line is logged and skipped and parsing goes on, so one run reports every bad line. Good
// lines are still stored when the result is false, but OnFrame runs none of them because failed_
// is set.
bool ScriptRunner::Parse(const std::string& source) {
  commands_.clear();
  pc_ = 0;
  // A byte-order mark is how some editors start a UTF-8 file; it is not part of the first line.
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::stringstream ss(source.starts_with(kBom) ? source.substr(kBom.size()) : source);
  std::string raw;
  int lineNo = 0;
  bool ok = true;
  while (std::getline(ss, raw)) {
    ++lineNo;
    // Measured on the raw line, so leading and trailing blanks count. This error is logged
    // directly, since no Command exists yet for Fail.
    if (raw.size() > kMaxLineBytes) {
      Log::Error("Script line " + std::to_string(lineNo) + ": longer than " + std::to_string(kMaxLineBytes) +
                 " characters: " + Quoted(raw));
      failed_ = true;
      ok = false;
      continue;
    }
    const std::string text = Trim(raw);
    if (text.empty() || text[0] == '#') continue;
    Command c;
    c.line = lineNo;
    c.text = text;
    std::vector<std::string> tokens;
    if (!Tokenize(text, tokens)) {
      // Fail stands first so that it is called even when ok is already false; it returns false, so
      // ok can't become true again.
      ok = Fail(c, "a quote is not closed") && ok;
      continue;
    }
    c.verb = tokens[0];
    c.args.assign(tokens.begin() + 1, tokens.end());
    const Verb* verb = FindVerb(c.verb);
    // The check both validates and fills in the command, so it must run before the command is
    // stored; handlers later read number, point, finger and velocity without parsing again.
    if (std::string why = verb ? verb->check(c) : "unknown command '" + c.verb + "'"; !why.empty()) {
      ok = Fail(c, why) && ok;
      continue;
    }
    commands_.push_back(std::move(c));
  }
  return ok;
}

// Mirrors the waits in OnFrame, so a script that ends in 'wait 2' or 'frames 10' keeps a headless
// session alive until that wait is over, and one that ends in a tap until the finger is up. A new
// kind of wait has to be added in both places.
bool ScriptRunner::Finished() const {
  if (pc_ < commands_.size() || pendingRelease_ || loading_ || awaiting_) return false;
  if (Time::FrameCount() < resumeFrame_) return false;
  return resumeAt_ < 0 || Time::RealtimeSinceStartup() + 1e-6 >= resumeAt_;
}

bool ScriptRunner::Fail(const Command& c, const std::string& why) {
  Log::Error("Script line " + std::to_string(c.line) + ": " + why + ": " + Quoted(c.text));
  failed_ = true;
  return false;
}

// The order matters: the release owed from the last frame goes first, then each wait is tested,
// and only then do commands run. A tap in frame 10 is therefore released in frame 11, and the
// command after it runs in that same frame 11.
void ScriptRunner::OnFrame(Engine& engine) {
  if (failed_) return;
  if (pendingRelease_) {
    pendingRelease_ = false;
    if (releaseIsKey_)
      for (const std::string& key : releaseKeys_) Input::FeedKey(key, false);
    else
      Input::FeedTouch(0, TouchPhase::Ended, releasePoint_);
  }
  if (Time::FrameCount() < resumeFrame_) return;
  if (resumeAt_ >= 0) {
    // The microsecond of slack lets a wait end on the frame that falls short of it only by
    // rounding; otherwise it would last one frame longer.
    if (Time::RealtimeSinceStartup() + 1e-6 < resumeAt_) return;
    resumeAt_ = -1;
  }
  if (loading_) {
    if (!loading_->IsDone()) return;
    loading_.reset();
  }
  if (Awaiting(engine)) return;
  while (pc_ < commands_.size() && !failed_) {
    // pc_ moves on before the command runs, so a command that waits isn't run again in the next
    // frame, and Quit can overwrite pc_ from inside its handler.
    const Command& c = commands_[pc_++];
    if (!Execute(engine, c)) break;
  }
}

bool ScriptRunner::Wait(Engine&, const Command& c) {
  // A wait of 0 goes straight on to the next command and leaves resumeAt_ at -1, which means no
  // wait.
  if (c.number <= 0) return true;
  resumeAt_ = Time::RealtimeSinceStartup() + c.number;
  return false;
}

bool ScriptRunner::Frames(Engine&, const Command& c) {
  // With the frame count at 100, 'frames 3' holds the script until the count reads 103; 'frames 0'
  // doesn't give up the current frame.
  resumeFrame_ = Time::FrameCount() + static_cast<int64_t>(c.number);
  return c.number == 0;
}

bool ScriptRunner::LoadScene(Engine& engine, const Command& c) {
  // Checked here because parsing has no engine to ask; an unknown scene ends the session even
  // though the line was well formed.
  if (!engine.HasScene(c.args[0])) return Fail(c, "there is no scene '" + c.args[0] + "'");
  loading_ = engine.LoadSceneAsync(c.args[0]);
  return false;
}

bool ScriptRunner::PressReleaseOrClick(Engine& engine, const Command& c) {
  // The path is looked up when the command runs, so it may name an object that earlier commands
  // brought into being.
  GameObject* o = engine.Find(c.args[0]);
  if (!o) return Fail(c, "there is no object '" + c.args[0] + "'");
  if (c.verb == "press")
    UiInput::Press(o);
  else if (c.verb == "release")
    UiInput::Release(o);
  else
    UiInput::Click(o);
  return true;
}

bool ScriptRunner::Tap(Engine&, const Command& c) {
  Input::FeedTouch(0, TouchPhase::Began, c.point);
  // There is room for only one owed release, shared by taps and keys. That is enough because both
  // handlers return false, so no other command can run before OnFrame has fed it.
  pendingRelease_ = true;
  releaseIsKey_ = false;
  releasePoint_ = c.point;
  return false;
}

bool ScriptRunner::Touch(Engine&, const Command& c) {
  const std::string& what = c.args[0];
  // The last branch can stand for 'cancel' without a test because CheckTouch lets only these four
  // words through.
  TouchPhase phase = what == "down"   ? TouchPhase::Began
                     : what == "move" ? TouchPhase::Moved
                     : what == "up"   ? TouchPhase::Ended
                                      : TouchPhase::Canceled;
  Input::FeedTouch(c.finger, phase, c.point);
  return false;
}

bool ScriptRunner::Key(Engine&, const Command& c) {
  // The list is rebuilt for each 'key', or the keys of an earlier one would be released again.
  if (c.verb == "key") releaseKeys_.clear();
  for (const std::string& arg : c.args) {
    // The lowered name is both fed and remembered, so the release in the next frame carries the
    // same spelling as the press.
    const std::string name = Lower(arg);
    Input::FeedKey(name, c.verb != "keyup");
    if (c.verb == "key") releaseKeys_.push_back(name);
  }
  if (c.verb == "key") {
    pendingRelease_ = true;
    releaseIsKey_ = true;
  }
  return false;
}

bool ScriptRunner::Type(Engine&, const Command& c) {
  Input::FeedText(c.args[0]);
  return false;
}

bool ScriptRunner::Clock(Engine&, const Command& c) {
  // Takes effect for the commands that follow in the same frame; it has no part in 'wait', which
  // is measured on Time::RealtimeSinceStartup.
  DateTime::AdvanceClock(c.number);
  return true;
}

// Returning true is what lets a chord written as several 'midi on' lines arrive within one frame.
bool ScriptRunner::Midi(Engine&, const Command& c) {
  MidiEvent e;
  e.on = c.args[0] == "on";
  e.note = static_cast<int>(c.number);
  e.velocity = c.velocity;
  e.time = Time::RealtimeSinceStartup();
  MidiInput::Feed(e);
  return true;
}

bool ScriptRunner::TakeScreenshot(Engine&, const Command& c) {
  // A missing screenshot callback counts as a failed picture, so a host must set it before the
  // first frame, as RunHost does.
  if (!screenshot || !screenshot(c.args[0])) {
    Log::Error("Script line " + std::to_string(c.line) + ": the screenshot couldn't be written: " + c.text);
    ++softFailures_;
  }
  return true;
}

bool ScriptRunner::PrintDump(Engine& engine, const Command&) {
  for (const std::string& line : DumpScene(engine)) {
    if (print)
      print(line);
    else
      std::cout << line << '\n';
  }
  // Flushed once after all lines, so the dump is out before the session goes on, even when
  // standard output is a pipe.
  if (!print) std::cout.flush();
  return true;
}

bool ScriptRunner::Quit(Engine& engine, const Command&) {
  engine.RequestQuit();
  // Skips whatever is left of the script, so nothing after 'quit' runs even if more frames follow.
  pc_ = commands_.size();
  return false;
}

bool ScriptRunner::Execute(Engine& engine, const Command& c) {
  const Verb* verb = FindVerb(c.verb);
  if (!verb) return Fail(c, "unknown command '" + c.verb + "'");
  // The handler's result passes through unchanged: false ends this frame's run of commands,
  // whether from a wait or a failure.
  return (this->*verb->run)(engine, c);
}

// Returns the reason as text so that Expect and Await can word their own errors and treat an
// absent object differently.
std::string ScriptRunner::Problem(Engine& engine, const Command& c, bool* missing) {
  GameObject* o = engine.Find(c.args[0]);
  const std::string& what = c.args[1];
  *missing = false;
  // These two come before the null test because for them an absent object is an answer; for the
  // other checks it sets *missing.
  if (what == "missing") return o ? "the object exists" : "";
  if (what == "exists") return o ? "" : "there is no such object";
  if (!o) {
    *missing = true;
    return "there is no such object";
  }
  if (what == "active") return o->ActiveInHierarchy() ? "" : "the object is inactive";
  if (what == "inactive") return o->ActiveInHierarchy() ? "the object is active" : "";
  if (what == "text") {
    auto* t = o->GetComponent<TextWidget>();
    if (!t) return "the object has no text";
    // An exact comparison, with case and spaces counting.
    return t->text != c.args[2] ? "the text is " + QuoteForDump(t->text) : "";
  }
  if (what == "sprite") {
    auto* sprite = o->GetComponent<Sprite>();
    if (!sprite) return "the object has no sprite";
    return sprite->spriteName != c.args[2] ? "the sprite is " + QuoteForDump(sprite->spriteName) : "";
  }
  return {};
}

bool ScriptRunner::Expect(Engine& engine, const Command& c) {
  bool missing = false;
  const std::string problem = Problem(engine, c, &missing);
  // An absent object ends the session with exit code 2, except under 'exists', where it is an
  // ordinary failed expectation that the script survives.
  if (missing) return Fail(c, "there is no object '" + c.args[0] + "'");
  if (!problem.empty()) {
    Log::Error("Script line " + std::to_string(c.line) + ": expectation failed (" + problem + "): " + c.text);
    ++softFailures_;
  }
  return true;
}

namespace {

// Headless frames have a fixed length whatever time they really take. At 60 fps, 7200 of them
// cover 120 s of frame time, while their 4 ms pauses add up to about 29 s, so a deadline in frame
// time would come far too early for a worker thread.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool ScriptRunner::Await(Engine& engine, const Command& c) {
  // Points into commands_, which must not change while the wait lasts; only Parse changes it.
  awaiting_ = &c;
  awaitDeadline_ = WallSeconds() + kAwaitSeconds;
  // The first check is made at once, so a condition that already holds costs no frame.
  return !Awaiting(engine);
}

bool ScriptRunner::Awaiting(Engine& engine) {
  if (!awaiting_) return false;
  bool missing = false;
  // Unlike in Expect, missing is ignored: the object may still appear, so its absence is one more
  // reason to wait.
  const std::string problem = Problem(engine, *awaiting_, &missing);
  if (problem.empty()) {
    awaiting_ = nullptr;
    return false;
  }
  // Tested after the condition, so a condition that comes true at the last moment still counts. On
  // a timeout the script goes on with its next command.
  if (WallSeconds() >= awaitDeadline_) {
    Log::Error("Script line " + std::to_string(awaiting_->line) + ": awaited in vain for " +
               std::to_string(static_cast<int>(kAwaitSeconds)) + " s (" + problem + "): " + awaiting_->text);
    ++softFailures_;
    awaiting_ = nullptr;
    return false;
  }
  // Frames would otherwise run as fast as they can and pile up sound while the work goes on.
  std::this_thread::sleep_for(std::chrono::duration<double>(kAwaitPauseSeconds));
  return true;
}

}  // namespace mt
