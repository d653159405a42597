/*
 * Converts the press's real time to game time: at time scale 0.5, 0.2 real seconds ago is 0.1 game
 * seconds back.
 */
#include "app/rhythm/press_time.h"

#include "app/rhythm/audio_offset.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace musictoy {

double PressGameTime() {
  const double heard = mt::Input::CurrentEventTime() - AudioOffset::Seconds();
  return mt::Time::TimeSinceStart() - (mt::Time::RealtimeSinceStartup() - heard) * mt::Time::TimeScale();
}

}  // namespace musictoy
