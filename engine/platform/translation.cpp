#include "engine/platform/translation.h"

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#ifdef __EMSCRIPTEN__
#include <cstdint>
#include <fstream>
#include <iterator>
#include <unordered_map>
#endif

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
#ifdef __EMSCRIPTEN__
  std::unordered_map<std::string, std::string> texts;  // the catalogue, text to translation
#endif
};

State& S() {
  static State s;
  return s;
}

#ifdef __EMSCRIPTEN__
// The web build reads the catalogue itself: the C library's gettext there maps the file and then
// reads outside it. A GNU .mo file is a header of 32-bit words (magic, revision, count, offset of
// the texts' table, offset of the translations' table), each table a (length, offset) pair per
// entry; a text with a plural form holds both, the singular first.
bool ReadCatalogue(const std::filesystem::path& file, std::unordered_map<std::string, std::string>& texts) {
  std::ifstream in(file, std::ios::binary);
  const std::string mo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&mo](size_t at, bool swapped) -> uint32_t {
    if (at + 4 > mo.size()) return UINT32_MAX;
    uint32_t w = 0;
    std::memcpy(&w, mo.data() + at, 4);
    return swapped ? __builtin_bswap32(w) : w;
  };
  const uint32_t magic = word(0, false);
  if (magic != 0x950412deu && magic != 0xde120495u) return false;
  const bool swapped = magic == 0xde120495u;
  const uint32_t count = word(8, swapped), texts_at = word(12, swapped), translations_at = word(16, swapped);
  auto entry = [&](uint32_t table, uint32_t i, std::string& out) {
    const uint32_t length = word(table + 8 * size_t{i}, swapped), at = word(table + 8 * size_t{i} + 4, swapped);
    if (length == UINT32_MAX || at == UINT32_MAX || size_t{at} + length > mo.size()) return false;
    out.assign(mo.data() + at, std::strlen(mo.c_str() + at) < length ? std::strlen(mo.c_str() + at) : length);
    return true;
  };
  for (uint32_t i = 0; i < count; ++i) {
    std::string text, translation;
    if (!entry(texts_at, i, text) || !entry(translations_at, i, translation)) return false;
    if (!text.empty()) texts.emplace(std::move(text), std::move(translation));
  }
  return true;
}
#endif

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
#ifdef __EMSCRIPTEN__
  s.texts.clear();
  if (!ReadCatalogue(catalogue, s.texts)) {
    Log::Warning("The texts of the language '" + wanted + "' can't be read (" + catalogue.string() + "); using '" +
                 s.language + "'");
    s.texts.clear();
    return s.language;
  }
#else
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
#endif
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
#ifdef __EMSCRIPTEN__
  const auto it = s.texts.find(text);
  return it != s.texts.end() && !it->second.empty() ? it->second : std::string(text);
#else
  return dgettext(s.domain.c_str(), text);
#endif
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
