/*
 * Polls the scene manager every frame and turns its loading state into the overlay's visibility,
 * so a load begun elsewhere shows it too. The button starts the load and the first dot step; each
 * later step runs on the overlay, where Hide can stop it by name.
 */
#include "app/shell/loading_screen.h"

#include "app/ads/ads_manager.h"
#include "engine/core/engine.h"

namespace musictoy {

void LoadingScreen::Awake() {
  if (dontDestroy) {
    mt::GameObject::DontDestroyOnLoad(GetGameObject());
    if (Instance) {
      mt::GameObject::Destroy(GetGameObject());
    } else {
      Instance = this;
    }
  } else {
    Instance = this;
  }
  if (loadingScreen) loadingScreen->SetActive(false);
  SetLabel(labelPerfix);
}

void LoadingScreen::Update() {
  const bool loading = mt::SceneManager::IsLoading();
  // isShown makes Show and Hide run once per change; calling Show every frame would keep resetting
  // the label and wipe its dots.
  if (loading && !isShown)
    Show();
  else if (!loading && isShown)
    Hide();
}

void LoadingScreen::Show() {
  if (loadingScreen) loadingScreen->SetActive(true);
  isShown = true;
  SetLabel(labelPerfix);
}

void LoadingScreen::Hide() {
  if (loadingScreen) loadingScreen->SetActive(false);
  isShown = false;
  labelUpdateTimer = 0;
  SetLabel(labelPerfix);
  currentPoints = 0;
  StopCoroutine("LabelUpdate");
}

mt::Task LoadingScreen::LabelUpdate() {
  co_await mt::WaitForSecondsRealtime{labelUpdateTime};
  ++currentPoints;
  // With maxPoints 3, steps one to three add a dot each and the fourth returns to the bare prefix
  // with the count at 0.
  if (currentPoints > maxPoints) {
    currentPoints = 0;
    SetLabel(labelPerfix);
  } else if (loadingLabel) {
    SetLabel(loadingLabel->text + ".");
  }
  StartCoroutine(LabelUpdate(), "LabelUpdate");
}

void LoadingScreen::SetLabel(const std::string& text) {
  if (loadingLabel) loadingLabel->text = text;
}

void LoadLevelOnClickAsync::OnClick() {
  if (levelName.empty()) return;
  StartCoroutine(LoadNewLevel());
  AdsManager::ShowInterstitial(false, {});
}

mt::Task LoadLevelOnClickAsync::LoadNewLevel() {
  auto op = mt::SceneManager::LoadSceneAsync(levelName);
  mt::Ref<LoadingScreen> overlay = LoadingScreen::Instance;
  // The load is already under way, so without an overlay only the dots are skipped.
  if (!overlay) co_return;
  StartCoroutine(overlay->LabelUpdate());
  mt::WaitUntil loaded{[op] { return op->IsDone(); }};
  co_await loaded;
}

}  // namespace musictoy
