/*
 * Shows a modal card listing a screen's keys and what they do. AddKeyHelp builds the component,
 * its card and an empty list of rows, and Update then toggles the card by key. Each opening asks
 * the screen's handlers for their KeyUse entries and has Fill rebuild the rows, so the list
 * follows the state of that moment. The component is itself one of those handlers, which is how
 * Escape and the card's own keys get listed.
 */
#include "app/scenes/key_help.h"

#include <algorithm>
#include <cctype>

#include "app/scenes/layers.h"
#include "engine/input/input.h"
#include "engine/platform/translation.h"
#include "engine/ui/back_key.h"

namespace musictoy {

namespace {

constexpr int kWidth = 860;
constexpr float kKeysLeft = -400;  // the keycaps' column
// The keys' column runs from -400 to -30 and the descriptions' from -10 to 400, leaving 30 at
// either side of the 860 wide panel.
constexpr int kKeysWidth = 370;
constexpr float kWhatLeft = -10;  // the descriptions' column
constexpr int kWhatWidth = 410;
constexpr int kCapHeight = 38, kLine = 44, kGap = 6, kRowGap = 12;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "←" is three bytes but one
// letter, so its cap gets the minimum width of 40 rather than 18 + 13 * 3 = 57.
size_t Letters(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

int CapWidth(const std::string& cap) { return std::max(40, 18 + 13 * static_cast<int>(Letters(cap))); }

}  // namespace

std::string KeyCap(std::string_view key) {
  if (key.starts_with("shift+")) return mt::Tr("Shift") + " + " + KeyCap(key.substr(6));
  struct Named {
    const char* key;
    const char* cap;
  };
  static const Named kNamed[] = {{"escape", "Esc"},
                                 {"return", "Enter"},
                                 {"keypad enter", "Enter"},
                                 {"left", "←"},
                                 {"right", "→"},
                                 {"up", "↑"},
                                 {"down", "↓"},
                                 {"space", mt::TrMark("Space")},
                                 {"pageup", "PgUp"},
                                 {"pagedown", "PgDn"},
                                 {"keypad -", "Num -"},
                                 {"keypad +", "Num +"}};
  for (const Named& n : kNamed)
    if (key == n.key) return mt::Tr(n.cap);
  // The size test keeps the letter "f" out: all_of is true for an empty range, so "f" would
  // otherwise pass as a function key and miss its layout label.
  if (key.size() > 1 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit))
    return "F" + std::string(key.substr(1));
  return mt::Input::KeyLabel(key);
}

void KeyHelp::Update() {
  const bool shift = mt::Input::GetKey("left shift") || mt::Input::GetKey("right shift");
  if (!(mt::Input::GetKeyDown(kKey) && shift) && !mt::Input::GetKeyDown(kOtherKey)) return;
  IsOpen() ? Close() : Open();
}

void KeyHelp::DescribeKeys(std::vector<KeyUse>& out) const {
  if (escapeWhat)
    if (std::string what = escapeWhat(); !what.empty()) out.push_back({{mt::BackKeyTarget::kKey}, what});
  for (const mt::Input::BackendKey& k : mt::Input::BackendKeys()) out.push_back({{k.key}, k.what});
  out.push_back({{std::string("shift+") + kKey, kOtherKey}, mt::TrMark("Show or hide this list of keys")});
}

bool KeyHelp::IsOpen() const { return card && card->GetGameObject()->ActiveSelf(); }

void KeyHelp::Open() {
  if (!card || !screen) return;
  // Asked before the card opens, so each handler answers for the screen as the user left it.
  std::vector<KeyUse> uses;
  for (DescribesKeys* d : screen->GetComponentsInChildren<DescribesKeys>()) {
    // A disabled behaviour adds no rows; a handler that is no Behaviour at all is always asked.
    if (auto* b = dynamic_cast<mt::Behaviour*>(d); b && !b->IsEnabled()) continue;
    d->DescribeKeys(uses);
  }
  Fill(uses);
  if (onOpen) onOpen();
  card->GetGameObject()->SetActive(true);
}

void KeyHelp::Close() {
  if (card) card->GetGameObject()->SetActive(false);
}

// Works in two passes, because the panel's height, and with it the first row's top, depends on the
// total height of the wrapped keycaps. Every use gets a Laid entry, even one without keys, so
// laid[r] and uses[r] stay a pair.
void KeyHelp::Fill(const std::vector<KeyUse>& uses) {
  mt::GameObject* list = rows.Get();
  kit::Modal* modal = card.Get();
  if (!list || !modal) return;
  // Stepping forward by index relies on Destroy not shortening the child list at once.
  for (size_t i = 0; i < list->ChildCount(); ++i) {
    list->Child(i)->SetActive(false);
    mt::GameObject::Destroy(list->Child(i));
  }
  // Each row: its keycaps in lines of the keys' column, what they do beside them.
  struct Laid {
    std::vector<std::string> caps;
    std::vector<mt::Vec2> at;
    int height = kLine;
  };
  std::vector<Laid> laid;
  int total = 0;
  for (const KeyUse& use : uses) {
    Laid l;
    float x = 0, line = 0;
    for (const std::string& key : use.keys) {
      std::string cap = KeyCap(key);
      // Two keys with one cap (Enter and the keypad's Enter) show once.
      if (std::find(l.caps.begin(), l.caps.end(), cap) != l.caps.end()) continue;
      const int w = CapWidth(cap);
      // Eight caps of 40 with gaps of 6 end at 362 and fit; a ninth would end at 408, so it starts
      // the next line. With x > 0, a cap wider than the column stays on its line instead of
      // leaving an empty one.
      if (x > 0 && x + w > kKeysWidth) {
        x = 0;
        ++line;
      }
      l.at.push_back({x + w / 2.0f, -line * kLine});
      l.caps.push_back(std::move(cap));
      x += w + kGap;
    }
    l.height = static_cast<int>(line + 1) * kLine;
    total += l.height + (laid.empty() ? 0 : kRowGap);
    laid.push_back(std::move(l));
  }
  // Rows start 110 below the top edge, so 60 stays free under the last. Two one-line rows total 44
  // + 12 + 44 = 100 and give a height of 270.
  const int height = 130 + total + 40;
  const int depth = modal->ContentDepth();
  if (mt::GameObject* panel = modal->panel.Get()) {
    if (auto* face = panel->GetComponent<mt::Sprite>()) face->SetDimensions(kWidth, height);
    if (mt::GameObject* title = panel->Find("Title")) title->transform.localPosition.y = height / 2.0f - 50;
    if (mt::GameObject* close = panel->Find("Close"))
      close->transform.localPosition = {kWidth / 2.0f - 44, height / 2.0f - 44, 0};
  }
  float top = height / 2.0f - 110;
  for (size_t r = 0; r < laid.size(); ++r) {
    mt::GameObject* row = kit::Object("Row" + std::to_string(r), list, {0, top - kLine / 2.0f});
    mt::GameObject* keys = kit::Object("Keys", row, {kKeysLeft, 0});
    for (size_t k = 0; k < laid[r].caps.size(); ++k) {
      const std::string& cap = laid[r].caps[k];
      mt::GameObject* key = kit::Object("Key" + std::to_string(k), keys, laid[r].at[k]);
      kit::AddSprite(key, "rounded_rect", CapWidth(cap), kCapHeight, mt::Color{0.22f, 0.23f, 0.30f, 1}, depth);
      kit::AddLabel(key, cap, 20, mt::ThemeColors::gold, depth + 1, CapWidth(cap) - 8, kCapHeight)->bold = true;
    }
    // The row's origin is the centre of its first line. For two lines (height 88) the text moves
    // down 22, midway between them.
    mt::GameObject* what = kit::Object("What", row, {kWhatLeft + kWhatWidth / 2.0f, -(laid[r].height - kLine) / 2.0f});
    mt::Label* words =
        kit::AddLabel(what, mt::Tr(uses[r].what.c_str()), 22, mt::ThemeColors::text, depth, kWhatWidth, 34);
    words->alignment = mt::TextAlignment::Left;
    top -= laid[r].height + kRowGap;
  }
}

KeyHelp* AddKeyHelp(mt::GameObject* screen, std::function<std::string()> escapeWhat) {
  mt::GameObject* o = kit::Object("KeyHelp", screen);
  // The component sits on the card's parent, so hiding the card does not switch off the Update
  // that reopens it.
  auto* help = o->AddComponent<KeyHelp>();
  help->screen = screen;
  help->escapeWhat = std::move(escapeWhat);
  mt::Ref<KeyHelp> ref(help);
  // The height of 400 is provisional: Fill sets the real one at each opening.
  kit::Modal* card = kit::MakeModal(o, "Card", mt::Tr("Keys"), kWidth, 400, layers::kKeyHelp, [ref] {
    if (ref) ref->Close();
  });
  help->card = card;
  help->rows = kit::Object("Rows", card->panel.Get());
  return help;
}

}  // namespace musictoy
