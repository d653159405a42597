// Input that arrives as a screen opens, before its behaviours have seen a frame: every key a screen
// uses and every control in its dump, in its first frames, must leave the app running.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

// The keys of every screen: the pad blocks, the DJ console's rows, the rhythm lanes, the tap-along,
// the menu's carousel and the back key.
const char* const kKeys[] = {"1", "2", "3", "4", "5",     "6",      "7",    "8",     "q",     "w",
                             "e", "r", "a", "s", "d",     "f",      "g",    "h",     "j",     "k",
                             "z", "x", "c", "v", "space", "escape", "left", "right", "return"};

// The paths of the objects in a dump that take presses: buttons, sliders and pads.
std::vector<std::string> Controls(const std::string& dump) {
  static const std::regex line(R"(^(\S+) (?:active|inactive) \[([^\]]*)\])");
  static const std::regex control(R"((^| )(\w*Button|Slider)( |$))");
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::istringstream in(dump);
  std::string l;
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_search(l, m, line) && std::regex_search(m[2].str(), control) && seen.insert(m[1]).second)
      out.push_back(m[1]);
  return out;
}

class EarlyInput : public Session, public ::testing::WithParamInterface<const char*> {};

TEST_P(EarlyInput, KeysAndClicksInTheFirstFramesOfAScreenAreSafe) {
  const std::string scene = GetParam();
  const std::string open = "--scene " + scene;
  Outcome look = Play("dump\nquit\n", open);
  ASSERT_EQ(look.exitCode, 0) << Stderr();
  const std::vector<std::string> controls = Controls(look.out);
  ASSERT_GT(controls.size(), 3u) << look.out.substr(0, 2000);

  // Every key at once, in the first frame, and in a session of its own in the second (what the
  // first frame woke).
  std::string keys = "key";
  for (const char* k : kKeys) keys += std::string(" ") + k;
  for (const char* before : {"", "frames 1\n"}) {
    Outcome pressed = Play(before + keys + "\nframes 60\nquit\n", open);
    EXPECT_EQ(pressed.exitCode, 0) << scene << " keys after '" << before << "'\n" << Stderr();
  }

  // Every control clicked in the first frame and again in the second (what the first frame woke).
  std::string clicks;
  for (const std::string& c : controls) clicks += "click \"" + c + "\"\n";
  Outcome clicked = Play(clicks + "frames 1\n" + clicks + "frames 60\nquit\n", open);
  EXPECT_EQ(clicked.exitCode, 0) << scene << " clicks\n" << Stderr();
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, EarlyInput, ::testing::Values("menu", "launchpad", "drumkit", "dj", "rhythm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

}  // namespace musictoy
