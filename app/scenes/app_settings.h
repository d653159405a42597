#pragma once
// The app-wide settings that belong to no one screen: the language of the texts, kept in the
// preferences store, and the reset of the player's progress.
#include <string>

namespace musictoy {

namespace settings {

// "system" (the device's language, also when nothing is stored), "en" or "ru".
inline constexpr const char* kLanguageKey = "Language";
inline constexpr const char* kSystemLanguage = "system";

// The stored choice; "system" for a missing or unknown value.
std::string StoredLanguage();
// Shows the texts made from now on in `choice` ("system", "en", "ru"); stores nothing.
void ApplyLanguage(const std::string& choice);
// Stores `choice` and applies it.
void ChooseLanguage(const std::string& choice);

// Clears what the player earned (coins back to the first-run grant, unlocks, shop units, gift
// claim times, the channel reward's mark, the no-adverts key, best scores) in one store
// transaction. Recordings and settings stay. Returns how many stored values went.
int ResetProgress();

}  // namespace settings

}  // namespace musictoy
