/*
 * Drives the loading overlay by polling: each frame compares what is loading with what is shown
 * and calls Show or Hide on a change. The dots are a chain of coroutine steps, which the button's
 * load starts and Hide stops.
 */
#include "app/shell/loading_screen.h"

#include "app/ads/ads_manager.h"
#include "engine/audio/resources.h"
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
  // A screen whose sounds are still on their way (the web page fetches a screen's clips when it
  // opens) keeps the overlay up, with the share of their bytes that has come.
  const mt::Resources::Downloads downloads = mt::Resources::ClipDownloads();
  // Requiring a wanted size above zero also keeps the percentage below from dividing by zero.
  const bool downloading = downloads.inFlight > 0 && downloads.wanted > 0;
  const bool loading = mt::SceneManager::IsLoading() || downloading;
  if (loading && !isShown)
    Show();
  else if (!loading && isShown)
    Hide();
  // Written each frame, so it replaces the dots while clips arrive: 300 of 1200 bytes reads
  // "Loading 25%".
  if (downloading) SetLabel(labelPerfix + " " + std::to_string(downloads.arrived * 100 / downloads.wanted) + "%");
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

// With maxPoints at 3, three steps add a dot each and the fourth goes back to the bare text.
mt::Task LoadingScreen::LabelUpdate() {
  co_await mt::WaitForSecondsRealtime{labelUpdateTime};
  ++currentPoints;
  if (currentPoints > maxPoints) {
    currentPoints = 0;
    SetLabel(labelPerfix);
  } else if (loadingLabel) {
    SetLabel(loadingLabel->text + ".");
  }
  // The name is what lets Hide stop the chain.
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
  // Without an overlay the load still goes on; only the dots are left out.
  if (!overlay) co_return;
  StartCoroutine(overlay->LabelUpdate());
  mt::WaitUntil loaded{[op] { return op->IsDone(); }};
  co_await loaded;
}

}  // namespace musictoy
