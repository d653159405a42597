/*
 * Maps names to picture generators, per service context, and runs a generator only when Get first
 * wants its picture. Later calls share that image until Register replaces the entry. All access
 * goes through S(), so the built-in pictures are in place before a caller's own registration can
 * override one.
 */
#include "engine/render/theme.h"

#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/service_context.h"

namespace mt {
namespace {

struct Entry {
  Theme::Generator generator;
  ImagePtr image;
};

// The run's pictures, in the current service context: each run starts with the built-in ones.
struct ThemeState : ServiceContext::State {
  std::map<std::string, Entry, std::less<>> entries;
  std::set<std::string> warned;
  std::set<std::string, std::less<>> groups;
  bool builtins = false;
};

ThemeState& S() {
  ThemeState& s = ServiceContext::Get<ThemeState>();
  if (!s.builtins) {
    // Set before registering, because Theme::Register comes back through S() and would otherwise
    // recurse without end.
    s.builtins = true;
    RegisterBuiltinPictures();
  }
  return s;
}

}  // namespace

void Theme::Register(const std::string& name, Generator generator) {
  Entry& e = S().entries[name];
  e.generator = std::move(generator);
  // Drops only the table's reference: a caller still holding the old picture keeps it alive.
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

bool Theme::FirstRegistration(std::string_view group) { return S().groups.emplace(group).second; }

bool Theme::Has(const std::string& name) { return S().entries.count(name) > 0; }

// Sorted by name, the map's order, not by registration.
std::vector<std::string> Theme::Names() {
  std::vector<std::string> out;
  for (auto& [name, e] : S().entries) out.push_back(name);
  return out;
}

}  // namespace mt
