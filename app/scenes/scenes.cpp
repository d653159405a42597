#include "app/scenes/scenes.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ads/ads_manager.h"
#include "app/ads/applovin_mediation_manager.h"
#include "app/scenes/scene_kit.h"
#include "app/shell/loading_screen.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/resources.h"
#include "engine/core/service_context.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"
#include "engine/ui/back_key.h"

namespace musictoy {

namespace {

// The loading overlay: a dimmed canvas with the "Loading" label, above every screen.
void BuildLoadingOverlay() {
  mt::GameObject* root = kit::Object("LoadingScreen", nullptr);
  auto* overlay = root->AddComponent<LoadingScreen>();
  overlay->dontDestroy = true;
  overlay->labelPerfix = mt::Tr("Loading");
  mt::GameObject* shown = kit::Object("Overlay", root, {640, 360});
  kit::AddSprite(shown, "white", kit::kCanvasWidth, kit::kCanvasHeight, mt::Color{0.03f, 0.03f, 0.06f, 0.92f},
                 layers::kLoading)
      ->acceptsEvents = true;  // nothing under it takes touches while a screen loads
  mt::GameObject* text = kit::Object("Label", shown);
  // Centred in every language; the growing dots move the word by half a dot at a step.
  auto* label = kit::AddLabel(text, overlay->labelPerfix, 44, mt::ThemeColors::text, layers::kLoading + 1, 600, 80);
  overlay->loadingScreen = shown;
  overlay->loadingLabel = label;
  // While a screen loads, Escape waits for it rather than reaching the screen going away.
  mt::Ref<LoadingScreen> ref(overlay);
  mt::AddBackKeyTarget(root, layers::kLoading, [ref] { return ref && ref->isShown; });
}

// What became of the saved progress when the store was opened, when it is not the plain case.
std::string StoreNotice() {
  using Kind = mt::PlayerPrefs::Status::Kind;
  const mt::PlayerPrefs::Status status = mt::PlayerPrefs::OpenStatus();
  switch (status.kind) {
    case Kind::Fine: return {};
    case Kind::ReadOnly:
      return mt::Tr("Your progress is on a read-only disk: it is shown, but changes last only until you quit.");
    case Kind::Full:
      return mt::Tr("The disk with your progress is full: it is shown, but changes are saved only once it has room.");
    case Kind::Unwritable:
      return mt::Tr("Your progress cannot be saved now: it is shown, and changes are saved once it can be.");
    case Kind::SetAside:
      return mt::Tr("Your saved progress was damaged: it was kept as {0}, and {1} values were read back from it.",
                    {std::filesystem::path(status.setAsidePath).filename().string(), std::to_string(status.salvaged)});
    case Kind::MemoryOnly: return mt::Tr("Your progress cannot be read or saved: changes last only until you quit.");
  }
  return {};
}

// What keeps the app from sounding, said on the screen as well as in the log: a sound folder that
// is missing or holds no clip, and an audio output without a device; and a store of progress that
// cannot be saved or was damaged. One box in a corner of
// every screen, kept for the whole run (the service context's); a click on it puts it away.
struct FailureNoticeState : mt::ServiceContext::State {
  mt::Ref<mt::GameObject> shown;  // the run's box, once built
};

void BuildFailureNotice() {
  mt::Ref<mt::GameObject>& shown = mt::ServiceContext::Get<FailureNoticeState>().shown;
  if (shown) return;
  std::vector<std::string> lines;
  const std::string folder = mt::Resources::SoundsDir();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    lines.push_back(mt::Tr("The sound folder {0} is missing: the pads stay silent.", {folder}));
  else if (mt::Resources::LoadAll("Sounds").empty())
    lines.push_back(mt::Tr("The sound folder {0} holds no sound clip: the pads stay silent.", {folder}));
  if (mt::AudioEngine::IsRunning() && mt::AudioEngine::Backend() == mt::AudioBackend::Sdl &&
      !mt::AudioEngine::HasDevice())
    lines.push_back(mt::Tr("No audio device could be opened: the app plays silently."));
  if (std::string store = StoreNotice(); !store.empty()) lines.push_back(store);
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + kit::WrapText(line, 30);
  // A box in the bottom-left corner, the one place every screen keeps free (the top bars are full,
  // the advert banner takes the bottom's middle), as tall as its lines.
  constexpr int kWidth = 264, kLine = 17;
  const int kHeight = 12 + kLine * static_cast<int>(1 + std::count(text.begin(), text.end(), '\n'));
  mt::GameObject* root = kit::Object("FailureNotice", nullptr, {8 + kWidth / 2.0f, 8 + kHeight / 2.0f});
  mt::GameObject::DontDestroyOnLoad(root);
  kit::AddSprite(root, "rounded_rect", kWidth, kHeight, mt::Color{0.45f, 0.12f, 0.10f, 0.92f}, layers::kNotice);
  auto* button = root->AddComponent<mt::Button>();
  mt::Ref<mt::GameObject> self(root);
  button->onClick += mt::Callback::Named(root, "Dismiss", [self] {
    if (self) self->SetActive(false);
  });
  mt::GameObject* label = kit::Object("Text", root);
  kit::AddLabel(label, text, 14, mt::ThemeColors::text, layers::kNotice + 1, kWidth - 12, kHeight - 6);
  shown = root;
}

}  // namespace

void BuildAppServices(const AdsSettings& ads) {
  BuildLoadingOverlay();
  BuildFailureNotice();
  mt::GameObject* root = kit::Object("Ads", nullptr);
  auto* facade = root->AddComponent<AdsManager>();
  facade->dntDestroyOnLoad = true;
  facade->useRewardBasedVideo = true;  // videos unlock content and pay the video gift
  facade->SetKeys(ads);
  root->AddComponent<AppLovinMediationManager>()->UseAccount(ads);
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
  engine.RegisterScene(kDjScene, with(BuildDjScene));
  engine.RegisterScene(kRhythmScene, with(BuildRhythmScene));
}

}  // namespace musictoy
