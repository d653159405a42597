#pragma once
// The loading overlay: shows itself while a scene loads, with a row of dots that grows in real
// time; under `dontDestroy` it lives for the whole run and later copies remove themselves.
#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/label.h"

namespace musictoy {

class LoadingScreen : public mt::Behaviour {
 public:
  static inline mt::Ref<LoadingScreen> Instance;

  bool dontDestroy = false;
  mt::Ref<mt::GameObject> loadingScreen;
  mt::Ref<mt::Label> loadingLabel;
  std::string labelPerfix = "Loading";
  float labelUpdateTime = 1;
  bool isShown = false;
  float labelUpdateTimer = 0;
  int currentPoints = 0;
  int maxPoints = 3;

  const char* ClassName() const override { return "LoadingScreen"; }
  void Awake() override;
  void Update() override;
  void Show();
  void Hide();
  // One step of the dot animation; each step starts the next on the overlay under "LabelUpdate".
  mt::Task LabelUpdate();

 private:
  void SetLabel(const std::string& text);
};

// A button that loads a scene asynchronously, starts the overlay's dots and asks for a timed
// interstitial once the load has begun.
class LoadLevelOnClickAsync : public mt::Behaviour {
 public:
  std::string levelName;

  const char* ClassName() const override { return "LoadLevelOnClickAsync"; }
  void OnClick() override;

 private:
  mt::Task LoadNewLevel();
};

}  // namespace musictoy
