#pragma once
// The settable tempo of a screen's loops (the drum kit's, from kMinBpm to kMaxBpm): a new tempo
// is stored at once, the screen's loops are stretched to it with their pitch kept (loop_stretch.h:
// once per change, on a worker thread, never on the audio thread nor in a frame) from the pack's
// own clips, and the stretched loops are swapped in at the next bar of the transport:
//
// - A loop that plays goes over to its stretched clip on that bar's first frame, in phase
//   (AudioSource::SwitchClipAt); a loop started later plays the stretched clip on the new grid
//   (SoundService::loopChanges). The transport, and so the beat light, the metronome and a
//   count-in, are at the new tempo from that frame (Transport::ChangeTempo). The bar is the first
//   that begins after the metronome's look-ahead, so no click is scheduled past it on the old
//   grid. While no loop plays the change is at once.
// - One-shots are untouched; other screens keep their own tempo.
// - While a stretch is prepared, and until its bar is heard, Pending() says so (the label shows
//   "100 BPM…"). A
//   newer change supersedes a stretch being prepared; a change already handed to the mixer is
//   heard at its bar, and the next one at a bar after it.
// - The stored tempo is applied as the screen opens; one outside the range, or not a number,
//   falls back to the pack's tempo with a warning in the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/sound/loop_stretch.h"
#include "app/sound/sound_service.h"

namespace musictoy {

class LoopTempo : public mt::Behaviour {
 public:
  static constexpr int kMinBpm = 80;
  static constexpr int kMaxBpm = 160;
  static constexpr int kStepBpm = 5;
  static constexpr const char* kDrumKitKey = "DrumKitTempo";
  // The share of a frame the stretch may take where it has no thread of its own (a page).
  static constexpr double kPumpSeconds = 0.004;

  mt::Ref<SoundService> player;    // whose transport and loops follow the tempo
  pack::Tempo packTempo{120};      // the clips' own tempo, the default
  std::vector<std::string> loops;  // the library clips' names of the loops that follow it
  std::string key;                 // where the choice is kept; empty, it is not kept
  std::string what = "Loops";      // for the log: "Drum kit"

  const char* ClassName() const override { return "LoopTempo"; }
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The chosen tempo, and whether it is still being prepared or waits for its bar.
  int Bpm() const { return chosen_; }
  bool Pending() const;
  // Chooses a tempo (clamped to the range), stores it and prepares it.
  void Set(int bpm);
  void StepBy(int steps) { Set(chosen_ + steps * kStepBpm); }
  bool CanGoSlower() const { return chosen_ > kMinBpm; }
  bool CanGoFaster() const { return chosen_ < kMaxBpm; }

  // The stored choice, or the pack's tempo (with a warning) when it is missing or unusable.
  static int StoredBpm(const std::string& key, pack::Tempo packTempo, const std::string& what);

 private:
  struct Loop {
    std::string name;
    mt::AudioClipPtr original;  // the pack's
    mt::AudioClipPtr current;   // in force from changeFrame_ on
  };
  void Prepare();
  bool ClipsReady() const;
  void Commit(int bpm, const std::vector<mt::AudioClipPtr>& clips);

  StretchWorker worker_;
  std::vector<Loop> loops_;
  int chosen_ = 0;
  int inForce_ = 0;               // the tempo of `current`
  int64_t changeFrame_ = 0;       // the output frame the last change is heard from
  int preparing_ = 0;             // the tempo the worker works on (0: none)
  bool waitingForClips_ = false;  // a stretch waits for the loops' samples to arrive (a page)
  struct Ready {
    int bpm;
    std::vector<mt::AudioClipPtr> clips;
  };
  std::optional<Ready> ready_;  // prepared, waiting for the last change to be heard
  double longestHandOver_ = 0;  // seconds a frame spent taking results and swapping them in
  int handOvers_ = 0;
  double longestFrame_ = 0;  // seconds, of the frames while a stretch is prepared
  int framesMeanwhile_ = 0;
};

}  // namespace musictoy
