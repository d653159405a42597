/*
 * Runs session scripts through ScriptRunner, first as text alone and then against a live engine.
 * The parse tests feed in good and bad sources and check the commands, the error text and the exit
 * code. The run tests use a fixture that hooks the runner into the engine's input phase, builds a
 * small menu scene and steps frames until the script finishes, fails or asks to quit. Results are
 * read from the click counter, the printed lines, the captured log and the frame numbers. Exit
 * code 2 stands for a script that can't be read or carried out, 1 for one whose expectations
 * failed, 0 for success.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/backend/dump.h"
#include "engine/backend/script.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/midi.h"
#include "engine/platform/date_time.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_input.h"

namespace mt {
namespace {

// The step Run() hands to the engine. The frame counts expected below follow from it: a wait of
// 0.25 seconds is 15 frames.
constexpr double kFrame = 1.0 / 60.0;

struct BadLine {
  const char* source;
  int line;
  const char* message;
};

// Parameterised on a whole script rather than one line, so a case can put good lines or comments
// before the bad one and check that they are counted.
class ScriptParse : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptParse, BadLinesAreRejectedWithTheirNumberAndText) {
  // The capture has to exist before Parse, as the error is logged during that call.
  LogCapture cap;
  ScriptRunner s;
  EXPECT_FALSE(s.Parse(GetParam().source));
  EXPECT_TRUE(s.Failed());
  EXPECT_EQ(s.ExitCode(), 2);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, GetParam().message)) << cap.Texts(LogLevel::Error).front();
}

// Messages are spelled out in full, with the offending line quoted at the end, so rewording an
// error in the runner means changing its case here. Limits are tried from outside: note 128 is
// past 127, and velocity 0 is below the lowest allowed for "midi on".
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptParse,
    ::testing::Values(
        BadLine{"frames 2\njump 10\n", 2, "Script line 2: unknown command 'jump': jump 10"},
        BadLine{"# comment\n\nwait\n", 3, "Script line 3: 'wait' takes a number of seconds (0 or more): wait"},
        BadLine{"wait soon", 1, "Script line 1: 'wait' takes a number of seconds (0 or more): wait soon"},
        BadLine{"wait -1", 1, "Script line 1: 'wait' takes a number of seconds (0 or more): wait -1"},
        BadLine{"frames 2.5", 1, "Script line 1: 'frames' takes a whole number of frames (0 or more): frames 2.5"},
        BadLine{"tap 10", 1, "Script line 1: 'tap' takes two numbers: X Y: tap 10"},
        BadLine{"tap 10 y", 1, "Script line 1: 'tap' takes two numbers: X Y: tap 10 y"},
        BadLine{"touch slide 1 2", 1,
                "Script line 1: 'touch' takes down, move, up or cancel, not 'slide': touch slide 1 2"},
        BadLine{"touch down 1 2 -3", 1, "Script line 1: 'touch' takes a finger number (0 or more): touch down 1 2 -3"},
        BadLine{"click", 1, "Script line 1: 'click' takes one object path: click"},
        BadLine{"click a b", 1, "Script line 1: 'click' takes one object path: click a b"},
        BadLine{"load", 1, "Script line 1: 'load' takes a scene name: load"},
        BadLine{"keydown", 1, "Script line 1: 'keydown' takes one or more key names: keydown"},
        BadLine{"dump now", 1, "Script line 1: 'dump' takes no arguments: dump now"},
        BadLine{"expect menu/x shiny", 1,
                "Script line 1: 'expect' takes PATH active|inactive|exists|missing, or PATH text|sprite VALUE: expect "
                "menu/x shiny"},
        BadLine{"midi on 36", 1, "Script line 1: 'midi' takes on NOTE VELOCITY, or off NOTE: midi on 36"},
        BadLine{"midi off 36 0", 1, "Script line 1: 'midi' takes on NOTE VELOCITY, or off NOTE: midi off 36 0"},
        BadLine{"midi hit 36", 1, "Script line 1: 'midi' takes on NOTE VELOCITY, or off NOTE: midi hit 36"},
        BadLine{"midi on 128 10", 1, "Script line 1: 'midi' takes a note number from 0 to 127: midi on 128 10"},
        BadLine{"midi off C1", 1, "Script line 1: 'midi' takes a note number from 0 to 127: midi off C1"},
        BadLine{"midi on 36 0", 1, "Script line 1: 'midi on' takes a velocity from 1 to 127: midi on 36 0"},
        BadLine{"midi on 36 200", 1, "Script line 1: 'midi on' takes a velocity from 1 to 127: midi on 36 200"},
        BadLine{"click \"menu/a b", 1, "Script line 1: a quote is not closed: click \"menu/a b"},
        BadLine{"clock 7200", 1, "Script line 1: 'clock' takes a signed number of seconds (+7200, -60): clock 7200"},
        BadLine{"clock +soon", 1,
                "Script line 1: 'clock' takes a signed number of seconds (+7200, -60): clock +soon"}));

// The verbs as README.md lists them, one line each, between its two marks.
std::string VerbList() {
  std::string out;
  // Keeps the table's own order, so moving a verb in the table also changes what README.md must
  // say.
  for (const ScriptRunner::Verb& verb : ScriptRunner::Verbs())
    out += std::string("- `") + verb.usage + "`: " + verb.help + "\n";
  return out;
}

TEST(ScriptVerbs, TheReadmeListsEveryVerbAsTheTableHasIt) {
  std::ifstream in(std::string(MT_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in.is_open());
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The newline belongs to the mark: the text compared then starts at the first list line. Both
  // marks must stand in README.md exactly as written here.
  const std::string begin =
      "<!-- script verbs: from ScriptRunner::Verbs(), checked by tests/engine/backend/script_test.cpp -->\n";
  const std::string end = "<!-- end of script verbs -->";
  const size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos) << "README.md lacks the line " << begin;
  ASSERT_NE(to, std::string::npos) << "README.md lacks the line " << end;
  // Takes just what lies between the marks and compares it byte for byte, so a stray blank line or
  // space fails too. On failure the expected list is printed, ready to be pasted in.
  EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), VerbList())
      << "README.md's list of script verbs should read:\n"
      << VerbList();
}

TEST(ScriptVerbs, EachVerbIsFoundByItsNameAndItsUsageStartsWithIt) {
  for (const ScriptRunner::Verb& verb : ScriptRunner::Verbs()) {
    // Compares addresses, not contents: FindVerb must return the entry inside the table that
    // Verbs() gives out, not a copy of it.
    EXPECT_EQ(ScriptRunner::FindVerb(verb.name), &verb);
    EXPECT_TRUE(std::string(verb.usage).starts_with(std::string(verb.name))) << verb.usage;
    EXPECT_NE(std::string(verb.help), "");
  }
  EXPECT_EQ(ScriptRunner::FindVerb("jump"), nullptr);
}

TEST(ScriptParseOk, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  ScriptRunner s;
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows: joined up, the "f" of "frames" would become part of the last escape.
  ASSERT_TRUE(
      s.Parse("\xEF\xBB\xBF"
              "frames 2\nquit\n"));
  ASSERT_EQ(s.Commands().size(), 2u);
  EXPECT_EQ(s.Commands()[0].verb, "frames");
}

TEST(ScriptLimits, AnOverlongLineIsRefusedAndQuotedShort) {
  LogCapture cap;
  // Silences the console while the huge line is handled; the capture still receives the error.
  Log::SetConsoleEnabled(false);
  ScriptRunner s;
  // 6 + 100,000 characters, far above the limit of 4096.
  const std::string line = "click " + std::string(100'000, 'x');
  EXPECT_FALSE(s.Parse("frames 1\n" + line + "\n"));
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(s.ExitCode(), 2);
  std::vector<std::string> errors = cap.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a "starts with" check. The size
  // check after it shows that the line is quoted cut short.
  EXPECT_EQ(errors[0].rfind("Script line 2: longer than 4096 characters: click xxx", 0), 0u) << errors[0];
  EXPECT_LE(errors[0].size(), 300u);
}

TEST(ScriptLimits, AScriptFileOverTheLimitOrEndlessIsRefused) {
  const std::filesystem::path big = std::filesystem::temp_directory_path() / "mt_script_big.txt";
  {
    // Binary mode keeps each line at 9 bytes on every platform, 1,800,000 in all against a limit
    // of 1,048,576. The inner block closes the stream, so the data is written out before Load
    // reads the file.
    std::ofstream out(big, std::ios::binary);
    for (int i = 0; i < 200'000; ++i) out << "frames 1\n";  // 1.8 MB of good lines
  }
  // An endless device is no regular file and is not opened at all.
  for (const auto& [path, line] :
       {std::pair{big.string(), "Script '" + big.string() + "' is longer than 1048576 bytes; it is not run"},
        std::pair{std::string("/dev/zero"), std::string("Script couldn't be read: '/dev/zero'")}}) {
    SCOPED_TRACE(path);
    LogCapture cap;
    ScriptRunner s;
    EXPECT_FALSE(s.Load(path));
    EXPECT_EQ(s.ExitCode(), 2);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, line));
  }
  std::filesystem::remove(big);
}

TEST(ScriptParseOk, CommentsBlankLinesAndQuotesAreUnderstood) {
  ScriptRunner s;
  ASSERT_TRUE(
      s.Parse("# a session\n\n  click \"menu/Play Button\"  \nexpect menu/title text \"Hi \\\"you\\\"\"\nquit\n"));
  ASSERT_EQ(s.Commands().size(), 3u);
  EXPECT_EQ(s.Commands()[0].line, 3);
  EXPECT_EQ(s.Commands()[0].args, (std::vector<std::string>{"menu/Play Button"}));
  // The arguments are the path, the word "text" and the value. The escaped quotes inside the
  // quoted value lose their backslashes and don't end it.
  EXPECT_EQ(s.Commands()[1].args[2], "Hi \"you\"");
}

// A scene with a button, a label and a hidden panel, and a counter of clicks.
class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before any hook a test adds; the MIDI test relies on its own input hook running
    // after this one.
    engine.AddFrameHook(FramePhase::Input, [this] { script.OnFrame(engine); });
    UiInput::Install(engine);
    // Sends what "dump" prints into the list instead of the runner's usual output.
    script.print = [this](const std::string& l) { printed.push_back(l); };
    engine.RegisterScene("menu", [this] { BuildMenu(); });
    engine.RegisterScene("other", [] { GameObject::Create("other"); });
    engine.LoadScene("menu");
  }
  void BuildMenu() {
    GameObject* root = GameObject::Create("menu");
    GameObject* play = GameObject::Create("Play Button", root);
    // With its size of 200 by 100 the button covers x 540 to 740 and y 310 to 410. The touch tests
    // choose their points by these bounds.
    play->transform.localPosition = {640, 360, 0};
    auto* s = play->AddComponent<Sprite>();
    s->SetDimensions(200, 100);
    s->spriteName = "button";
    s->depth = 5;
    s->acceptsEvents = true;
    auto* b = play->AddComponent<Button>();
    b->onClick += Callback::Named(this, "click", [this] { ++clicks; });
    GameObject* title = GameObject::Create("title", root);
    title->transform.localPosition = {640, 600, 0};
    auto* label = title->AddComponent<Label>();
    label->text = "Hello";
    // Bold and the half alpha are set so that the dump test has something to show for them.
    label->bold = true;
    label->alpha = 0.5f;
    // An inactive object is still found by its path, which "expect menu/panel inactive" needs.
    GameObject::Create("panel", root)->SetActive(false);
  }
  // Runs frames until the script finishes or fails, at most `limit`; returns the frames run.
  int Run(const std::string& source, int limit = 1000) {
    // Not an ASSERT, since those return without a value and this method returns an int.
    EXPECT_TRUE(script.Parse(source));
    int n = 0;
    while (n < limit && !script.Failed() && !engine.QuitRequested()) {
      engine.Step(kFrame);
      ++n;
      // Checked after the frame is counted, so the frame in which the script finishes is included
      // in the result.
      if (script.Finished()) break;
    }
    return n;
  }
  Engine engine;
  ScriptRunner script;
  std::vector<std::string> printed;
  int clicks = 0;
};

// One click in total is expected: "click" alone may account for it, and the press and release must
// not add a second.
TEST_F(ScriptRun, ClickPressAndReleaseReachTheObjectAtPath) {
  Run("click \"menu/Play Button\"\npress \"menu/Play Button\"\nrelease \"menu/Play Button\"\n");
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(script.Failed());
}

TEST_F(ScriptRun, TapGoesThroughTheRealTouchDispatch) {
  // The first tap hits the button's centre, the second falls outside its bounds and must add
  // nothing.
  Run("tap 640 360\ntap 10 10\n");
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScriptRun, TouchCommandsDriveOneFingerPerFrame) {
  // The last number is the finger. From x 640 to 700 it stays within the button, whose right edge
  // is at 740.
  Run("touch down 640 360 2\ntouch move 700 360 2\ntouch up 700 360 2\n");
  EXPECT_EQ(clicks, 1);  // released still over the button
}

// Paths are looked up when a command runs, not when it is parsed, so Parse accepts this script and
// the failure comes in a later frame.
TEST_F(ScriptRun, AnUnknownPathFailsTheSessionWithItsLine) {
  LogCapture cap;
  Run("frames 2\nclick menu/Nope\nquit\n");
  EXPECT_TRUE(script.Failed());
  EXPECT_EQ(script.ExitCode(), 2);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Script line 2: there is no object 'menu/Nope': click menu/Nope"));
  EXPECT_FALSE(engine.QuitRequested());  // nothing after the bad line ran
}

TEST_F(ScriptRun, AnUnknownSceneFailsTheSession) {
  LogCapture cap;
  // Parses without complaint as well: scene names are checked when the command runs.
  Run("load nowhere\n");
  EXPECT_EQ(script.ExitCode(), 2);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Script line 1: there is no scene 'nowhere': load nowhere"));
}

TEST_F(ScriptRun, WaitAndFramesRunThatManyFramesAfterTheCurrentOne) {
  // The frame that reads the command, then a second's worth of frames at 60 per second.
  EXPECT_EQ(Run("wait 1\n"), 61);
  // The same runner is used again, so Parse must drop the finished script and start afresh.
  EXPECT_EQ(Run("frames 5\n"), 6);
  // Frame 1 reads the wait and 15 more pass. The next command is read in the frame where the wait
  // ends, so only its own 2 frames are added: 18 in all.
  EXPECT_EQ(Run("wait 0.25\nframes 2\n"), 1 + 15 + 2);
}

TEST_F(ScriptRun, LoadWaitsUntilTheSceneIsOpen) {
  // No "frames" is needed after "load": the runner holds back the next command until the new scene
  // has replaced the old one.
  Run("load other\nexpect other exists\nexpect menu missing\n");
  EXPECT_EQ(script.ExitCode(), 0);
  EXPECT_EQ(engine.ActiveSceneName(), "other");
}

TEST_F(ScriptRun, KeyGoesDownThenUpOnTheNextFrame) {
  std::vector<std::string> seen;
  // Looks in LateUpdate, after the input phase in which the script presses the key, so a press is
  // seen in its own frame.
  engine.AddFrameHook(FramePhase::LateUpdate, [&] {
    if (Input::GetKeyDown("escape")) seen.push_back("down@" + std::to_string(Time::FrameCount()));
    if (Input::GetKeyUp("escape")) seen.push_back("up@" + std::to_string(Time::FrameCount()));
  });
  // The script writes "Escape" and the hook asks for "escape": key names match whatever their
  // case.
  Run("key Escape\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"down@1", "up@2"}));
}

TEST_F(ScriptRun, KeysNamedTogetherGoDownInOneFrameAndUpInTheNext) {
  std::vector<std::string> seen;
  engine.AddFrameHook(FramePhase::LateUpdate, [&] {
    for (const char* k : {"a", "s", "escape"}) {
      if (Input::GetKeyDown(k)) seen.push_back(std::string(k) + " down@" + std::to_string(Time::FrameCount()));
      if (Input::GetKeyUp(k)) seen.push_back(std::string(k) + " up@" + std::to_string(Time::FrameCount()));
    }
  });
  // "frames 1" is read in frame 1, so A and S go down in frame 2. In frame 3 they come up and the
  // next command already runs, putting escape down in that same frame.
  Run("frames 1\nkey A s\nkeydown escape\nkeyup escape\n");  // a key command takes its frame
  EXPECT_EQ(seen,
            (std::vector<std::string>{"a down@2", "s down@2", "a up@3", "s up@3", "escape down@3", "escape up@4"}));
}

TEST_F(ScriptRun, MidiNotesArriveInTheirFrameTogetherWithTheirVelocity) {
  // MidiInput's state is static and outlives a single test, so it is cleared first.
  MidiInput::Reset();
  engine.AddFrameHook(FramePhase::Input, [] { MidiInput::NewFrame(); });  // after the script, as the host has it
  std::vector<std::string> seen;
  const int id = MidiInput::AddListener([&](const MidiEvent& e) {
    seen.push_back((e.on ? "on " : "off ") + std::to_string(e.note) + " v" + std::to_string(e.velocity) + " @" +
                   std::to_string(Time::FrameCount()) + " p" +
                   std::to_string(Input::CurrentPressVelocity()).substr(0, 4));
  });
  // The wait read in frame 1 ends in frame 3, and both notes go out there because a midi command
  // takes no frame of its own. Press velocity is the note's velocity over 127: 64 gives 0.5039,
  // cut to "0.50". For the note off it reads 1.00.
  Run("frames 2\nmidi on 36 127\nmidi on 38 64\nframes 1\nmidi off 36\n");
  // The listener holds a reference to the local list, so it must be gone before the test returns.
  MidiInput::RemoveListener(id);
  EXPECT_EQ(seen, (std::vector<std::string>{"on 36 v127 @3 p1.00", "on 38 v64 @3 p0.50", "off 36 v0 @4 p1.00"}));
  EXPECT_EQ(script.ExitCode(), 0);
}

TEST_F(ScriptRun, ExpectationsCheckStateAndFailSoftly) {
  LogCapture cap;
  Run("expect menu/panel inactive\nexpect \"menu/Play Button\" active\nexpect menu/title text Hello\n"
      "expect \"menu/Play Button\" sprite button\nexpect menu/panel active\nexpect menu/title text Bye\n"
      "quit\n");
  EXPECT_TRUE(engine.QuitRequested());  // the session went on after the failures
  EXPECT_EQ(script.ExitCode(), 1);
  // The whole list is compared, which also shows that the four expectations that hold log no
  // error.
  EXPECT_EQ(cap.Texts(LogLevel::Error),
            (std::vector<std::string>{
                "Script line 5: expectation failed (the object is inactive): expect menu/panel active",
                "Script line 6: expectation failed (the text is \"Hello\"): expect menu/title text Bye"}));
}

// A missing object is an ordinary failed expectation here, with exit code 1 and the session going
// on, whereas "click" on a missing path ends the session with 2.
TEST_F(ScriptRun, AnObjectExpectedToExistThatIsMissingFailsSoftly) {
  LogCapture cap;
  Run("expect menu/gone exists\nquit\n");
  EXPECT_TRUE(engine.QuitRequested());
  EXPECT_EQ(script.ExitCode(), 1);
  EXPECT_TRUE(cap.Contains(LogLevel::Error,
                           "Script line 1: expectation failed (there is no such object): expect menu/gone exists"));
}

TEST_F(ScriptRun, DumpPrintsEveryObjectOnOneLine) {
  Run("dump\n");
  // Four objects, each parent before its children and children in the order they were created, the
  // inactive panel included.
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[0], "menu active []");
  EXPECT_EQ(printed[1],
            "menu/Play Button active [Sprite Button] sprite=\"button\" fill=1.00 rect=540,310,200,100 depth=5 "
            "alpha=1.00 events");
  // The rectangle is given as lowest x, lowest y, width, height: 640 - 150 = 490 and 600 - 30 =
  // 570. The size and font size are the label's defaults, as the scene sets neither.
  EXPECT_EQ(printed[2], "menu/title active [Label] text=\"Hello\" rect=490,570,300,60 depth=0 alpha=0.50 font=32 bold");
  EXPECT_EQ(printed[3], "menu/panel inactive []");
}

TEST_F(ScriptRun, ClockMovesTheDeviceClockForwardAndBack) {
  // The time source stands still at 0, so only the script's "clock" commands can move the time.
  DateTime::StartClock(DateTime(2026, 1, 2, 10, 0, 0), [] { return 0.0; });
  Run("clock +7200\nframes 1\n");
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 1, 2, 12, 0, 0));
  // Shifts add up across scripts: 10:00 plus 7200 seconds is 12:00, and 60 seconds back from there
  // is 11:59.
  Run("clock -60\n");
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 1, 2, 11, 59, 0));
}

TEST_F(ScriptRun, QuitStopsTheSession) {
  // The click names an object that doesn't exist and would fail the session if it ran, so a clean
  // result shows that nothing after "quit" is carried out.
  Run("quit\nclick menu/Nope\n");
  EXPECT_TRUE(engine.QuitRequested());
  EXPECT_FALSE(script.Failed());
}

}  // namespace
}  // namespace mt
