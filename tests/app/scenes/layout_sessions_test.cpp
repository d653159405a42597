// Every screen of the app, as its dump lays it out, in both languages: no two things a user reads
// or touches lie on each other, nothing lies off the canvas, and no text is drawn too small to read.
//
// What is checked, from the dump of the objects that are shown:
// - the elements: controls (a Button, a Slider, or a widget that takes touches) and texts (a
//   label with something to say), drawn with an alpha above zero;
// - an element under a modal backdrop (a shown full-canvas widget that takes touches, at a higher
//   depth) is out of reach and out of sight, so it is left out, as is one wholly under an opaque
//   control of its own group drawn above it (a locked face over what the slot says unlocked);
// - two elements overlap when their boxes share more than a pixel each way, unless one holds the
//   other (a caption on its button, a label on its drum): whatever their depths, a text over a
//   control or a strip over a top bar is a fault;
// - an element lies inside the canvas;
// - a text is drawn at 14 canvas pixels per em or more after it has shrunk to its box.
// A text is the ink it is drawn with (measured with the app's fonts), not its box, which is
// often wider than what it says.
// The layout is in canvas pixels, which the window letterboxes whole: a session at 800x600 dumps
// what one at 1280x720 does.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/backend/ttf_text.h"
#include "tests/app/support/session.h"
#include "tests/app/support/wav_write.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

constexpr int kCanvasW = 1280, kCanvasH = 720;
constexpr int kSmallestText = 14;

struct Element {
  std::string path, text;
  int x = 0, y = 0, w = 0, h = 0, depth = 0;
  float alpha = 1;
  bool control = false, blocker = false;
  int font = 0;
  bool bold = false;
  int align = 0;  // -1 left, 0 centred, 1 right
  int px = 0;     // the size the text is drawn at
};

std::string Unquote(const std::string& q) {
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] == '\\' && i + 1 < q.size()) {
      ++i;
      out += q[i] == 'n' ? '\n' : q[i];
    } else {
      out += q[i];
    }
  }
  return out;
}

// The shown objects of a dump that have a box.
std::vector<Element> Shown(const std::string& dump) {
  static const std::regex line(
      R"(^(\S+) active \[([^\]]*)\](.*) rect=(-?\d+),(-?\d+),(\d+),(\d+) depth=(-?\d+) alpha=([\d.]+)( events)?(?: font=(\d+)( bold)?( left| right)?)?$)");
  static const std::regex text(R"( text="((?:[^"\\]|\\.)*)\")");
  std::vector<Element> out;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    Element e;
    e.path = m[1];
    const std::string classes = " " + m[2].str() + " ";
    e.x = std::stoi(m[4]);
    e.y = std::stoi(m[5]);
    e.w = std::stoi(m[6]);
    e.h = std::stoi(m[7]);
    e.depth = std::stoi(m[8]);
    e.alpha = std::stof(m[9]);
    const bool events = m[10].matched;
    e.control =
        events || classes.find(" Button ") != std::string::npos || classes.find(" Slider ") != std::string::npos;
    e.blocker = events && e.x <= 0 && e.y <= 0 && e.x + e.w >= kCanvasW && e.y + e.h >= kCanvasH;
    if (m[11].matched) {
      e.font = std::stoi(m[11]);
      e.bold = m[12].matched;
      e.align = m[13].matched ? (m[13].str() == " left" ? -1 : 1) : 0;
      const std::string info = m[3];
      if (std::smatch t; std::regex_search(info, t, text)) e.text = Unquote(t[1]);
    }
    out.push_back(e);
  }
  return out;
}

bool Holds(const Element& outer, const Element& inner) { return inner.path.rfind(outer.path + "/", 0) == 0; }

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A control drawn above `e`, opaque, whose box holds e's whole box, within e's own group (a
// locked face over what an unlocked slot says): e is put away under it, not overlapped.
bool Covered(const Element& e, const std::vector<Element>& shown) {
  for (const Element& c : shown)
    if (c.control && c.alpha > 0.9f && c.depth > e.depth && !Holds(c, e) && c.path != e.path &&
        e.path.rfind(ParentOf(c.path) + "/", 0) == 0 && c.x <= e.x && c.y <= e.y && c.x + c.w >= e.x + e.w &&
        c.y + c.h >= e.y + e.h)
      return true;
  return false;
}

// The elements a user sees or reaches: controls and texts, not faded out, not under a backdrop,
// not put away under a cover.
std::vector<Element> Visible(const std::vector<Element>& shown) {
  int topBlocker = -1 << 30;
  for (const Element& e : shown)
    if (e.blocker && e.alpha > 0.01f) topBlocker = std::max(topBlocker, e.depth);
  std::vector<Element> out;
  for (const Element& e : shown) {
    const bool isText = e.font > 0 && !e.text.empty();
    if (e.alpha <= 0.01f || !(e.control || isText) || e.blocker) continue;
    if (e.depth < topBlocker || Covered(e, shown)) continue;
    out.push_back(e);
  }
  return out;
}

std::string Describe(const Element& e) {
  return e.path + (e.text.empty() ? "" : " \"" + e.text + "\"") + " at " + std::to_string(e.x) + "," +
         std::to_string(e.y) + " " + std::to_string(e.w) + "x" + std::to_string(e.h);
}

// A text's element is the ink it is drawn with: the measured text at the size it is drawn at,
// placed in its box as the renderer places it (aligned, centred vertically).
void ToInk(Element& e, mt::TextRasterizer& fonts) {
  e.px = mt::FittedPixelSize(e.text, e.font, e.bold, static_cast<float>(e.w), 1.0f, fonts);
  int w = 0, h = 0;
  if (e.px <= 0 || !fonts.Measure(e.text, e.px, e.bold, w, h)) return;
  e.x += e.align < 0 ? 0 : e.align > 0 ? e.w - w : (e.w - w) / 2;
  e.y += (e.h - h) / 2;
  e.w = w;
  e.h = h;
}

// What is wrong with the layout of one dump, a line a fault.
std::vector<std::string> Faults(const std::string& dump, mt::TextRasterizer& fonts) {
  std::vector<Element> elements = Visible(Shown(dump));
  for (Element& e : elements)
    if (e.font > 0 && !e.text.empty()) ToInk(e, fonts);
  std::vector<std::string> faults;
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& a = elements[i];
    if (a.x < 0 || a.y < 0 || a.x + a.w > kCanvasW || a.y + a.h > kCanvasH)
      faults.push_back("off the canvas: " + Describe(a));
    if (a.font > 0 && !a.text.empty() && a.px < kSmallestText)
      faults.push_back("drawn at " + std::to_string(a.px) + " px: " + Describe(a));
    for (size_t j = i + 1; j < elements.size(); ++j) {
      const Element& b = elements[j];
      if (Holds(a, b) || Holds(b, a)) continue;
      const int ox = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
      const int oy = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
      if (ox > 1 && oy > 1) faults.push_back("overlap: " + Describe(a) + " and " + Describe(b));
    }
  }
  return faults;
}

struct Case {
  const char* name;
  const char* args;  // the first screen, and what else the run starts with
  std::string steps;
};

// From the paused game through the set chooser's free play to the blow mode.
constexpr const char* kBlowMode =
    "frames 30\nkey escape\nframes 2\nclick Rhythm/PauseWindow/Panel/Sets\nframes 30\n"
    "click Rhythm/Select/Container0/Next\nframes 30\nclick Rhythm/Select/Container1/Blow\nframes 30\n";

const Case kCases[] = {
    {"menu", "", "wait 3\n"},
    {"menu sets", "", "wait 3\nclick Menu/SelectContainer/Items/Launchpad/Play\nframes 2\n"},
    {"menu shop", "", "wait 3\nclick Menu/TopBar/ShopButton\nframes 30\n"},
    {"launchpad", "--scene launchpad", "wait 3\n"},
    {"launchpad help", "--scene launchpad", "wait 3\nclick Launchpad/GameWindow/TopBar/Help\nframes 2\n"},
    {"launchpad midi learn", "--scene launchpad", "wait 3\nclick Launchpad/GameWindow/TopBar/MidiLearn\nframes 2\n"},
    {"launchpad metronome on", "--scene launchpad",
     "wait 3\nclick Launchpad/GameWindow/Grid/Set0_Pad15\nclick Launchpad/GameWindow/LoopControls/Metronome\nframes "
     "30\n"},
    {"drumkit", "--scene drumkit", "wait 3\n"},
    {"drumkit metronome on", "--scene drumkit",
     "wait 3\nclick DrumKit/Kit/LoopGroove\nclick DrumKit/Metronome\nframes 30\n"},
    {"drumkit count-in", "--scene drumkit",
     "wait 3\nclick DrumKit/Metronome\nclick DrumKit/TopBar/RecorderBar/Source\nframes 170\nclick "
     "DrumKit/TopBar/RecorderBar/StartRecord\nframes 40\n"},  // after the source's toast is gone
    {"drumkit midi learn", "--scene drumkit", "wait 3\nclick DrumKit/TopBar/MidiLearn\nframes 2\n"},
    // The tempo row: a change being prepared ("115 BPM…"), and the top of the range reached with the
    // buttons while the loops play (its "+" dimmed). The choice is kept: these come after the
    // drum kit's other cases of each language, and the last one goes back to the pack's tempo.
    {"drumkit tempo preparing", "--scene drumkit", "wait 3\nclick DrumKit/Kit/LoopGroove\nkey -\nframes 1\n"},
    {"drumkit tempo fastest", "--scene drumkit",
     "wait 1\nclick DrumKit/Kit/LoopGroove\n" +
         [] {
           std::string s;
           for (int k = 0; k < 9; ++k) s += "click DrumKit/TempoRow/Faster\n";
           return s;
         }() +
         "frames 30\n"},
    {"drumkit tempo back", "--scene drumkit",
     "wait 1\n" +
         [] {
           std::string s;
           for (int k = 0; k < 8; ++k) s += "key \"keypad -\"\n";
           return s;
         }() +
         "frames 2\n"},
    {"dj", "--scene dj", "wait 3\n"},
    {"dj help", "--scene dj", "wait 3\nclick DJ/Console/TopBar/Help\nframes 2\n"},
    {"dj playlist", "--scene dj", "wait 3\nclick DJ/Console/Songs/MoreSongs\nframes 2\n"},
    {"dj unlock", "--scene dj",
     "wait 3\nclick DJ/Console/Songs/MoreSongs\nclick DJ/Playlist/Panel/Slots/Slot1/Locked\nframes 2\n"},
    {"drumkit unlock", "--scene drumkit", "wait 3\nclick DrumKit/Kit/RideLocked\nframes 2\n"},
    {"rhythm", "--scene rhythm", "wait 3\n"},
    // From the menu: an extra life bought in the shop is offered as the game starts.
    {"rhythm extra life", "",
     "frames 2\nclick Menu/TopBar/ShopButton\nframes 30\nclick Menu/Shop/Window/Panel/Entries/ExtraLife/Buy\n"
     "click Menu/Shop/Dialog/Panel/Yes\nframes 2\nclick Menu/Shop/Window/Panel/Close\nframes 30\n"
     "click Menu/SelectContainer/Right\nclick Menu/SelectContainer/Right\nclick Menu/SelectContainer/Right\n"
     "click Menu/SelectContainer/Items/Rhythm/Play\nframes 30\nclick AdsView/AdInterstitial/Close\nframes 2\n"
     "expect Rhythm/Game/ExtraLife active\n"},
    {"rhythm end", "--scene rhythm", "frames 600\n"},
    {"rhythm select", "--scene rhythm", "frames 600\nclick Rhythm/End/Panel/Sets\nframes 30\n"},
    // Over the takes PutTakes leaves in the music folder: a full page, one of them playing.
    {"recordings", "--scene recordings", "wait 1\nclick Recordings/List/Row1/Play\nframes 10\n"},
    {"recordings rename", "--scene recordings",
     "wait 1\nclick Recordings/List/Row2/Rename\nframes 1\ntype a/b\nkey return\nframes 2\n"},
    {"recordings undo", "--scene recordings", "wait 1\nclick Recordings/List/Row3/Delete\nframes 2\n"},
    {"settings", "--scene settings", "wait 3\n"},
    {"settings reset asked", "--scene settings", "wait 3\nclick Settings/ResetProgress\nframes 2\n"},
    {"settings reset done", "--scene settings",
     "wait 3\nclick Settings/ResetProgress\nclick Settings/ResetConfirm/Panel/Reset\nframes 2\n"},
    // The blow mode, and what it says when no microphone can be heard.
    {"rhythm blow", "--scene rhythm", kBlowMode},
    {"rhythm blow refused", "--scene rhythm --mic-refusal denied", kBlowMode},
    {"rhythm blow no microphone", "--scene rhythm --mic-refusal missing", kBlowMode},
    {"rhythm blow failed", "--scene rhythm --mic-refusal failed", kBlowMode},
    {"rhythm select hard", "--scene rhythm",
     "frames 600\nclick Rhythm/End/Panel/Sets\nclick Rhythm/Select/Container0/Level/Hard\nframes 2\n"},
    // The card of keys on each screen.
    {"menu keys", "", "wait 3\nkey f1\nframes 2\n"},
    {"launchpad keys", "--scene launchpad", "wait 3\nkey f1\nframes 2\n"},
    {"drumkit keys", "--scene drumkit", "wait 3\nkey f1\nframes 2\n"},
    {"dj keys", "--scene dj", "wait 3\nkey f1\nframes 2\n"},
    {"rhythm keys", "--scene rhythm", "frames 30\nkey f1\nframes 2\n"},
    {"rhythm paused keys", "--scene rhythm", "frames 30\nkey escape\nframes 2\nkey f1\nframes 2\n"},
    {"rhythm select keys", "--scene rhythm", "frames 600\nclick Rhythm/End/Panel/Sets\nframes 2\nkey f1\nframes 2\n"},
};

class LayoutSession : public Session {
 protected:
  mt::TtfText fonts;
  // Takes for "My recordings", more than a page, the longest names a save or the user gives.
  void PutTakes() {
    environment = "XDG_DATA_HOME=" + (dir / "share").string();
    const std::vector<std::string> names = {"Launchpad_12-31-26_11-59-59_2",
                                            "DrumKit_12-31-26_11-59-59",
                                            "A name the user typed that is far too long to fit its row at all",
                                            "Запись с очень длинным русским именем, которое не помещается",
                                            "DJ_1",
                                            "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                                            "x",
                                            "Take 8"};
    const char* folders[] = {"Launchpad", "DrumKit", "DJ"};
    for (size_t i = 0; i < names.size(); ++i) {
      const std::filesystem::path folder = dir / "music" / folders[i % 3];
      std::filesystem::create_directories(folder);
      ASSERT_TRUE(apptest::WriteWav(folder / (names[i] + ".wav"), std::vector<float>(44100 * 2, 0.2f), 44100));
    }
  }
};

TEST_F(LayoutSession, NothingOverlapsLiesOffTheCanvasOrIsTooSmallToRead) {
  PutTakes();
  for (const char* lang : {"en", "ru"})
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + lang);
      Outcome r = Play(c.steps + "dump\nquit\n", std::string("--lang ") + lang + " " + c.args);
      EXPECT_EQ(r.exitCode, 0) << Stderr();
      EXPECT_GE(Visible(Shown(r.out)).size(), 5u) << r.out;  // the dump was read, and its screen is there
      for (const std::string& fault : Faults(r.out, fonts)) ADD_FAILURE() << fault;
    }
}

// The strip that says why the app is silent (here: no sound folder) fits every screen as well.
TEST_F(LayoutSession, TheFailureNoticeCoversNothingOnAnyScreen) {
  const std::string missing = "--sounds " + (dir / "no-such-folder").string() + " ";
  for (const char* lang : {"en", "ru"})
    for (const char* scene : {"menu", "launchpad", "drumkit", "dj", "rhythm", "recordings", "settings"}) {
      SCOPED_TRACE(std::string(scene) + ", " + lang);
      Outcome r =
          Play("wait 3\nexpect FailureNotice active\ndump\nquit\n", missing + "--lang " + lang + " --scene " + scene);
      EXPECT_EQ(r.exitCode, 0) << Stderr();
      for (const std::string& fault : Faults(r.out, fonts)) ADD_FAILURE() << fault;
    }
}

// Laid out on the canvas, whatever the window: at 800x600 the dump is the one at 1280x720, and
// the picture is the canvas letterboxed (black bars above and below).
TEST_F(LayoutSession, TheLayoutIsTheSameAtEveryWindowSize) {
  PutTakes();
  for (const char* scene : {"menu", "launchpad", "drumkit", "dj", "rhythm", "recordings", "settings"}) {
    SCOPED_TRACE(scene);
    const std::string args = std::string("--scene ") + scene;
    Outcome wide = Play("wait 1\ndump\nquit\n", args + " --size 1280x720");
    Outcome small = Play("wait 1\n" + ScreenshotLine("small.png") + "dump\nquit\n", args + " --size 800x600");
    ASSERT_EQ(wide.exitCode, 0) << Stderr();
    ASSERT_EQ(small.exitCode, 0) << Stderr();
    EXPECT_EQ(wide.out, small.out);
    const mt::Image shot = Shot("small.png");
    ASSERT_EQ(shot.Width(), 800);
    ASSERT_EQ(shot.Height(), 600);
    // 1280x720 scaled by 0.625 is 800x450: bars of 75 rows above and below.
    EXPECT_GT(apptest::ShareOfColor(shot, 0, 0, 800, 74, mt::Color{0, 0, 0, 1}), 0.99f);
    EXPECT_LT(apptest::ShareOfColor(shot, 0, 80, 800, 520, mt::Color{0, 0, 0, 1}), 0.5f);
  }
}

}  // namespace

}  // namespace musictoy
