// The card of keys on every screen, opened the way a user does ("?" is shift and the slash key, or
// F1): it lists exactly the keys the screen's handlers act on as it stands, row by row, and closes
// with Escape or the same key, leaving the screen as it was.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;
using Rows = std::vector<std::vector<std::string>>;

// The keycaps of each row of the open card in a dump, in order.
Rows CardRows(const std::string& dump) {
  static const std::regex cap(R"re(^\S+/KeyHelp/Card/Panel/Rows/Row(\d+)/Keys/Key(\d+) active .* text="([^"]*)")re");
  std::map<int, std::map<int, std::string>> found;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);)
    if (std::smatch m; std::regex_search(l, m, cap)) found[std::stoi(m[1])][std::stoi(m[2])] = m[3];
  Rows rows;
  for (auto& [row, keys] : found) {
    rows.emplace_back();
    for (auto& [k, text] : keys) rows.back().push_back(text);
  }
  return rows;
}

const std::vector<std::string> kPadKeys = {"1", "2", "3", "4", "Q", "W", "E", "R",
                                           "A", "S", "D", "F", "Z", "X", "C", "V"};
const std::vector<std::string> kEscape = {"Esc"};
const std::vector<std::string> kCardKeys = {"Shift + /", "F1"};

struct Case {
  const char* name;
  const char* args;
  std::string steps;  // to the state the card is opened in
  const char* open;   // the key line that opens it
  Rows rows;
  const char* shownPath;  // still shown once the card has closed
};

const Case kCases[] = {
    {"menu", "", "wait 2\n", "key \"left shift\" /", {{"←"}, {"→"}, {"Enter"}, kEscape, kCardKeys}, "Menu"},
    {"launchpad", "--scene launchpad", "wait 2\n", "key f1", {kPadKeys, kEscape, kCardKeys}, "Launchpad/GameWindow"},
    // The help window covers the pads: their keys reach nothing, so they are not listed.
    {"launchpad help",
     "--scene launchpad",
     "wait 2\nclick Launchpad/GameWindow/TopBar/Help\nframes 2\n",
     "key f1",
     {kEscape, kCardKeys},
     "Launchpad/HelpWindow"},
    // The tempo's keys come from TempoControl's tables, as its handling reads them.
    {"drumkit",
     "--scene drumkit",
     "wait 2\n",
     "key \"right shift\" /",
     {kPadKeys, {"-", "Num -"}, {"=", "Num +"}, kEscape, kCardKeys},
     "DrumKit/Kit"},
    {"dj",
     "--scene dj",
     "wait 2\n",
     "key f1",
     {{"1", "2", "3", "4", "5", "6", "7", "8"}, {"Q", "W", "E", "R"}, {"V"}, kEscape, kCardKeys},
     "DJ/Console"},
    {"rhythm game",
     "--scene rhythm",
     "frames 30\n",
     "key f1",
     {{"A", "S", "D", "F", "G"}, kEscape, kCardKeys},
     "Rhythm/PauseWindow"},  // the card paused the game, so no note passed while it was read
    // Paused: the lanes are behind the pause window, whose default button Enter presses.
    {"rhythm paused",
     "--scene rhythm",
     "frames 30\nkey escape\nframes 2\n",
     "key f1",
     {{"Enter"}, kEscape, kCardKeys},
     "Rhythm/PauseWindow"},
    {"rhythm select",
     "--scene rhythm",
     "frames 600\nclick Rhythm/End/Panel/Sets\nframes 2\n",
     "key \"left shift\" /",
     {kEscape, kCardKeys},
     "Rhythm/Select"},
    {"rhythm tap-along",
     "--scene rhythm",
     "frames 600\nclick Rhythm/End/Panel/Sets\nclick Rhythm/Select/Offset/Calibrate\nframes 2\n",
     "key f1",
     {{"Space"}, kEscape, kCardKeys},
     "Rhythm/CalibratePanel"},
    {"rhythm free play",
     "--scene rhythm",
     "frames 600\nclick Rhythm/End/Panel/Sets\nclick Rhythm/Select/Container0/Next\n"
     "click Rhythm/Select/Container1/Press\nframes 2\n",
     "key f1",
     {{"A", "S", "D", "F", "G", "H", "J", "K"}, kEscape, kCardKeys},
     "Rhythm/Game/Mode2d"},
    {"recordings",
     "--scene recordings",
     "wait 2\n",
     "key f1",
     {{"←", "PgUp"}, {"→", "PgDn"}, kEscape, kCardKeys},
     "Recordings/List"},
    {"settings", "--scene settings", "wait 2\n", "key f1", {kEscape, kCardKeys}, "Settings/ResetProgress"},
};

class KeyHelpSession : public Session {};

TEST_F(KeyHelpSession, TheCardListsExactlyTheKeysTheScreenActsOnAndClosesAsItOpened) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Opened, dumped, closed by Escape; opened again and closed by its own key.
    const std::string path = c.shownPath, card = path.substr(0, path.find('/')) + "/KeyHelp/Card";
    Outcome r =
        Play(c.steps + c.open + "\nframes 2\nexpect " + card + " active\ndump\nkey escape\nframes 2\nexpect " + card +
                 " inactive\nexpect " + path + " active\n" + c.open + "\nframes 2\nexpect " + card + " active\n" +
                 c.open + "\nframes 2\nexpect " + card + " inactive\nexpect " + path + " active\nquit\n",
             c.args);
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    EXPECT_EQ(CardRows(r.out), c.rows);
    EXPECT_EQ(r.out.find("/KeyHelp/Card active"), r.out.rfind("/KeyHelp/Card active"));  // one dump shows it
  }
}

// What each row says is shown beside its keys, in the screen's language.
TEST_F(KeyHelpSession, EachRowSaysWhatItsKeysDoInTheChosenLanguage) {
  Outcome en = Play(
      "wait 2\nkey f1\nframes 2\n"
      "expect DJ/KeyHelp/Card/Panel/Rows/Row2/What text \"Vinyl on or off\"\n"
      "expect DJ/KeyHelp/Card/Panel/Rows/Row3/What text \"Close a window, or back to the menu\"\n"
      "quit\n",
      "--scene dj");
  EXPECT_EQ(en.exitCode, 0) << Stderr();
  Outcome ru = Play(
      "frames 30\nkey f1\nframes 2\n"
      "expect Rhythm/KeyHelp/Card/Panel/Title text \"Клавиши\"\n"
      "expect Rhythm/KeyHelp/Card/Panel/Rows/Row1/What text \"Поставить игру на паузу\"\n"
      "quit\n",
      "--scene rhythm --lang ru");
  EXPECT_EQ(ru.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
