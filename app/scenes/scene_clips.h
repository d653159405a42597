#pragma once
// Clips as scene content refers to them: the sound folder's clip of that name. When the folder has
// none, a clip that carries only the name, so requests for it are reported by name.
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/resources.h"

inline mt::AudioClipPtr SceneClip(const std::string& name) {
  if (mt::AudioClipPtr clip = mt::Resources::Load("Sounds/" + name)) return clip;
  return mt::AudioClip::Create(name, 1, 1, 44100);
}

inline std::vector<mt::AudioClipPtr> SceneClips(const std::string& prefix, int count) {
  std::vector<mt::AudioClipPtr> out;
  for (int i = 1; i <= count; ++i) out.push_back(SceneClip(prefix + (i < 10 ? "0" : "") + std::to_string(i)));
  return out;
}
