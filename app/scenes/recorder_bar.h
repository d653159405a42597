#pragma once
// The recorder bar: the source (microphone or what you hear), record / stop, play / pause, save,
// the level of what is being recorded and the time, and the save of the last minute of the output
// mix, with the recorder (RecordSystem) and its toast. One call puts it on a screen.
#include <string>

#include "app/recording/record_system.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace musictoy {

// A bar of kRecorderBarWidth × kRecorderBarHeight canvas pixels centred at `center` under
// `parent`; saved files go to the music folder's `fileNamePrefix` sub-folder.
RecordSystem* AddRecorderBar(mt::GameObject* parent, mt::Vec2 center, const std::string& fileNamePrefix);

inline constexpr int kRecorderBarWidth = 366;
inline constexpr int kRecorderBarHeight = 52;

}  // namespace musictoy
