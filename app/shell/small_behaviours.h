#pragma once
// Small behaviours the screens attach to their objects: the help/game window switch, a button
// that hides its parent, a link button, particles that move while the game clock is stopped, and
// the loudspeaker call.
#include <string>

#include "engine/core/game_object.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

namespace musictoy {

class WindowManager : public mt::Behaviour {
 public:
  static inline mt::Ref<WindowManager> Instance;
  mt::Ref<mt::GameObject> helpContainer;
  mt::Ref<mt::GameObject> gameContainer;

  const char* ClassName() const override { return "WindowManager"; }
  void Awake() override { Instance = this; }
  void Start() override { OpenGameWindow(); }
  void OpenHelpWindow();
  void OpenGameWindow();
};

class CloseParent : public mt::Behaviour {
 public:
  const char* ClassName() const override { return "CloseParent"; }
  void OnClick() override;
};

class OpenUrl : public mt::Behaviour {
 public:
  std::string andoidURL;
  std::string iosURL;
  std::string wp8URL;
  bool android = true;
  bool IOS = true;
  bool WP8 = true;

  const char* ClassName() const override { return "OpenUrl"; }
  void Start() override;
  void OnClick() override;
};

class ParticleNoTimeScale : public mt::Behaviour {
 public:
  mt::Ref<mt::ParticleSystem> particle;
  mt::Ref<mt::Renderer> psRenderer;

  const char* ClassName() const override { return "ParticleNoTimeScale"; }
  void Awake() override;
  void Update() override;
};

class iPhoneSpeaker : public mt::Behaviour {
 public:
  const char* ClassName() const override { return "iPhoneSpeaker"; }
  // Loudspeaker routing while the microphone is in use; desktops route audio themselves.
  static void ForceToSpeaker() {}
};

}  // namespace musictoy
