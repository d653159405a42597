// "My recordings": the takes the recorders saved in the music folder, newest first, a page of rows
// at a time; each row plays and stops its take, renames it and puts it in the desktop's trash
// (with a few seconds to undo). The folder is listed when the screen opens and after each change.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/recording/takes.h"
#include "app/recording/toast.h"
#include "app/scenes/key_help.h"
#include "app/scenes/key_uses.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/resources.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/date_time.h"
#include "engine/platform/device.h"
#include "engine/platform/files.h"
#include "engine/platform/translation.h"
#include "engine/platform/trash.h"

namespace musictoy {

namespace {

using mt::Color;

// Row centres run from y 546 down to 226 in steps of 64, which leaves 6 pixels between rows of
// height 58. The last row's lower edge is at 197 and the undo strip's top at 164 (136 + 28), so a
// seventh row, at 162, would lie under the strip.
constexpr int kRows = 6;
constexpr float kFirstRowY = 546, kRowStep = 64;
constexpr int kRowWidth = 1180, kRowHeight = 58;
constexpr int kDepth = layers::kContent;
constexpr float kUndoSeconds = 6;
// Takes up to this long decode in the press's frame (about 8 ms a second of sound), so they start
// on the frame's output; longer ones decode on a worker.
constexpr double kInlineSeconds = 5;
constexpr Color kRowColor{0.12f, 0.12f, 0.20f, 0.85f};
constexpr Color kPlayingColor{0.20f, 0.24f, 0.42f, 0.95f};
constexpr Color kDeleteRed{0.80f, 0.25f, 0.30f, 1};
constexpr Color kFieldColor{0.05f, 0.05f, 0.09f, 1};
constexpr Color kSelectedColor{0.16f, 0.30f, 0.55f, 1};  // the whole name is selected

// The columns of a row, as centres and widths from the row's middle.
struct Column {
  float x;
  int w;
};
// Each column covers x - w/2 to x + w/2 within a row that spans -590 to 590: the name takes -516
// to -116 and the screen -106 to 44. From the name on, columns stand 10 pixels apart, so widening
// one means moving its neighbours.
constexpr Column kPlayColumn{-556, 52}, kNameColumn{-316, 400}, kScreenColumn{-31, 150}, kLengthColumn{89, 70},
    kDateColumn{214, 160}, kRenameColumn{389, 170}, kDeleteColumn{535, 102};
// Letters of a name a row shows whole; W, the widest, still draws at a readable size.
constexpr size_t kNameLetters = 27;
constexpr int kBarWidth = 300;

// At most `letters` letters of `text`, the cut marked with an ellipsis at the start or at the end,
// so a long name keeps a readable size in its box.
std::string Shortened(const std::string& text, size_t letters, bool keepEnd) {
  // Counts UTF-8 code points: a byte of the form 10xxxxxx continues a letter and starts none, so a
  // cut at one of these offsets never splits a character.
  std::vector<size_t> starts;  // where each letter begins
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] & 0xC0) != 0x80) starts.push_back(i);
  // The ellipsis counts as one of the letters. With 3 letters, "Piano" becomes "Pi…", or "…no"
  // with keepEnd. The indexing needs `letters` to be at least 1, and at least 2 with keepEnd; the
  // callers pass 27 and 44.
  if (starts.size() <= letters) return text;
  if (keepEnd) return "\u2026" + text.substr(starts[starts.size() - letters + 1]);
  return text.substr(0, starts[letters - 1]) + "\u2026";
}

// Handles to the parts of one row, made once by AddRow. Paging and new listings refill the same
// six rows instead of building others.
struct RowView {
  mt::Ref<mt::GameObject> row;
  mt::Ref<mt::Sprite> back;
  mt::Ref<mt::GameObject> play, stop, progress;
  mt::Ref<mt::Sprite> fill;
  mt::Ref<mt::Label> name, screen, length, date, time;
};

// Refresh lists the folder into takes_, and Show writes the current page into the fixed rows. Row
// buttons pass a row number, which TakeOf turns into a take at the moment of the press. What
// plays, opens or is being renamed is remembered by path, because Refresh replaces takes_ and an
// index or pointer would then mean another take. Update drives the rest each frame: finished
// decodes, the end of playback, page keys, the undo deadline and typing.
class RecordingsScreen : public mt::Behaviour, public DescribesKeys {
 public:
  // The keys that turn the pages, as the buttons beside "Page 1 of 2" do.
  inline static const std::vector<std::string> kPreviousPage{"left", "pageup"}, kNextPage{"right", "pagedown"};

  std::vector<RowView> rows;
  mt::Ref<mt::AudioSource> voice;
  mt::Ref<mt::Label> count, page, empty;
  mt::Ref<mt::GameObject> previous, next, header;
  mt::Ref<kit::Modal> rename;
  mt::Ref<mt::Label> field;
  mt::Ref<mt::Sprite> fieldBack;
  mt::Ref<mt::GameObject> undo;
  mt::Ref<mt::Label> undoText;

  const char* ClassName() const override { return "RecordingsScreen"; }
  void DescribeKeys(std::vector<KeyUse>& out) const override {
    // Update ignores the page keys while a modal holds the keyboard, so the key help leaves them
    // out then too.
    if (kit::Modal::HoldsKeys()) return;
    out.push_back({kPreviousPage, mt::TrMark("Show the previous page")});
    out.push_back({kNextPage, mt::TrMark("Show the next page")});
  }
  // Show indexes rows and uses the labels and page buttons without checks, so this must run after
  // BuildRecordingsScene has set them all.
  void Awake() override { Refresh(); }
  void OnDestroy() override;
  void Update() override;

  void Refresh();
  void Step(int pages) {
    // Stepping past either end stays on that end's page: with 13 takes there are 3 pages, and a
    // step forward from page_ 2 leaves it at 2.
    page_ = std::clamp(page_ + pages, 0, Pages() - 1);
    Show();
  }
  void Play(int row);
  void Stop();
  void OpenRename(int row);
  void ConfirmRename();
  void CloseRename();
  void Delete(int row);
  void Undo();
  void OpenFolder();

 private:
  std::vector<Take> takes_;
  int page_ = 0;
  // A take being decoded on a worker of its own, for play when it is done.
  struct Load {
    std::string path;
    mt::AudioClipPtr clip;
    // Hands the clip over between threads: the worker writes clip and then stores done, and the
    // main thread leaves clip alone until it has read done as true.
    std::atomic<bool> done{false};
    std::thread worker;
  };
  // Held by pointer because each worker keeps the address of its Load, which must not move when
  // the vector grows or erases.
  std::vector<std::unique_ptr<Load>> loads_;
  std::string opening_;  // the take whose load plays when it is done, by path
  std::string playing_;  // the take that plays, by path
  double playingSeconds_ = 0;
  std::string renaming_;  // the take in the rename window, by path
  std::string typed_;
  bool selected_ = false;  // the name as it was, which the first letter typed replaces
  // One entry, so just the latest delete can be undone; another delete replaces it.
  std::optional<mt::Trash::Entry> trashed_;
  double undoUntil_ = 0;

  // Rounds up: 6 takes give 1 page, 7 give 2. An empty list still counts as 1 page, which keeps
  // the upper bound of the page_ clamps at 0 instead of -1.
  int Pages() const { return std::max(1, (static_cast<int>(takes_.size()) + kRows - 1) / kRows); }
  // Row 2 of page_ 1 is takes_[8]. Rows past the last take give null. The pointer goes into
  // takes_, so it must not be used after a Refresh.
  const Take* TakeOf(int row) const {
    const size_t i = static_cast<size_t>(page_ * kRows + row);
    return row >= 0 && i < takes_.size() ? &takes_[i] : nullptr;
  }
  void Show();
  void StartPlaying(const std::string& path, mt::AudioClipPtr clip);
  void FinishLoads();
  void ShowPlayback();
  void ShowField();
  void Say(const std::string& message);
};

void RecordingsScreen::Refresh() {
  takes_ = ListTakes(mt::Files::MusicDir());
  // The list may have shrunk: deleting the seventh of 7 takes while page_ is 1 leaves a single
  // page, and page_ falls back to 0.
  page_ = std::clamp(page_, 0, Pages() - 1);
  Show();
}

void RecordingsScreen::Show() {
  // Read once, so that all rows describe their dates against the same moment.
  const mt::DateTime now = mt::DateTime::Now();
  for (int r = 0; r < kRows; ++r) {
    const Take* take = TakeOf(r);
    RowView& v = rows[static_cast<size_t>(r)];
    v.row->SetActive(take != nullptr);
    if (!take) continue;
    v.name->SetText(Shortened(take->name, kNameLetters, false));
    v.screen->SetText(ScreenOfFolder(take->folder));
    v.length->SetText(Length(take->seconds));
    v.date->SetText(FriendlyDate(take->saved, now));
  }
  const int n = static_cast<int>(takes_.size());
  empty->GetGameObject()->SetActive(n == 0);
  header->SetActive(n > 0);
  count->SetText(n == 0 ? std::string() : mt::Tr("Recordings: {0}", {std::to_string(n)}));
  const bool paged = Pages() > 1;
  page->SetText(paged ? mt::Tr("Page {0} of {1}", {std::to_string(page_ + 1), std::to_string(Pages())}) : "");
  // With a single page both buttons are hidden; with more, they stay in place and the one that
  // leads nowhere takes no presses.
  previous->SetActive(paged);
  next->SetActive(paged);
  previous->GetComponent<mt::Button>()->reactsToInput = page_ > 0;
  next->GetComponent<mt::Button>()->reactsToInput = page_ + 1 < Pages();
  // The rows may now show other takes, so the play or stop state of each has to be worked out
  // again.
  ShowPlayback();
}

void RecordingsScreen::ShowPlayback() {
  const double at = voice && voice->IsPlaying() ? voice->GetTime() : 0.0;
  for (int r = 0; r < kRows; ++r) {
    const Take* take = TakeOf(r);
    if (!take) continue;
    RowView& v = rows[static_cast<size_t>(r)];
    const bool opening = !opening_.empty() && take->path == opening_;
    // At most one of opening_ and playing_ is set, since Play clears both through Stop and
    // FinishLoads empties opening_ before it starts the sound. Matching by path lets the highlight
    // follow its take across pages and listings.
    const bool on = opening || (!playing_.empty() && take->path == playing_);
    v.play->SetActive(!on);
    v.stop->SetActive(on);
    v.progress->SetActive(on);
    v.back->color = on ? kPlayingColor : kRowColor;
    if (!on) continue;
    // Guards the division against a clip of zero length, or no clip yet. At 3 s of a 12 s take the
    // fill is 0.25. While a take is opening, playingSeconds_ can still belong to the previous one,
    // so the fill is then set to 0.
    const double length = std::max(playingSeconds_, 0.001);
    v.fill->fillAmount = static_cast<float>(std::min(at / length, 1.0));
    const std::string text = opening ? mt::Tr("Opening\u2026") : Length(at) + " / " + Length(playingSeconds_);
    if (opening) v.fill->fillAmount = 0;
    // This runs every frame, so the label is set only when its text differs.
    if (v.time->text != text) v.time->SetText(text);
  }
}

void RecordingsScreen::Update() {
  // Runs before ShowPlayback below, so a take whose decoding has just ended changes from
  // "Opening…" to its time within this frame.
  FinishLoads();
  if (!playing_.empty() && voice && !voice->IsPlaying()) playing_.clear();  // played to its end
  if (!kit::Modal::HoldsKeys()) {
    const auto down = [](const std::vector<std::string>& keys) {
      return std::any_of(keys.begin(), keys.end(), [](const std::string& k) { return mt::Input::GetKeyDown(k); });
    };
    if (down(kPreviousPage)) Step(-1);
    if (down(kNextPage)) Step(1);
  }
  ShowPlayback();
  if (undo && undo->ActiveSelf() && mt::Time::RealtimeSinceStartup() >= undoUntil_) {
    undo->SetActive(false);
    trashed_.reset();  // it stays in the trash, where the file manager can still restore it
  }
  if (rename && rename->GetGameObject()->ActiveSelf()) {
    bool changed = false;
    if (const std::string& typed = mt::Input::InputString(); !typed.empty()) {
      // The first text typed replaces the selected name, and later text is appended. In a frame
      // that brings text, backspace is not looked at.
      typed_ = (selected_ ? std::string() : typed_) + typed;
      changed = true;
    } else if (mt::Input::GetKeyDown("backspace") && selected_) {
      typed_.clear();
      changed = true;
    } else if (mt::Input::GetKeyDown("backspace") && !typed_.empty()) {
      // Steps back over continuation bytes to the letter's first byte: for "é", stored as C3 A9,
      // cut moves from A9 to C3 and both are erased.
      size_t cut = typed_.size() - 1;
      while (cut > 0 && (typed_[cut] & 0xC0) == 0x80) --cut;  // a whole letter, not a byte of it
      typed_.erase(cut);
      changed = true;
    }
    if (changed) {
      // Any edit ends the selection, and a refusal shown for the earlier name no longer applies,
      // so its line is emptied.
      selected_ = false;
      rename->message->SetText("");
      ShowField();
    }
  }
}

void RecordingsScreen::Play(int row) {
  const Take* take = TakeOf(row);
  if (!take || !voice) return;
  // Silences the current take and abandons one still opening. `take` stays valid, because Stop
  // does not touch takes_.
  Stop();
  if (take->seconds <= kInlineSeconds) return StartPlaying(take->path, mt::Resources::LoadFile(take->path));
  // A long take decodes beside the frames (most of a second for the longest), then plays.
  auto load = std::make_unique<Load>();
  // The worker uses this address after `load` has been moved into loads_; the move changes the
  // owner and not the object, and FinishLoads erases it only after joining. The path is set before
  // the thread starts, so reading it there needs no lock.
  Load* l = load.get();
  l->path = take->path;
  l->worker = std::thread([l] {
    l->clip = mt::Resources::LoadFile(l->path);
    l->done.store(true, std::memory_order_release);
  });
  loads_.push_back(std::move(load));
  opening_ = take->path;
  ShowPlayback();
}

void RecordingsScreen::StartPlaying(const std::string& path, mt::AudioClipPtr clip) {
  // A failed decode leaves playing_ empty, as both callers have cleared it, so the row keeps its
  // play button.
  if (!clip) {
    const std::string name = std::filesystem::path(path).stem().string();
    Say(mt::Tr("{0} cannot be played: it is not readable sound", {Shortened(name, kNameLetters, false)}));
    return;
  }
  voice->clip = std::move(clip);
  voice->Play();
  playing_ = path;
  // Read through voice, because `clip` was moved from above. The decoded length is used here
  // rather than the listed one, so the bar fills up exactly at the end of the sound.
  playingSeconds_ = voice->clip->Length();
  ShowPlayback();
}

void RecordingsScreen::FinishLoads() {
  for (auto it = loads_.begin(); it != loads_.end();) {
    Load& l = **it;
    if (!l.done.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    // done is the worker's last act, so this join hardly waits. Abandoned loads pass through here
    // as well and are erased without being played.
    l.worker.join();
    // If a long take was played, stopped and played again, two loads carry the same path. The
    // first to finish starts the sound and empties opening_, so the second no longer matches and
    // is dropped.
    if (l.path == opening_) {
      // Must come before StartPlaying, whose ShowPlayback would otherwise still show the row as
      // opening.
      opening_.clear();
      StartPlaying(l.path, std::move(l.clip));
    }
    it = loads_.erase(it);
  }
}

void RecordingsScreen::OnDestroy() {
  // Destroying a thread that is still joinable ends the program, and a worker still writes into
  // its Load. Leaving the screen in the middle of a decode therefore waits for it to finish.
  for (auto& l : loads_) l->worker.join();  // what it decodes is dropped with it
}

void RecordingsScreen::Stop() {
  if (voice) voice->Stop();
  playing_.clear();
  opening_.clear();  // a take still opening is dropped when it is ready
  ShowPlayback();
}

void RecordingsScreen::ShowField() {
  // The cut is for display; typed_ keeps the full name, and that is what ConfirmRename uses.
  const std::string shown = Shortened(typed_, 44, true);  // the end, where the typing goes
  field->SetText(selected_ ? shown : shown + "|");
  fieldBack->color = selected_ ? kSelectedColor : kFieldColor;
}

void RecordingsScreen::OpenRename(int row) {
  const Take* take = TakeOf(row);
  if (!take || !rename) return;
  // The path identifies the take until the window is confirmed or closed, whatever page or listing
  // the rows show by then.
  renaming_ = take->path;
  typed_ = take->name;
  selected_ = true;
  rename->message->SetText("");
  ShowField();
  rename->GetGameObject()->SetActive(true);
}

void RecordingsScreen::CloseRename() {
  if (rename) rename->GetGameObject()->SetActive(false);
  renaming_.clear();
}

void RecordingsScreen::ConfirmRename() {
  auto it = std::find_if(takes_.begin(), takes_.end(), [&](const Take& t) { return t.path == renaming_; });
  // The take may have left the list since the window opened; there is then nothing to rename.
  if (it == takes_.end()) return CloseRename();
  // An empty answer means the name is accepted. Otherwise the window stays open with the reason
  // and the typed text, ready for correction.
  if (const std::string why = RenameRefusal(*it, typed_); !why.empty()) {
    rename->message->SetText(why);
    return;
  }
  const std::string to = (std::filesystem::path(it->path).parent_path() / RenamedFileName(typed_)).string();
  // An unchanged name counts as done, with no file move and no interruption of the sound.
  if (to == it->path) return CloseRename();
  // playing_ and opening_ hold the old path. Once the file has its new one no row would match
  // them, and the sound would go on with no stop button to end it.
  if (it->path == playing_ || it->path == opening_) Stop();
  if (!mt::Files::Move(it->path, to)) {
    rename->message->SetText(mt::Tr("It could not be renamed: {0}", {mt::Files::LastError()}));
    return;
  }
  CloseRename();
  Refresh();
}

void RecordingsScreen::Delete(int row) {
  const Take* take = TakeOf(row);
  if (!take) return;
  // The row vanishes with the delete, and its stop button with it, so the sound has to end first.
  if (take->path == playing_ || take->path == opening_) Stop();
  const std::string name = take->name;
  std::optional<mt::Trash::Entry> entry = mt::Trash::Put(take->path);
  // On failure the list and any earlier undo offer stay as they were.
  if (!entry) {
    Say(mt::Tr("{0} could not be moved to the trash: {1}",
               {Shortened(name, kNameLetters, false), mt::Files::LastError()}));
    return;
  }
  trashed_ = std::move(entry);
  undoText->SetText(mt::Tr("{0} is in the trash", {Shortened(name, kNameLetters, false)}));
  undo->SetActive(true);
  // Each delete restarts the six seconds, also when the strip is already showing for an earlier
  // take.
  undoUntil_ = mt::Time::RealtimeSinceStartup() + kUndoSeconds;
  Refresh();
}

void RecordingsScreen::Undo() {
  if (!trashed_) return;
  const bool back = mt::Trash::Restore(*trashed_);
  if (!back) Say(mt::Tr("It could not be put back: {0}", {mt::Files::LastError()}));
  // The entry is used up whether or not the restore worked, and the strip goes with it; a failure
  // is reported by the toast.
  trashed_.reset();
  undo->SetActive(false);
  Refresh();
}

void RecordingsScreen::OpenFolder() {
  const std::string dir = mt::Files::MusicDir();
  // The folder is created first, since it may not exist before a take has been saved. If that
  // fails, the right side is skipped and the message appears.
  if (!mt::Files::CreateDirectories(dir) || !mt::Device::OpenFolder(dir))
    Say(mt::Tr("The folder {0} could not be opened", {dir}));
}

void RecordingsScreen::Say(const std::string& message) {
  // Above the advert banner; three lines hold a reason with a folder's path in it.
  mt::GameObject* t = kit::Object("Toast", nullptr, {kit::kCanvasWidth / 2.0f, 150});
  kit::AddLabel(t, "", 20, mt::ThemeColors::text, layers::kToast + 1, 1100, 76)->bold = true;
  kit::AddSprite(kit::Object("Back", t), "rounded_rect", 1140, 84, Color{0.05f, 0.05f, 0.08f, 0.92f}, layers::kToast);
  auto* toast = t->AddComponent<Toast>();
  toast->fadeTime = 4;
  toast->SetText(kit::WrapText(message, 90));
}

mt::Label* AddColumnLabel(mt::GameObject* parent, const std::string& name, Column c, float y, int size, Color color,
                          int h = 30) {
  // Serves the rows and the titles above them. The parents of both are centred at x 640, so one
  // Column lines them up: the name's centre is at 640 - 316 = 324 in each.
  return kit::AddLabel(kit::Object(name, parent, {c.x, y}), "", size, color, kDepth + 2, c.w, h);
}

// One row: play / stop, the name (its position bar and time under it while it plays), the screen,
// the length, the date, rename and delete.
RowView AddRow(mt::GameObject* list, RecordingsScreen* screen, int r) {
  RowView v;
  mt::GameObject* row = kit::Object("Row" + std::to_string(r + 1), list, {0, kFirstRowY - r * kRowStep});
  v.row = row;
  v.back = kit::AddSprite(row, "rounded_rect", kRowWidth, kRowHeight, kRowColor, kDepth);
  // The buttons capture the screen as a checked reference and the row by number, not by take, so
  // turning the page needs no new click handlers.
  mt::Ref<RecordingsScreen> s(screen);
  v.play = kit::MakeIconButton("Play", row, {kPlayColumn.x, 0}, kPlayColumn.w, "icon_play", mt::ThemeColors::accent,
                               kDepth + 1, [s, r] {
                                 if (s) s->Play(r);
                               });
  // Occupies the same spot as play; ShowPlayback shows one of the two.
  v.stop = kit::MakeIconButton("Stop", row, {kPlayColumn.x, 0}, kPlayColumn.w, "icon_stop", mt::ThemeColors::accent,
                               kDepth + 1, [s] {
                                 if (s) s->Stop();
                               });
  v.name = AddColumnLabel(row, "Name", kNameColumn, 12, 22, mt::ThemeColors::text);
  v.name->alignment = mt::TextAlignment::Left;
  // Its origin is the left edge of the name column, -316 - 200 = -516, so positions inside it
  // count from where the name starts.
  mt::GameObject* progress = kit::Object("Progress", row, {kNameColumn.x - kNameColumn.w / 2.0f, -14});
  v.progress = progress;
  const float barX = kBarWidth / 2.0f;
  kit::AddSprite(kit::Object("Bar", progress, {barX, 0}), "white", kBarWidth, 8, Color{1, 1, 1, 0.15f}, kDepth + 1);
  v.fill = kit::AddSprite(kit::Object("Fill", progress, {barX, 0}), "white", kBarWidth, 8, mt::ThemeColors::accent2,
                          kDepth + 2);
  v.fill->fillAmount = 0;
  // Centred at 300 + 8 + 55 with a width of 110, so the time's box begins 8 pixels after the bar's
  // end.
  v.time = kit::AddLabel(kit::Object("Time", progress, {kBarWidth + 8 + 55.0f, 0}), "", 16, mt::ThemeColors::text,
                         kDepth + 2, 110, 22);
  v.screen = AddColumnLabel(row, "Screen", kScreenColumn, 0, 20, mt::ThemeColors::muted);
  v.length = AddColumnLabel(row, "Length", kLengthColumn, 0, 20, mt::ThemeColors::text);
  v.date = AddColumnLabel(row, "Date", kDateColumn, 0, 18, mt::ThemeColors::muted);
  mt::GameObject* ren = kit::MakeButton("Rename", row, {kRenameColumn.x, 0}, kRenameColumn.w, 44, mt::Tr("Rename"),
                                        mt::ThemeColors::panel, kDepth + 1, [s, r] {
                                          if (s) s->OpenRename(r);
                                        });
  ren->Find("Text")->GetComponent<mt::Label>()->fontSize = 18;
  mt::GameObject* del = kit::MakeButton("Delete", row, {kDeleteColumn.x, 0}, kDeleteColumn.w, 44, mt::Tr("Delete"),
                                        kDeleteRed, kDepth + 1, [s, r] {
                                          if (s) s->Delete(r);
                                        });
  del->Find("Text")->GetComponent<mt::Label>()->fontSize = 18;
  return v;
}

// Above the rows: how many there are, the pages, and "Open folder"; then the columns' titles.
void AddHeader(mt::GameObject* root, RecordingsScreen* screen) {
  mt::Ref<RecordingsScreen> s(screen);
  screen->count = kit::AddLabel(kit::Object("Count", root, {160, 618}), "", 22, mt::ThemeColors::text, kDepth, 280, 36);
  screen->previous =
      kit::MakeIconButton("Previous", root, {470, 618}, 44, "icon_arrow_left", mt::ThemeColors::panel, kDepth, [s] {
        if (s) s->Step(-1);
      });
  screen->page = kit::AddLabel(kit::Object("Page", root, {640, 618}), "", 20, mt::ThemeColors::text, kDepth, 260, 36);
  screen->next =
      kit::MakeIconButton("Next", root, {810, 618}, 44, "icon_arrow_right", mt::ThemeColors::panel, kDepth, [s] {
        if (s) s->Step(1);
      });
  kit::MakeButton("OpenFolder", root, {1130, 618}, 280, 44, mt::Tr("Open folder"), mt::ThemeColors::accent2, kDepth,
                  [s] {
                    if (s) s->OpenFolder();
                  })
      ->Find("Text")
      ->GetComponent<mt::Label>()
      ->fontSize = 20;
  mt::GameObject* header = kit::Object("Columns", root, {640, 0});
  screen->header = header;
  const auto title = [&](const char* name, Column c, const std::string& text) {
    AddColumnLabel(header, name, c, 588, 16, mt::ThemeColors::muted, 22)->SetText(text);
  };
  title("Name", kNameColumn, mt::Tr("Name"));
  title("Screen", kScreenColumn, mt::Tr("Screen"));
  title("Length", kLengthColumn, mt::Tr("Length"));
  title("Date", kDateColumn, mt::Tr("Saved"));
  // The names in the rows are aligned left, so their title must be too, or it would stand in the
  // middle of a 400 pixel column.
  header->Find("Name")->GetComponent<mt::Label>()->alignment = mt::TextAlignment::Left;
}

// The window for a new name: the field, what stays of the name, the refusal line, the buttons.
void AddRenameWindow(mt::GameObject* root, RecordingsScreen* screen) {
  mt::Ref<RecordingsScreen> s(screen);
  // The modal's own close action goes through CloseRename, as Cancel does, so renaming_ is emptied
  // along with hiding the window.
  kit::Modal* modal =
      kit::MakeModal(root, "RenameWindow", mt::Tr("Rename the recording"), 760, 360, layers::kModal, [s] {
        if (s) s->CloseRename();
      });
  screen->rename = modal;
  const int d = modal->ContentDepth();
  mt::GameObject* box = kit::Object("Field", modal->panel.Get(), {0, 40});
  screen->fieldBack = kit::AddSprite(box, "rounded_rect", 640, 56, kFieldColor, d);
  screen->field = kit::AddLabel(kit::Object("Text", box), "", 24, mt::ThemeColors::text, d + 1, 600, 50);
  kit::AddLabel(kit::Object("Hint", modal->panel.Get(), {0, -6}),
                mt::Tr("Type a new name (it replaces the selected one); .wav stays at its end"), 16,
                mt::ThemeColors::muted, d, 640, 24);
  kit::AddModalMessage(modal, -46, 700);
  kit::AddModalButton(modal, "Cancel", {-150, -120}, 220, 60, mt::Tr("Cancel"), mt::ThemeColors::background, [s] {
    if (s) s->CloseRename();
  });
  kit::AddModalButton(
      modal, "Confirm", {150, -120}, 220, 60, mt::Tr("Rename"), mt::ThemeColors::accent,
      [s] {
        if (s) s->ConfirmRename();
      },
      true);
}

// The strip that says a take went to the trash, with its "Undo" for a few seconds.
void AddUndoStrip(mt::GameObject* root, RecordingsScreen* screen) {
  mt::Ref<RecordingsScreen> s(screen);
  mt::GameObject* strip = kit::Object("UndoStrip", root, {640, 136});
  kit::AddSprite(strip, "rounded_rect", 900, 56, Color{0.05f, 0.05f, 0.08f, 0.92f}, layers::kToast);
  // The text spans -430 to 250 and the button 270 to 430, inside a strip that reaches from -450 to
  // 450.
  screen->undoText =
      kit::AddLabel(kit::Object("Text", strip, {-90, 0}), "", 20, mt::ThemeColors::text, layers::kToast + 1, 680, 44);
  kit::MakeButton("Undo", strip, {350, 0}, 160, 44, mt::Tr("Undo"), mt::ThemeColors::gold, layers::kToast + 1, [s] {
    if (s) s->Undo();
  });
  screen->undo = strip;
  // Hidden until Delete shows it; Undo or the deadline in Update hides it again.
  strip->SetActive(false);
}

}  // namespace

void BuildRecordingsScene() {
  // Comes before anything is built, because the controls below refer to their icons by name.
  kit::RegisterAppPictures();
  mt::GameObject* root = kit::Object("Recordings", nullptr);
  kit::MakeBackground("Background", root, mt::ThemeColors::background, Color{0.14f, 0.12f, 0.30f, 1},
                      layers::kBackground);
  kit::TopBarPlan plan;
  plan.title = mt::Tr("My recordings");
  const kit::TopBar top = kit::AddInstrumentTopBar(root, plan);
  AddEscapeToBack(root, top.back);
  auto* screen = root->AddComponent<RecordingsScreen>();
  // All rows share this one source, so starting a take replaces the one before it.
  screen->voice = kit::Object("Voice", root)->AddComponent<mt::AudioSource>();
  AddHeader(root, screen);
  mt::GameObject* list = kit::Object("List", root, {640, 0});
  // Pushed in order, so rows[r] is the row whose buttons pass r. Show counts on exactly kRows of
  // them.
  for (int r = 0; r < kRows; ++r) screen->rows.push_back(AddRow(list, screen, r));
  mt::GameObject* empty = kit::Object("Empty", root, {640, 380});
  screen->empty = kit::AddLabel(
      empty,
      kit::WrapText(mt::Tr("No recordings yet: press the red button on the launchpad, drum kit or DJ console"), 44), 28,
      mt::ThemeColors::muted, kDepth, 900, 140);
  AddUndoStrip(root, screen);
  AddRenameWindow(root, screen);
  AddKeyHelp(root, mt::TrMark("Close a window, or back to the menu"));
}

}  // namespace musictoy
