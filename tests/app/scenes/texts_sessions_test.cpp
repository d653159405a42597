// Scripted headless sessions in Russian: every label of every screen, the ones on show and the
// ones waiting in hidden windows and dialogs, and the texts that change as the user plays, is in
// Russian; Latin letters are left only where they are names (notes, keys, the app's own name, the
// system's audio outputs).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

struct LabelText {
  std::string path, text;
};

// The labels of a dump: "PATH state [... Label ...] text=\"...\" ...".
std::vector<LabelText> Labels(const std::string& dump) {
  static const std::regex line(R"(^(\S+) \S+ \[[^\]]*\bLabel\b[^\]]*\] text="((?:[^"\\]|\\.)*)\")");
  std::vector<LabelText> out;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) out.push_back({m[1], m[2]});
  }
  return out;
}

bool HasCyrillic(const std::string& s) {
  for (unsigned char c : s)
    if (c == 0xD0 || c == 0xD1) return true;  // the lead bytes of Cyrillic letters in UTF-8
  return false;
}

// The first Latin word with a small letter that is not a name the app keeps in every language
// (a note such as "Eb4", a key name, the app's name), or "" when there is none.
std::string EnglishWordIn(const std::string& text) {
  static const std::regex word("[A-Za-z]*[a-z][A-Za-z]*");
  static const std::regex note("[A-G]b");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
    const std::string w = it->str();
    if (w.size() < 2 || std::regex_match(w, note) || w == "musictoy" || w == "Escape") continue;
    return w;
  }
  return {};
}

TEST_F(Session, EveryScreenSpeaksRussianUnderTheRussianLanguage) {
  struct Case {
    const char* scene;
    std::string steps;   // before the dump: what changes the texts as the user plays
    std::string expect;  // a few labels by name, in Russian
  };
  const Case cases[] = {
      {"menu", "click Menu/TopBar/MusicSwitch\nclick Menu/TopBar/ShopButton\nframes 2\n",
       "expect Menu/TopBar/MusicSwitch/Text text \"Музыка меню: выкл.\"\n"
       "expect Menu/TopBar/FreeGift/Timer text \"БЕСПЛАТНО!\"\n"
       "expect Menu/Shop/Window/Panel/Entries/ExtraLife/Buy/Text text \"Купить\"\n"},
      {"launchpad", "click Launchpad/GameWindow/LoopControls/Latch\nframes 2\n",
       "expect Launchpad/GameWindow/LoopControls/Latch/Text text \"Фиксация: вкл.\"\n"
       "expect Launchpad/GameWindow/LoopControls/BeatLight/Position text \"Петли не играют\"\n"},
      {"drumkit", "click DrumKit/TopBar/RecorderBar/Source\nframes 2\n",
       "expect DrumKit/TopBar/SoundControls/Level text \"Громкость 100%\"\n"},
      {"dj", "click DJ/Console/Deck/Vinyl\nclick DJ/Console/Songs/MoreSongs\nframes 2\n",
       "expect DJ/Console/Deck/Vinyl/Text text \"Винил: вкл.\"\n"
       "expect DJ/Console/Songs/Song1/Caption text \"Хаус\"\n"},
      // The first game is lost by itself; then the set screen and the tap-along.
      {"rhythm", "frames 600\nclick Rhythm/End/Panel/Sets\nclick Rhythm/Select/Offset/Calibrate\nframes 2\n",
       "expect Rhythm/End/Panel/Score text \"Очки: 0\"\n"
       "expect Rhythm/Select/Offset/Value text \"Задержка звука: 0 мс\"\n"},
      // No takes yet (their names are the user's own words).
      {"recordings", "click Recordings/OpenFolder\nframes 2\n",
       "expect Recordings/OpenFolder/Text text \"Открыть папку\"\n"
       "expect Recordings/TopBar/Title text \"Мои записи\"\n"},
      {"settings", "click Settings/ResetProgress\nclick Settings/ResetConfirm/Panel/Reset\nframes 2\n",
       "expect Settings/TopBar/Title text \"Настройки\"\n"
       "expect Settings/ResetConfirm/Panel/Title text \"Сбросить прогресс?\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Outcome r = Play("frames 2\n" + c.steps + c.expect + "dump\nquit\n", std::string("--lang ru --scene ") + c.scene);
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    const std::vector<LabelText> labels = Labels(r.out);
    int russian = 0;
    for (const LabelText& l : labels) {
      russian += HasCyrillic(l.text);
      if (l.path.starts_with("Settings/Output/Device")) continue;  // the system's names of its outputs
      EXPECT_EQ(EnglishWordIn(l.text), "") << l.path << " shows \"" << l.text << "\"";
    }
    EXPECT_GE(russian, 10) << r.out;  // the dump was read, and its screen is there
  }
}

}  // namespace

}  // namespace musictoy
