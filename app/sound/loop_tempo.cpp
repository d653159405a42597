/*
 * Keeps a group of loops at a chosen tempo, moving a change through three stages: prepared, ready,
 * committed. Start and Set pick a tempo and Prepare either starts a stretch or readies the pack's
 * own clips at once. Update then polls the worker each frame and commits a ready set when the
 * previous change has been heard. The chosen tempo can run ahead of the one in force; the gap
 * between them is what drives the work.
 */
#include "app/sound/loop_tempo.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/sound/metronome.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

namespace {

// Steady, so a change of the system's clock can't distort the differences taken from it.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Takes seconds and prints milliseconds: 0.004 gives "4.0".
std::string Ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

// An out-of-range value is rejected, not clamped as Set does: a stored 170 gives the pack's tempo,
// not 160. INT_MIN marks a key that exists but holds no number; it also fails the range check, so
// both cases share the warning.
int LoopTempo::StoredBpm(const std::string& key, pack::Tempo packTempo, const std::string& what) {
  const int fallback = static_cast<int>(std::lround(packTempo.bpm));
  if (key.empty() || !mt::PlayerPrefs::HasKey(key)) return fallback;
  const int stored = mt::PlayerPrefs::GetInt(key, INT_MIN);
  if (stored >= kMinBpm && stored <= kMaxBpm) return stored;
  // Stored as text (not a number) or out of the range.
  const std::string shown = stored == INT_MIN ? "'" + mt::PlayerPrefs::GetString(key) + "'" : std::to_string(stored);
  mt::Log::Warning(what + " tempo: the stored " + key + " " + shown + " is not a tempo from " +
                   std::to_string(kMinBpm) + " to " + std::to_string(kMaxBpm) + " BPM; the pack's " +
                   std::to_string(fallback) + " BPM is used");
  return fallback;
}

void LoopTempo::Start() {
  // The clips start out as the pack's, so its tempo is the one in force until the first Commit.
  inForce_ = static_cast<int>(std::lround(packTempo.bpm));
  chosen_ = StoredBpm(key, packTempo, what);
  if (SoundService* p = player.Get())
    for (const std::string& name : loops) {
      auto it = p->sounds.find(name);
      if (it == p->sounds.end() || !it->second) {
        mt::Log::Warning(what + " tempo: there is no loop '" + name + "' to follow it");
        continue;
      }
      loops_.push_back({name, it->second, it->second});
    }
  if (chosen_ != inForce_) Prepare();
}

// Stops at the first clip that isn't loaded, so later ones are not asked for until it is. True
// when there are no loops.
bool LoopTempo::ClipsReady() const {
  // A page fetches a screen's clips as it opens: until they are there, there is nothing to stretch.
  for (const Loop& l : loops_)
    if (!l.original->LoadAudioData()) return false;
  return true;
}

// Stays true through every stage, including after Commit, while the mixer has yet to render up to
// changeFrame_.
bool LoopTempo::Pending() const {
  if (waitingForClips_ || preparing_ != 0 || ready_ || chosen_ != inForce_) return true;
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  return mixer && mixer->RenderedFrames() < changeFrame_;
}

void LoopTempo::Set(int bpm) {
  bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
  if (bpm == chosen_) return;
  chosen_ = bpm;
  if (!key.empty()) mt::PlayerPrefs::SetInt(key, bpm);
  Prepare();
}

void LoopTempo::Prepare() {
  // A set readied for an earlier choice must not be committed after a newer one.
  ready_.reset();
  waitingForClips_ = false;
  const int pack = static_cast<int>(std::lround(packTempo.bpm));
  // Going from 100 to 120 and back to 100 before the swap ends here: the stretch is dropped and
  // nothing is readied. With no loops a Ready without clips is still made, so that Commit moves
  // the transport.
  if (chosen_ == inForce_ || chosen_ == pack || loops_.empty()) {
    // Nothing to stretch: the clips in force, or the pack's own.
    worker_.Cancel();
    preparing_ = 0;
    if (chosen_ != inForce_) {
      std::vector<mt::AudioClipPtr> clips;
      for (const Loop& l : loops_) clips.push_back(l.original);
      ready_ = Ready{chosen_, std::move(clips)};
    }
    return;
  }
  if (!ClipsReady()) {
    worker_.Cancel();
    preparing_ = 0;
    waitingForClips_ = true;  // Update tries again each frame
    return;
  }
  waitingForClips_ = false;
  StretchWorker::Job job;
  const pack::Tempo to{static_cast<double>(chosen_)};
  for (const Loop& l : loops_) {
    job.loops.push_back(l.original->Buffer());
    // Whole bars of the pack's tempo become the same bars at the new one, to the frame.
    const double beats = static_cast<double>(l.original->Samples()) / static_cast<double>(packTempo.FramesPerBeat());
    job.outFrames.push_back(std::llround(beats * static_cast<double>(to.FramesPerBeat())));
    // The stretched clip keeps the loop's name, which Commit compares to find the voices playing
    // it.
    job.names.push_back(l.name);
  }
  worker_.Submit(std::move(job));
  preparing_ = chosen_;
}

// The order lets a change pass several stages in one frame: a job finished by Pump is taken just
// below, and its clips can be committed straight after.
void LoopTempo::Update() {
  if (waitingForClips_ && ClipsReady()) Prepare();
  if (preparing_ != 0) {
    // How long the frames last while a stretch is prepared (a window's real frame times).
    longestFrame_ = std::max(longestFrame_, static_cast<double>(mt::Time::UnscaledDeltaTime()));
    ++framesMeanwhile_;
    if (!worker_.HasThread()) worker_.Pump(kPumpSeconds);
  }
  // Started after Pump, so the hand-over time leaves out pumped stretching.
  const double start = Now();
  bool handled = false;
  if (preparing_ != 0)
    if (std::optional<StretchWorker::Result> r = worker_.Take()) {
      handled = true;
      double audio = 0;
      for (const mt::AudioClipPtr& c : r->clips) audio += c ? c->Length() : 0;
      mt::Log::Info(what + " tempo: " + std::to_string(r->clips.size()) + " loops (" + Seconds(audio) +
                    " s of audio) stretched to " + std::to_string(preparing_) + " BPM in " + Ms(r->seconds) + " ms " +
                    (r->pumped ? "in slices of " + Ms(kPumpSeconds) + " ms a frame (no worker thread)"
                               : "on " + std::to_string(r->threads) + " worker thread(s), off the frame") +
                    "; meanwhile " + std::to_string(framesMeanwhile_) + " frames, the longest " + Ms(longestFrame_) +
                    " ms");
      longestFrame_ = 0;
      framesMeanwhile_ = 0;
      // Reads preparing_ before it is cleared, as the tempo these clips were made for.
      ready_ = Ready{preparing_, std::move(r->clips)};
      preparing_ = 0;
    }
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  // One change in the mixer at a time: the next waits until the last is heard.
  if (ready_ && (!mixer || mixer->RenderedFrames() >= changeFrame_)) {
    handled = true;
    Ready r = std::move(*ready_);
    ready_.reset();
    Commit(r.bpm, r.clips);
  }
  if (handled) {
    longestHandOver_ = std::max(longestHandOver_, Now() - start);
    ++handOvers_;
  }
}

// Swaps transport, later starts and playing voices at one shared frame, so they stay on the same
// grid. A null clip leaves its loop as it was.
void LoopTempo::Commit(int bpm, const std::vector<mt::AudioClipPtr>& clips) {
  SoundService* p = player.Get();
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (!p) return;
  Transport* transport = p->transport ? &*p->transport : nullptr;
  const int64_t first = SoundService::NextStartFrame();
  int64_t at = std::max<int64_t>(first, 0);
  if (transport && transport->IsRunning() && mixer) {
    // The first bar that begins after everything already scheduled on the old grid (the
    // metronome's clicks reach this far ahead).
    const auto ahead = static_cast<int64_t>(std::ceil(Metronome::kAheadSeconds * mixer->SampleRate()));
    at = transport->NextDownbeat(first + ahead);
  }
  if (transport) transport->ChangeTempo(pack::Tempo{static_cast<double>(bpm)}, at);
  for (size_t i = 0; i < loops_.size() && i < clips.size(); ++i) {
    Loop& l = loops_[i];
    if (!clips[i]) continue;
    // Must come before l.current is replaced below, since it records the clip being left. Each
    // name has one entry, which a further change overwrites.
    p->loopChanges[l.name] = SoundService::LoopChange{l.current, clips[i], at};
    // The loops that play go over at the bar.
    auto follow = [&](mt::AudioSource* voice) {
      if (voice && voice->clip && voice->clip->Name() == l.name && voice->IsPlaying())
        voice->SwitchClipAt(clips[i], at);
    };
    follow(p->loopSoundSource.Get());
    for (auto& [postfix, obj] : p->loopObjectsList)
      if (mt::GameObject* o = obj.Get()) follow(o->GetComponent<mt::AudioSource>());
    l.current = clips[i];
  }
  inForce_ = bpm;
  // Holds back the next Commit in Update until this frame has been rendered.
  changeFrame_ = at;
  mt::Log::Info(what + " tempo: " + std::to_string(bpm) + " BPM from output frame " + std::to_string(at) +
                (transport && transport->IsRunning() ? " (a downbeat of the running loops)" : " (no loop runs)"));
}

void LoopTempo::OnDestroy() {
  if (handOvers_ > 0)
    mt::Log::Info(what + " tempo: the longest frame's hand-over took " + Ms(longestHandOver_) + " ms (" +
                  std::to_string(handOvers_) + " hand-overs); no frame waited for a stretch");
  worker_.Cancel();
}

}  // namespace musictoy
