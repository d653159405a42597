#pragma once
// The recorder bar: the source (microphone or what you hear), record / stop, play / pause, save,
// the level of what is being recorded and the time, and the save of the last minute of the output
// mix, with the recorder (RecordSystem) and its toast. One call puts it on a screen. Beside it, the
// way to the saved takes (AddRecordingsButton).
#include <string>

#include "app/recording/record_system.h"
#include "app/sound/metronome.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace musictoy {

// A bar of kRecorderBarWidth × kRecorderBarHeight canvas pixels centred at `center` under
// `parent`; saved files go to the music folder's `fileNamePrefix` sub-folder.
RecordSystem* AddRecorderBar(mt::GameObject* parent, mt::Vec2 center, const std::string& fileNamePrefix);

// The button that opens "My recordings": an icon of kRecorderBarHeight - 8 when `width` is that or
// less, else the icon and the words, `width` wide.
mt::GameObject* AddRecordingsButton(mt::GameObject* parent, mt::Vec2 center, int width);

// The recorder's icons, for the theme (once): pause, microphone, speaker, save, the takes' list.
void RegisterRecorderPictures();

// While `metronome` is on, the record button starts its take after a bar of clicks, counted on
// the recorder bar.
void CountInWithMetronome(RecordSystem* recorder, Metronome* metronome);

inline constexpr int kRecorderBarWidth = 366;
inline constexpr int kRecorderBarHeight = 52;

}  // namespace musictoy
