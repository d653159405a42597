#pragma once
// The app's own texts in the user's language, through GNU gettext. Texts are written in English
// in the source; a catalogue per language is a compiled .mo file,
// <folder>/<language>/LC_MESSAGES/<domain>.mo, made from po/<language>.po at build time.
//
//   mt::Translation::Init("musictoy", localeDir, {"en", "ru"}, Device::SystemLanguage(), false);
//   label->text = mt::Tr("Play");
//   notice->text = mt::Tr("No sound clips in {0}", {folder});  // {0}, {1}, ... in the translation too
//
// Until Init has chosen a language other than the first (the source language), Tr returns the
// English text unchanged. Init runs once, before the first screen is built; Switch changes the
// language later (a settings screen), and the texts shown are made again by their screen.
#include <initializer_list>
#include <string>
#include <vector>

namespace mt {

class Translation {
 public:
  // Chooses `wanted` if it is one of `languages` and its catalogue is there, else the first of
  // `languages`. An unknown or uncatalogued language is reported as a warning when `warnUnknown`
  // is set (the user asked for it), silently otherwise (the device's own language). Returns the
  // language chosen.
  static std::string Init(const std::string& domain, const std::string& folder,
                          const std::vector<std::string>& languages, const std::string& wanted, bool warnUnknown);
  // Chooses again among the languages and catalogues of the last Init, while the app runs; the
  // texts made afterwards are in the new language; an empty `wanted` is the device's language
  // (Device::SystemLanguage, as the environment had it before Init). Returns the language chosen.
  static std::string Switch(const std::string& wanted);
  // The chosen language code, "en" before Init.
  static const std::string& Language();
};

// Marks a text of a table for the catalogue; it is translated where it is shown, through Tr.
constexpr const char* TrMark(const char* text) { return text; }

// `text` in the chosen language; `text` itself when the catalogue has no translation of it.
std::string Tr(const char* text);
// The same with {0}, {1}, ... replaced by `args` in order of their numbers.
std::string Tr(const char* text, std::initializer_list<std::string> args);
// {0}, {1}, ... of an already translated text replaced by `args`.
std::string Format(std::string text, std::initializer_list<std::string> args);

}  // namespace mt
