/*
 * Drives the loading overlay, the button that changes level and the ads facade through a real
 * engine with two scenes whose buttons lead to each other. Each scene builds its own overlay and
 * facade, both marked to outlive a load, so going from one scene to the other creates duplicates
 * that must give way. A click asks for the load and for an interstitial at once; the following
 * frames carry the load out, and the tests look at the overlay between them.
 */
#include <gtest/gtest.h>

#include "app/ads/ads_manager.h"
#include "app/ads/i_ads.h"
#include "app/services/app_services.h"
#include "app/shell/loading_screen.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"

namespace musictoy {

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Counts the interstitials the facade passes on.
class CountingAds : public IAds {
 public:
  int interstitials = 0;
  void InitAds() override {}
  void ShowBanner() override {}
  void HideBanner() override {}
  void ShowInterstitial() override { ++interstitials; }
  void ShowRewarded(mt::CallbackList) override {}
  void DisableAds() override {}
  bool IsRewardedAvailable() override { return false; }
};

struct Loading : ::testing::Test {
  AppServices services;  // a fresh run's facade state; outlives the engine
  mt::Engine engine;
  CountingAds* ads = nullptr;
  std::vector<std::string> labels;  // every text the label showed, in order

  void SetUp() override {
    engine.RegisterScene("a", [this] { Build("a"); });
    engine.RegisterScene("b", [this] { Build("b"); });
    // This first load builds its scene before returning: the tests use the overlay and the facade
    // without having run a frame.
    engine.LoadScene("a");
  }

  void Build(const std::string& scene) {
    mt::GameObject* overlayRoot = mt::GameObject::Create("Overlay_" + scene);
    auto* overlay = overlayRoot->AddComponent<LoadingScreen>();
    overlay->dontDestroy = true;
    overlay->loadingScreen = mt::GameObject::Create("Shown", overlayRoot);
    overlay->loadingLabel = mt::GameObject::Create("Label", overlayRoot)->AddComponent<mt::Label>();

    mt::GameObject* adsRoot = mt::GameObject::Create("Ads_" + scene);
    adsRoot->AddComponent<AdsManager>()->dntDestroyOnLoad = true;
    auto* adapter = adsRoot->AddComponent<CountingAds>();
    // Keeps the adapter of the first build. It sits on Ads_a, which survives a load, while the one
    // on Ads_b goes away with its object.
    if (!ads) ads = adapter;

    auto* button = mt::GameObject::Create("Go")->AddComponent<LoadLevelOnClickAsync>();
    button->levelName = scene == "a" ? "b" : "a";
    mt::GameObject::Create("Empty")->AddComponent<LoadLevelOnClickAsync>();
  }
  // Notes the label only when it differs from the last one noted, so the list is the sequence of
  // texts, however many frames each stayed up.
  void Frame() {
    engine.Step(kFrame);
    if (auto* o = LoadingScreen::Instance.Get())
      if (labels.empty() || labels.back() != o->loadingLabel->text) labels.push_back(o->loadingLabel->text);
  }
};

TEST_F(Loading, SecondKeepAliveOverlayAndFacadeRemoveThemselves) {
  LoadingScreen* first = LoadingScreen::Instance.Get();
  AdsManager* facade = AdsManager::Instance.Get();
  ASSERT_NE(first, nullptr);
  engine.Find("Go")->GetComponent<LoadLevelOnClickAsync>()->OnClick();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(engine.ActiveSceneName(), "b");
  EXPECT_EQ(LoadingScreen::Instance.Get(), first);
  EXPECT_EQ(AdsManager::Instance.Get(), facade);
  EXPECT_NE(engine.Find("Overlay_a"), nullptr);
  EXPECT_EQ(engine.Find("Overlay_b"), nullptr);
  EXPECT_EQ(engine.Find("Ads_b"), nullptr);
}

TEST_F(Loading, OverlayShowsWhileTheSceneLoadsAndHidesAfter) {
  LoadingScreen* overlay = LoadingScreen::Instance.Get();
  Frame();
  EXPECT_FALSE(overlay->loadingScreen->ActiveSelf());
  engine.Find("Go")->GetComponent<LoadLevelOnClickAsync>()->OnClick();
  Frame();  // the frame during which the scene loads
  EXPECT_TRUE(overlay->isShown);
  EXPECT_TRUE(overlay->loadingScreen->ActiveSelf());
  Frame();
  EXPECT_FALSE(overlay->isShown);
  EXPECT_FALSE(overlay->loadingScreen->ActiveSelf());
  EXPECT_EQ(overlay->loadingLabel->text, "Loading");  // shorter than one dot step: no dots
}

TEST_F(Loading, DotsGrowInRealTimeUpToMaxPointsThenStartOver) {
  LoadingScreen* overlay = LoadingScreen::Instance.Get();
  mt::Time::SetTimeScale(0);  // the dots follow real time
  labels.clear();
  overlay->StartCoroutine(overlay->LabelUpdate());
  // 545 frames are just over nine seconds: the first text and nine changes, about one a second.
  // Three dots are the most, so the fourth change goes back to none.
  for (int i = 0; i < 60 * 9 + 5; ++i) Frame();
  mt::Time::SetTimeScale(1);
  EXPECT_EQ(labels, (std::vector<std::string>{"Loading", "Loading.", "Loading..", "Loading...", "Loading", "Loading.",
                                              "Loading..", "Loading...", "Loading", "Loading."}));
  overlay->Show();
  overlay->Hide();  // cancels the steps
  // Three seconds would bring three dots if the cancelled steps were still running.
  for (int i = 0; i < 180; ++i) Frame();
  EXPECT_EQ(overlay->loadingLabel->text, "Loading");
  EXPECT_EQ(overlay->currentPoints, 0);
}

TEST_F(Loading, ClickLoadsFirstThenAsksForATimedInterstitial) {
  AdsManager::InitAds(ads);
  auto* go = engine.Find("Go")->GetComponent<LoadLevelOnClickAsync>();
  go->OnClick();
  // No frame has run since the click, so the load is still pending, yet the interstitial has
  // already been passed on and its cooldown has begun.
  EXPECT_TRUE(engine.IsLoading());
  EXPECT_EQ(ads->interstitials, 1);
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
  go->OnClick();  // not blocked: a second load request, and a timed request inside the cooldown
  EXPECT_EQ(ads->interstitials, 1);
}

TEST_F(Loading, ClickWithoutALevelNameDoesNothing) {
  AdsManager::InitAds(ads);
  engine.Find("Empty")->GetComponent<LoadLevelOnClickAsync>()->OnClick();
  EXPECT_FALSE(engine.IsLoading());
  EXPECT_EQ(ads->interstitials, 0);
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
}

}  // namespace

}  // namespace musictoy
