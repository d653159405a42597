#pragma once
// Scripted sessions (`--script FILE`), one command a line; empty lines and lines starting with '#'
// are skipped; arguments are separated by spaces, and "double quotes" keep spaces in one argument.
// The verbs, each with its arguments' check, its handler and its line of help, are the one table
// ScriptRunner::Verbs() (script.cpp); README.md lists them, and a test holds the two together.
// Touch and key commands take a frame each (a finger cannot go down and move within one frame);
// the others run at once. Commands run in the input phase of a frame, before touches are
// dispatched. Every line is checked before the first frame; a bad line (unknown command, missing
// or garbled argument) — or, while running, an unknown PATH or scene — is logged with its line
// number and text and makes the session fail with exit code 2. A failed expectation (`exists` of
// a missing object included) or screenshot is logged and gives exit code 1 at the end.
// A script file over kMaxScriptBytes, or a line over kMaxLineBytes, is refused the same way;
// logged lines quote at most the first 200 characters. A leading UTF-8 byte-order mark is skipped.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace mt {

class ScriptRunner {
 public:
  struct Command {
    int line = 0;
    std::string text;
    std::string verb;
    std::vector<std::string> args;
    double number = 0;  // seconds, frame count
    Vec2 point;
    int finger = 0;
    int velocity = 0;  // a MIDI note-on's
  };

  // One verb of the script language.
  struct Verb {
    const char* name;
    const char* usage;  // the verb and its arguments, as the help writes them
    const char* help;   // what it does, in one line
    // The reason the command's arguments are bad, or "" when they are good (it may fill the
    // command's number, point, finger and velocity).
    std::string (*check)(Command& c);
    // Runs the command; false when the script must wait for later frames.
    bool (ScriptRunner::*run)(Engine& engine, const Command& c);
  };
  static std::span<const Verb> Verbs();
  static const Verb* FindVerb(std::string_view name);

  // Whatever the host can do for the script: write a screenshot, print a dump line.
  std::function<bool(const std::string& path)> screenshot;
  std::function<void(const std::string& line)> print;

  static constexpr size_t kMaxScriptBytes = 1 << 20;
  // `await`: the wall time it gives its condition, and the pause between the frames it runs.
  static constexpr double kAwaitSeconds = 120;
  static constexpr double kAwaitPauseSeconds = 0.004;
  static constexpr size_t kMaxLineBytes = 4096;

  // Reads and checks a whole script; false (with the error logged) if any line is bad.
  bool Load(const std::string& path);
  bool Parse(const std::string& source);

  // Runs the commands that are due; called once a frame from the input phase.
  void OnFrame(Engine& engine);

  // Every command has run and nothing is still being waited for.
  bool Finished() const;
  bool Failed() const { return failed_; }
  int ExitCode() const { return failed_ ? 2 : (softFailures_ ? 1 : 0); }
  const std::vector<Command>& Commands() const { return commands_; }

 private:
  bool Fail(const Command& c, const std::string& why);
  // Runs one command; returns false when the script must wait for later frames.
  bool Execute(Engine& engine, const Command& c);
  // The verbs' handlers; each returns as Execute does.
  bool Wait(Engine& engine, const Command& c);
  bool Frames(Engine& engine, const Command& c);
  bool LoadScene(Engine& engine, const Command& c);
  bool PressReleaseOrClick(Engine& engine, const Command& c);
  bool Tap(Engine& engine, const Command& c);
  bool Touch(Engine& engine, const Command& c);
  bool Key(Engine& engine, const Command& c);
  bool Type(Engine& engine, const Command& c);
  bool Clock(Engine& engine, const Command& c);
  bool Midi(Engine& engine, const Command& c);
  bool TakeScreenshot(Engine& engine, const Command& c);
  bool PrintDump(Engine& engine, const Command& c);
  bool Quit(Engine& engine, const Command& c);
  bool Expect(Engine& engine, const Command& c);
  bool Await(Engine& engine, const Command& c);
  // What an expectation finds wrong with the object ("" when it holds); sets *missing when the
  // object the check needs is not there.
  static std::string Problem(Engine& engine, const Command& c, bool* missing);
  // An `await` still waiting: true while the script must wait for later frames.
  bool Awaiting(Engine& engine);

  std::vector<Command> commands_;
  size_t pc_ = 0;
  bool failed_ = false;
  int softFailures_ = 0;
  // What the script waits for before its next command.
  int64_t resumeFrame_ = 0;
  double resumeAt_ = -1;
  std::shared_ptr<AsyncOperation> loading_;
  const Command* awaiting_ = nullptr;
  double awaitDeadline_ = 0;  // wall seconds (a steady clock), not the engine's clock
  // A tap's finger or a key's release, fed at the start of the next frame.
  bool pendingRelease_ = false;
  bool releaseIsKey_ = false;
  std::vector<std::string> releaseKeys_;
  Vec2 releasePoint_;
};

}  // namespace mt
