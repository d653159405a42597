#include "engine/platform/translation.h"

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/core/log.h"
#include "engine/platform/device.h"

extern "C" int _nl_msg_cat_cntr;  // GNU gettext's count of catalogue changes

namespace mt {
namespace {

struct State {
  std::string domain;
  std::string folder;
  std::vector<std::string> languages;
  std::string language = "en";
  bool active = false;  // a catalogue other than the source language is in use
  // LANGUAGE as the run found it, before Init set it: what the device's language is read from.
  bool environmentKept = false;
  std::optional<std::string> environment;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

std::string Translation::Init(const std::string& domain, const std::string& folder,
                              const std::vector<std::string>& languages, const std::string& wanted, bool warnUnknown) {
  State& s = S();
  s.domain = domain;
  s.folder = folder;
  s.languages = languages;
  s.active = false;
  s.language = languages.empty() ? std::string("en") : languages.front();
  if (wanted == s.language) return s.language;
  if (std::find(languages.begin(), languages.end(), wanted) == languages.end()) {
    if (warnUnknown) Log::Warning("There are no texts in the language '" + wanted + "'; using '" + s.language + "'");
    return s.language;
  }
  const std::filesystem::path catalogue = std::filesystem::path(folder) / wanted / "LC_MESSAGES" / (domain + ".mo");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(catalogue, ec)) {
    Log::Warning("The texts of the language '" + wanted + "' are missing (" + catalogue.string() + "); using '" +
                 s.language + "'");
    return s.language;
  }
  bindtextdomain(domain.c_str(), folder.c_str());
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
  // gettext takes the language from LANGUAGE, which it ignores under the plain "C" locale; only
  // the messages category is set, so numbers keep being read and written the same way.
  if (!s.environmentKept) {
    if (const char* v = std::getenv("LANGUAGE")) s.environment = v;
    s.environmentKept = true;
  }
  setenv("LANGUAGE", wanted.c_str(), 1);
  ++_nl_msg_cat_cntr;  // gettext keeps the texts it found: a changed language must not read them
  const char* messages = std::setlocale(LC_MESSAGES, "");
  if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  s.active = true;
  s.language = wanted;
  return s.language;
}

std::string Translation::Switch(const std::string& wanted) {
  State& s = S();
  if (s.environmentKept) {
    if (s.environment)
      setenv("LANGUAGE", s.environment->c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  const std::string domain = s.domain, folder = s.folder;
  const std::vector<std::string> languages = s.languages;
  return Init(domain, folder, languages, wanted.empty() ? Device::SystemLanguage() : wanted, false);
}

const std::string& Translation::Language() { return S().language; }

std::string Tr(const char* text) {
  const State& s = S();
  if (!s.active || !text || !*text) return text ? text : "";
  return dgettext(s.domain.c_str(), text);
}

std::string Tr(const char* text, std::initializer_list<std::string> args) { return Format(Tr(text), args); }

std::string Format(std::string text, std::initializer_list<std::string> args) {
  // One pass over the text, so an argument that holds a mark is never filled in itself.
  const std::vector<std::string> values(args);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    size_t n = 0;
    bool mark = close != std::string::npos && close > i + 1;
    for (size_t k = i + 1; mark && k < close; ++k) {
      mark = text[k] >= '0' && text[k] <= '9';
      n = n * 10 + static_cast<size_t>(text[k] - '0');
    }
    if (mark && n < values.size()) {
      out += values[n];
      i = close + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace mt
