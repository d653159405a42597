/*
 * Turns the header's tables into the flat list of clip names one screen asks for. A numbered run
 * is expanded name by name through Numbered, while fixed tables and single names are appended as
 * they stand. An unknown scene name matches no branch and gives an empty list.
 */
#include "app/scenes/screen_clips.h"

#include "app/scenes/scenes.h"

namespace musictoy::screen_clips {

// One-digit numbers get a leading zero: 7 after "dub_loop_" gives "dub_loop_07", 16 gives
// "dub_loop_16".
std::string Numbered(const Run& run, int i) { return run.prefix + std::string(i < 10 ? "0" : "") + std::to_string(i); }

std::vector<std::string> ForScene(std::string_view scene) {
  std::vector<std::string> out;
  auto add = [&out](const Run& run) {
    for (int i = 1; i <= run.count; ++i) out.push_back(Numbered(run, i));
  };
  if (scene == kLaunchpadScene) {
    add(kDubShots);
    add(kDubLoops);
    out.insert(out.end(), {kClick, kClickAccent});
  } else if (scene == kDrumKitScene) {
    out.assign(std::begin(kDrums), std::end(kDrums));
    out.insert(out.end(), {kClick, kClickAccent, kSuccess, kDeny});
  } else if (scene == kDjScene) {
    add(kDjSongs);
    add(kDjBeats);
    add(kDjScratches);
    out.insert(out.end(), {kSuccess, kDeny});
  } else if (scene == kRhythmScene) {
    add(kHeroNotes);
    out.insert(out.end(), std::begin(kHeroBackings), std::end(kHeroBackings));
    out.push_back(kCountIn);
  } else if (scene == kMenuScene) {
    out.insert(out.end(), {kMenuMusic, kSuccess, kDeny});
  }
  return out;
}

}  // namespace musictoy::screen_clips
