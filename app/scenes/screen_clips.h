#pragma once
// The clips the screens play, as tables their builders take them from, and per screen the names
// its build asks for (ForScene): what the menu fetches ahead while the screen's card is shown.
#include <string>
#include <string_view>
#include <vector>

namespace musictoy::screen_clips {

// prefix01, prefix02, ... prefixNN
struct Run {
  const char* prefix;
  int count;
};
std::string Numbered(const Run& run, int i);  // i from 1

inline constexpr Run kDubShots{"dub_shot_", 16};
inline constexpr Run kDubLoops{"dub_loop_", 16};
inline constexpr Run kDjSongs{"dj_song_", 8};
inline constexpr Run kDjBeats{"dj_beat_", 4};
inline constexpr Run kDjScratches{"dj_scratch_", 3};
inline constexpr Run kHeroNotes{"hero_note_", 16};

// The drum kit's sixteen, in the order the drums' values index them.
inline constexpr const char* kDrums[] = {"kit_kick",        "kit_kick_2",     "kit_snare",       "kit_rim",
                                         "kit_clap",        "kit_hat_closed", "kit_hat_open",    "kit_tom_high",
                                         "kit_tom_mid",     "kit_tom_low",    "kit_crash",       "kit_ride",
                                         "kit_loop_groove", "kit_loop_break", "kit_loop_shaker", "kit_loop_bass"};
// The rhythm game's two looping backing tracks; the menu loops the second.
inline constexpr const char* kHeroBackings[] = {"hero_backing_01", "hero_backing_02"};
inline constexpr const char* kMenuMusic = "hero_backing_02";
inline constexpr const char* kCountIn = "kit_rim";  // the rhythm game's count-in and calibration click
inline constexpr const char* kClick = "ui_click";   // the metronome's beats
inline constexpr const char* kClickAccent = "ui_click_accent";
inline constexpr const char* kSuccess = "ui_success";  // a purchase or reward made, refused
inline constexpr const char* kDeny = "ui_deny";

// The clip names the build of screen `scene` (a name of scenes.h) asks for; empty for a screen
// that plays none or a name that is no screen.
std::vector<std::string> ForScene(std::string_view scene);

}  // namespace musictoy::screen_clips
