#pragma once
// The card of keys: "?" (shift and the slash key) or F1 opens it over any screen, listing what
// every key handler of the screen describes (key_uses.h), with the keys in the letters of the
// user's layout. It is a shared modal window: Escape, its close button, or the key again close it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenes/key_uses.h"
#include "app/scenes/scene_kit.h"
#include "engine/core/component.h"

namespace musictoy {

// What a key's cap shows: the user's layout's letter for a character key, a short name otherwise.
std::string KeyCap(std::string_view key);

class KeyHelp : public mt::Behaviour, public DescribesKeys {
 public:
  static constexpr const char* kKey = "/";  // with shift: "?"
  static constexpr const char* kOtherKey = "f1";
  // The screen whose handlers are asked (the card's own object sits under it).
  mt::Ref<mt::GameObject> screen;
  mt::Ref<kit::Modal> card;
  mt::Ref<mt::GameObject> rows;
  // What Escape does on the screen as it stands now (untranslated).
  std::function<std::string()> escapeWhat;
  // Run as the card opens, once its rows are read (the rhythm game pauses, so no note passes
  // while the player reads).
  std::function<void()> onOpen;

  const char* ClassName() const override { return "KeyHelp"; }
  void Update() override;
  void DescribeKeys(std::vector<KeyUse>& out) const override;

  void Open();
  void Close();
  bool IsOpen() const;

 private:
  void Fill(const std::vector<KeyUse>& uses);
};

// The card on `screen`, with what Escape does there.
KeyHelp* AddKeyHelp(mt::GameObject* screen, std::function<std::string()> escapeWhat);
inline KeyHelp* AddKeyHelp(mt::GameObject* screen, const char* escapeWhat) {
  return AddKeyHelp(screen, [escapeWhat] { return std::string(escapeWhat); });
}

}  // namespace musictoy
