/*
 * Drives the simulated ad service and checks what its view puts on screen, then clicks the view's
 * own buttons and checks that the service follows. Show, hide and close calls reach the view
 * without a frame in between, and a click changes the service's screen state just as directly.
 * Both fixtures first request their adverts and run for a second, because an advert must be loaded
 * before it can be shown. ViewTest links the view through the current service, while KeptViewTest
 * passes the service in and changes scenes under the view.
 */
#include "app/ads/simulated_ads_view.h"

#include <gtest/gtest.h>

#include "engine/ui/back_key.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/widget.h"
#include "tests/app/ads/ads_test_support.h"

namespace musictoy {

namespace {

class ViewTest : public AdsTest {
 protected:
  // MakeComponent gives the view no service, so the current one is set before the view is made.
  // Loads finish only as frames run; without the final second the tests would have no advert ready
  // to show.
  void SetUp() override {
    AdsTest::SetUp();
    MediationSdk::SetCurrent(&sdk);
    view = MakeComponent<SimulatedAdsView>("AdsView");
    sdk.LoadInterstitial("i");
    sdk.LoadRewardedAd("r");
    sdk.CreateBanner("b", BannerPosition::BottomCenter);
    Run(1);
  }
  SimulatedMediationSdk sdk;
  SimulatedAdsView* view = nullptr;
};

TEST_F(ViewTest, NothingIsDrawnWhileNothingIsOnScreen) {
  EXPECT_FALSE(view->banner()->ActiveSelf());
  EXPECT_FALSE(view->interstitial()->ActiveSelf());
  EXPECT_FALSE(view->rewarded()->ActiveSelf());
}

TEST_F(ViewTest, BannerStripSitsAtTheBottomCentreWithItsBackground) {
  sdk.SetBannerBackgroundColor("b", mt::Color(0.2f, 0.3f, 0.4f, 1));
  sdk.ShowBanner("b");
  ASSERT_TRUE(view->banner()->ActiveInHierarchy());
  auto* strip = view->banner()->GetComponent<mt::Sprite>();
  mt::Rect r = strip->ScreenRect();
  // Projected through the canvas camera, so allow for rounding.
  EXPECT_NEAR(r.Center().x, mt::Canvas::width / 2.0f, 0.01);
  EXPECT_NEAR(r.y, 0, 0.01);
  EXPECT_EQ(view->bannerBackground()->color, mt::Color(0.2f, 0.3f, 0.4f, 1));
  sdk.HideBanner("b");
  EXPECT_FALSE(view->banner()->ActiveSelf());
}

TEST_F(ViewTest, InterstitialCloseButtonClosesIt) {
  sdk.ShowInterstitial("i");
  ASSERT_TRUE(view->interstitial()->ActiveInHierarchy());
  ASSERT_TRUE(view->interstitialClose()->ActiveInHierarchy());
  EXPECT_TRUE(mt::UiInput::Click(view->interstitialClose()));
  EXPECT_EQ(sdk.Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
  EXPECT_FALSE(view->interstitial()->ActiveSelf());
}

TEST_F(ViewTest, FullScreenAdvertsCoverTheSceneForTouches) {
  auto* pad = MakeComponent<mt::Sprite>("ScenePad", [](mt::Sprite& s) {
    s.depth = 500;
    s.acceptsEvents = true;
    s.SetDimensions(200, 200);
  });
  pad->GetTransform().localPosition = {640, 360, 0};
  const mt::Vec2 centre{640, 360};
  // With no advert up the pad takes the touch, so the later hits on the covers prove that they
  // outrank even a sprite of depth 500.
  EXPECT_EQ(mt::UiInput::HitTest(centre), pad->GetGameObject());
  sdk.ShowInterstitial("i");
  EXPECT_EQ(mt::UiInput::HitTest(centre), view->interstitial());
  sdk.CloseInterstitial();
  sdk.ShowRewardedAd("r");
  EXPECT_EQ(mt::UiInput::HitTest(centre), view->rewarded());
}

TEST_F(ViewTest, RewardedVideoCountsDownThenOffersClose) {
  sdk.ShowRewardedAd("r");
  ASSERT_TRUE(view->rewarded()->ActiveInHierarchy());
  EXPECT_EQ(view->countdown()->text, "Reward in 5");
  EXPECT_FALSE(view->rewardedClose()->ActiveSelf());
  EXPECT_TRUE(view->rewardedSkip()->ActiveSelf());
  // Half of the 5 seconds is gone: the 2.5 left are shown as 3, and the bar stands at 2.5 / 5 =
  // 0.5.
  Run(2.5);
  EXPECT_EQ(view->countdown()->text, "Reward in 3");
  EXPECT_NEAR(view->progress()->fillAmount, 0.5f, 1e-4);
  Run(2.5);
  EXPECT_EQ(view->countdown()->text, "Reward granted");
  EXPECT_TRUE(view->rewardedClose()->ActiveSelf());
  EXPECT_FALSE(view->rewardedSkip()->ActiveSelf());
  EXPECT_TRUE(mt::UiInput::Click(view->rewardedClose()));
  EXPECT_FALSE(view->rewarded()->ActiveSelf());
}

TEST_F(ViewTest, SkipClosesWithoutTheRewardAndATapIsAClick) {
  int rewards = 0, clicks = 0;
  sdk.Rewarded.OnAdReceivedRewardEvent += MediationSdk::RewardEvent::Entry::Named(
      &rewards, "count", [&](const std::string&, const MediationReward&, const MediationAdInfo&) { ++rewards; });
  sdk.Rewarded.OnAdClickedEvent += MediationSdk::AdEvent::Entry::Named(
      &clicks, "count", [&](const std::string&, const MediationAdInfo&) { ++clicks; });
  sdk.ShowRewardedAd("r");
  // A tap on the video itself counts as a click and leaves it running, so the skip button still
  // works a second later.
  EXPECT_TRUE(mt::UiInput::Click(view->rewarded()));
  Run(1);
  EXPECT_TRUE(mt::UiInput::Click(view->rewardedSkip()));
  // Six more seconds go past the five-second mark, so a countdown that survived the skip would
  // raise the reward count.
  Run(6);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(sdk.Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
}

TEST_F(ViewTest, ViewPresentsTheServiceUntilDestroyed) {
  EXPECT_EQ(sdk.presenter(), view);
  mt::GameObject::Destroy(view->GetGameObject());
  Run(kFrame);
  EXPECT_EQ(sdk.presenter(), nullptr);
}

// The newest view takes over as presenter. A view being destroyed may clear that link only while
// it still holds it, otherwise the second view would stop receiving adverts.
TEST_F(ViewTest, AViewThatNoLongerDrawsTheServiceLeavesItToTheOneThatDoes) {
  auto* second = MakeComponent<SimulatedAdsView>("AdsView2");
  ASSERT_EQ(sdk.presenter(), second);
  mt::GameObject::Destroy(view->GetGameObject());
  Run(kFrame);
  EXPECT_EQ(sdk.presenter(), second);
  sdk.ShowInterstitial("i");
  EXPECT_TRUE(second->interstitial()->ActiveInHierarchy());
}

// The view of the run, kept across scene changes: adverts shown on any later screen are drawn by
// it and close by its buttons and by Escape.
class KeptViewTest : public AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    // Capturing the pointer by value is enough, as string literals live for the whole program. The
    // object each scene creates is the mark that Load looks for.
    for (const char* name : {"one", "two"})
      engine.RegisterScene(name, [name] { mt::GameObject::Create(std::string("Screen_") + name); });
    engine.LoadScene("one");
    view = SimulatedAdsView::CreateKept(sdk);
    sdk.LoadRewardedAd("r");
    sdk.LoadInterstitial("i");
    Run(1);
  }
  // Gives the asynchronous load three frames, then looks for the scene's own object. A failed
  // ASSERT leaves only this helper, so the calling test would carry on.
  void Load(const char* scene) {
    engine.LoadSceneAsync(scene);
    Run(3 * kFrame);
    ASSERT_NE(engine.Find(std::string("Screen_") + scene), nullptr);
  }
  SimulatedMediationSdk sdk;
  SimulatedAdsView* view = nullptr;
};

TEST_F(KeptViewTest, ARewardedVideoOnALaterScreenIsDrawnAndItsCloseButtonWorks) {
  // Returning to a scene already visited shows that the view outlives repeated changes.
  for (const char* scene : {"two", "one", "two"}) Load(scene);
  EXPECT_EQ(engine.Find("AdsView"), view->GetGameObject());
  sdk.ShowRewardedAd("r");
  ASSERT_TRUE(view->rewarded()->ActiveInHierarchy());
  Run(5.5);
  ASSERT_TRUE(view->rewardedClose()->ActiveInHierarchy());
  EXPECT_TRUE(mt::UiInput::Click(view->rewardedClose()));
  EXPECT_EQ(sdk.Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
  EXPECT_FALSE(view->rewarded()->ActiveSelf());
}

TEST_F(KeptViewTest, EscapeClosesTheAdvertOnScreenAndNothingElse) {
  Load("two");
  EXPECT_FALSE(mt::BackKeyTarget::Press());  // nothing on screen: the key is left to the screen
  sdk.ShowInterstitial("i");
  EXPECT_TRUE(mt::BackKeyTarget::Press());
  EXPECT_EQ(sdk.Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
  EXPECT_FALSE(view->interstitial()->ActiveSelf());
  sdk.ShowRewardedAd("r");  // Escape on a running video skips it, as its skip button does
  EXPECT_TRUE(mt::BackKeyTarget::Press());
  EXPECT_EQ(sdk.Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
}

}  // namespace

}  // namespace musictoy
