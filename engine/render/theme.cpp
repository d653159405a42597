/*
 * Keeps one table of named picture generators with the pictures they made, and fills it with the
 * built-in ones the first time a call reaches S().
 */
#include "engine/render/theme.h"

#include <map>
#include <set>

#include "engine/core/log.h"

namespace mt {
namespace {

struct Entry {
  Theme::Generator generator;
  ImagePtr image;
};

struct ThemeState {
  std::map<std::string, Entry, std::less<>> entries;
  std::set<std::string> warned;
  bool builtins = false;
};

ThemeState& S() {
  static ThemeState s;
  if (!s.builtins) {
    // Set before the pictures are registered: Theme::Register comes back through S(), which would
    // otherwise recurse without end.
    s.builtins = true;
    RegisterBuiltinPictures();
  }
  return s;
}

}  // namespace

void Theme::Register(const std::string& name, Generator generator) {
  Entry& e = S().entries[name];
  e.generator = std::move(generator);
  // Drops only the table's reference: whoever still holds the old picture keeps it, and the next
  // Get draws the new one.
  e.image.reset();
}

ImagePtr Theme::Get(const std::string& name) {
  ThemeState& s = S();
  auto it = s.entries.find(name);
  if (it == s.entries.end()) {
    if (s.warned.insert(name).second) Log::Warning("Theme has no picture named '" + name + "'");
    return nullptr;
  }
  if (!it->second.image && it->second.generator)
    it->second.image = std::make_shared<const Image>(it->second.generator());
  return it->second.image;
}

bool Theme::Has(const std::string& name) { return S().entries.count(name) > 0; }

std::vector<std::string> Theme::Names() {
  std::vector<std::string> out;
  for (auto& [name, e] : S().entries) out.push_back(name);
  return out;
}

}  // namespace mt
