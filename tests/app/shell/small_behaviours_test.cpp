/*
 * Tests four small components, each in an engine of its own: a window switcher, a button that
 * hides its parent, a link opener and a helper that keeps particles moving while game time stands
 * still. Where a component reads its fields as it starts, the objects are made between BeginBuild
 * and EndBuild and a frame follows. The link opener and the time scale are shared by the whole
 * process, so the tests that set them put them back.
 */
#include <gtest/gtest.h>

#include "app/shell/small_behaviours.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"

namespace musictoy {

namespace {

constexpr double kFrame = 1.0 / 60.0;

TEST(SmallBehaviours, WindowManagerOpensOnTheGameWindow) {
  mt::Engine engine;
  engine.BeginBuild();
  auto* wm = mt::GameObject::Create("W")->AddComponent<WindowManager>();
  wm->helpContainer = mt::GameObject::Create("Help");
  wm->gameContainer = mt::GameObject::Create("Game");
  // Help is on and the game is off here, the reverse of what is expected, so both have to be
  // changed by the component.
  wm->gameContainer->SetActive(false);
  engine.EndBuild();
  engine.Step(kFrame);
  EXPECT_FALSE(wm->helpContainer->ActiveSelf());
  EXPECT_TRUE(wm->gameContainer->ActiveSelf());
  wm->OpenHelpWindow();
  EXPECT_TRUE(wm->helpContainer->ActiveSelf());
  EXPECT_FALSE(wm->gameContainer->ActiveSelf());
  EXPECT_EQ(WindowManager::Instance.Get(), wm);
}

TEST(SmallBehaviours, CloseParentHidesTheWholeDialog) {
  mt::Engine engine;
  auto* dialog = mt::GameObject::Create("Dialog");
  auto* button = mt::GameObject::Create("Close", dialog);
  button->AddComponent<CloseParent>()->OnClick();
  EXPECT_FALSE(dialog->ActiveSelf());
  EXPECT_FALSE(button->ActiveInHierarchy());
}

TEST(SmallBehaviours, OpenUrlHidesItselfWhenOffAndOpensItsLinkWhenClicked) {
  mt::Engine engine;
  std::vector<std::string> opened;
  mt::Device::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  engine.BeginBuild();
  auto* on = mt::GameObject::Create("On")->AddComponent<OpenUrl>();
  on->andoidURL = "https://example.org/musictoy";
  on->iosURL = "https://example.org/other";
  auto* off = mt::GameObject::Create("Off")->AddComponent<OpenUrl>();
  off->android = false;
  engine.EndBuild();
  engine.Step(kFrame);
  EXPECT_TRUE(on->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(off->GetGameObject()->ActiveSelf());
  on->OnClick();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/musictoy"});
  // The installed function refers to the local list, so it must not outlive this test.
  mt::Device::SetUrlOpener(nullptr);
}

TEST(SmallBehaviours, ParticlesMoveInRealTimeOnlyWhileTheClockIsStopped) {
  mt::Engine engine;
  engine.BeginBuild();
  auto* o = mt::GameObject::Create("Sparks");
  auto* ps = o->AddComponent<mt::ParticleSystem>();
  ps->emissionRate = 0;
  ps->startLifetime = 100;
  auto* renderer = o->AddComponent<mt::ParticleSystemRenderer>();
  o->AddComponent<ParticleNoTimeScale>();
  engine.EndBuild();
  EXPECT_EQ(renderer->sortingOrder, 1);

  mt::Time::SetTimeScale(0);
  engine.Step(kFrame);
  // Read after one stopped frame, so the stretch measured is exactly 30 frames, or 30 / 60 = 0.5
  // s.
  const float stopped = ps->GetTime();
  for (int i = 0; i < 30; ++i) engine.Step(kFrame);
  EXPECT_NEAR(ps->GetTime() - stopped, 0.5f, 1e-3f);  // half a second of real time

  // Slow but not stopped: 60 frames are one real second and 0.01 s of game time. If real time were
  // still added, the difference would be about 1 s.
  mt::Time::SetTimeScale(0.01f);
  const float slow = ps->GetTime();
  for (int i = 0; i < 60; ++i) engine.Step(kFrame);
  EXPECT_NEAR(ps->GetTime() - slow, 0.01f, 1e-3f);  // only the engine's own scaled update
  mt::Time::SetTimeScale(1);
}

}  // namespace

}  // namespace musictoy
