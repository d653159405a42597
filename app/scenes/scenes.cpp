#include "app/scenes/scenes.h"

#include "app/ads/ads_manager.h"
#include "app/ads/applovin_mediation_manager.h"
#include "app/ads/simulated_ads_view.h"
#include "app/scenes/scene_kit.h"
#include "app/shell/loading_screen.h"

namespace {

// The loading overlay: a dimmed canvas with the "Loading" label, above every screen.
void BuildLoadingOverlay() {
  mt::GameObject* root = kit::Object("LoadingScreen", nullptr);
  auto* overlay = root->AddComponent<LoadingScreen>();
  overlay->dontDestroy = true;
  mt::GameObject* shown = kit::Object("Overlay", root, {640, 360});
  kit::AddSprite(shown, "white", kit::kCanvasWidth, kit::kCanvasHeight, mt::Color{0.03f, 0.03f, 0.06f, 0.92f}, 20000)
      ->acceptsEvents = true;  // nothing under it takes touches while a screen loads
  mt::GameObject* text = kit::Object("Label", shown);
  auto* label = kit::AddLabel(text, "Loading", 44, mt::ThemeColors::text, 20001, 400, 80);
  label->alignment = mt::TextAlignment::Left;
  text->transform.localPosition = {40, 0, 0};  // the word stays put while its dots grow
  overlay->loadingScreen = shown;
  overlay->loadingLabel = label;
}

}  // namespace

void BuildAppServices(const AdsSettings& ads) {
  BuildLoadingOverlay();
  mt::GameObject* root = kit::Object("Ads", nullptr);
  auto* facade = root->AddComponent<AdsManager>();
  facade->dntDestroyOnLoad = true;
  facade->useRewardBasedVideo = true;  // videos unlock content and pay the video gift
  facade->SetKeys(ads);
  root->AddComponent<AppLovinMediationManager>();
  kit::Object("AdsView", root)->AddComponent<SimulatedAdsView>();
}

void RegisterScenes(mt::Engine& engine, const AdsSettings& ads) {
  auto with = [ads](void (*build)()) {
    return [ads, build] {
      BuildAppServices(ads);
      build();
    };
  };
  engine.RegisterScene(kMenuScene, with(BuildMenuScene));
  engine.RegisterScene(kLaunchpadScene, with(BuildLaunchpadScene));
  engine.RegisterScene(kDrumKitScene, with(BuildDrumKitScene));
  engine.RegisterScene(kRhythmScene, with(BuildRhythmScene));
}
