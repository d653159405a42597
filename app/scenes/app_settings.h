#pragma once
// The app-wide settings that belong to no one screen: the language of the texts, kept in the
// preferences store, and the reset of the player's progress.
#include <string>

namespace musictoy {

namespace settings {

// "system" (the device's language, also when nothing is stored), "en" or "ru".
inline constexpr const char* kLanguageKey = "Language";
inline constexpr const char* kSystemLanguage = "system";

// The audio output by name (empty or missing: the default) and its block size in frames.
inline constexpr const char* kAudioDeviceKey = "AudioDevice";
inline constexpr const char* kBufferFramesKey = "AudioBufferFrames";
inline constexpr int kBufferFrameChoices[] = {64, 128, 256, 512};
inline constexpr int kDefaultBufferFrames = 128;

std::string StoredAudioDevice();
// One of kBufferFrameChoices; the default for a missing or other value.
int StoredBufferFrames();
// Store the choice and reopen the output with it.
void ChooseAudioDevice(const std::string& device);
void ChooseBufferFrames(int frames);

// The window's size at start as a share of the canvas (1280x720), percent; a choice is applied
// to a window at once.
inline constexpr const char* kInterfaceScaleKey = "InterfaceScale";
inline constexpr int kInterfaceScaleChoices[] = {100, 125, 150, 200};
int StoredInterfaceScale();
void ChooseInterfaceScale(int percent);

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
