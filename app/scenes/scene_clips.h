#pragma once
// Clips as scene content refers to them: the sound folder's clip of that name, looked up in one
// listing of the folder. When the folder has none, a clip that carries only the name, so requests
// for it are reported by name. The listing decodes nothing; the clips a screen asked for are
// decoded together (in parallel) when its SceneClips goes, at the end of the screen's build, so
// the screen decodes what it plays and no press waits for a decode. The names asked for that the
// folder lacked are kept for the run (Missing), so a test can hold a screen to the sound pack.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/scenes/screen_clips.h"
#include "app/sound/pack_tempo.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/resources.h"
#include "engine/core/service_context.h"

namespace musictoy {

class SceneClips {
 public:
  SceneClips() {
    for (const mt::AudioClipPtr& clip : mt::Resources::LoadAll("Sounds")) byName_.emplace(clip->Name(), clip);
  }
  ~SceneClips() { mt::Resources::LoadAudioData(asked_); }
  SceneClips(const SceneClips&) = delete;
  SceneClips& operator=(const SceneClips&) = delete;

  mt::AudioClipPtr Get(const std::string& name) const {
    mt::ServiceContext::Get<AskedNames>().names.insert(name);
    auto it = byName_.find(name);
    if (it == byName_.end()) {
      mt::ServiceContext::Get<MissingNames>().names.insert(name);
      return mt::AudioClip::Create(name, 1, 1, pack::kSampleRate);
    }
    asked_.push_back(it->second);
    return it->second;
  }
  // The clip names screens asked for in this run that the sound folder did not hold.
  static const std::set<std::string>& Missing() { return mt::ServiceContext::Get<MissingNames>().names; }
  // Every clip name screens asked for in this run.
  static const std::set<std::string>& Asked() { return mt::ServiceContext::Get<AskedNames>().names; }
  // The run's clips, prefix01 ... prefixNN.
  std::vector<mt::AudioClipPtr> Numbered(const screen_clips::Run& run) const {
    std::vector<mt::AudioClipPtr> out;
    for (int i = 1; i <= run.count; ++i) out.push_back(Get(screen_clips::Numbered(run, i)));
    return out;
  }

 private:
  struct MissingNames : mt::ServiceContext::State {
    std::set<std::string> names;
  };
  struct AskedNames : mt::ServiceContext::State {
    std::set<std::string> names;
  };

  std::map<std::string, mt::AudioClipPtr> byName_;
  mutable std::vector<mt::AudioClipPtr> asked_;
};

}  // namespace musictoy
