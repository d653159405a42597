#pragma once
// Clicks on every beat of an instrument screen's transport while loops run, the first beat of each
// bar on a higher, louder click. Each click is scheduled a little ahead on the mixer's output
// clock (PlayOptions::startFrame), so it lands on the loops' beat grid to the sample however late
// a frame runs; a beat whose frame has already gone by is skipped, never played late.
#include <functional>
#include <string>

#include "app/sound/sound_service.h"

namespace musictoy {

class Metronome : public mt::Behaviour {
 public:
  // The stored switch of a screen: "Metronome_" + the screen's name.
  static std::string Key(const std::string& screen) { return "Metronome_" + screen; }
  // How far ahead of the first frame a play can still meet a click is scheduled.
  static constexpr double kAheadSeconds = 0.2;
  // The plain beats' level against the downbeat's.
  static constexpr float kBeatVolume = 0.5f;

  mt::Ref<SoundService> player;  // whose transport it follows
  mt::Ref<mt::AudioSource> voice;
  AudioClipPtr beatClip;
  AudioClipPtr accentClip;
  std::string key;  // where the switch is kept; empty, it is not kept

  const char* ClassName() const override { return "Metronome"; }
  bool IsOn() const { return on_; }
  // Switching off during a count-in ends it and runs what it was counting in at once.
  void SetOn(bool on);
  // A bar of clicks: on the loops' next downbeat while they run, else from the next frame a play
  // can meet. `then` gets the output frame of the downbeat after it, kAheadSeconds before that
  // frame is heard (-1 when the count-in is cut short). False (and nothing runs) while the
  // metronome is off or a count-in already runs.
  bool CountIn(std::function<void(int64_t)> then);
  // The beat of the count-in being heard (1 to the bar's beats), -1 while it waits for the loops'
  // next bar to begin, 0 while none runs.
  int CountInBeat() const;
  void Awake() override;
  void Update() override;

 private:
  // Silences clicks already handed to the mixer for frames still to come.
  void CancelScheduled();

  void FinishCountIn(int64_t downbeat);
  // The running count-in is counted on the loops' grid (not by its own clicks).
  bool CountsOnTheLoops(const Transport& transport) const;
  // The output frame of the downbeat the running count-in leads to.
  int64_t CountInDownbeat(const Transport& transport) const;

  bool on_ = false;
  std::function<void(int64_t)> then_;  // what the running count-in leads to, until it is told
  int64_t countFrom_ = -1;             // the count-in's first beat; -1 while none runs
  int64_t countBeat_ = 1;              // its beat's length as it began
  int64_t countAnchor_ = -1;           // over loops: the run it counts on
  bool ownClicks_ = false;             // it clicks its own bar (no loop ran as it began)
  bool scheduled_ = false;             // clicks may be pending in the mixer
  int64_t anchor_ = -1;                // the transport's anchor the beat count belongs to
  int64_t nextBeat_ = 0;               // the next beat (from the anchor) not yet scheduled
};

}  // namespace musictoy
