#pragma once

namespace musictoy {

// When the press being handled happened, on the game clock: the input event's own time (not the
// frame that handles it), moved back by the audio output's latency, since players press to what
// they hear.
double PressGameTime();

}  // namespace musictoy
