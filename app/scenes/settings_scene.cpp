// The settings screen: the language of the texts, the menu's music, the master volume and mute,
// the audio output and its block size, the interface scale, and a reset of the player's progress behind a
// confirmation. Every choice applies at once and is
// kept in the preferences store.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/app_settings.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace {

using mt::Color;

constexpr int kRowLabelX = 250;  // the middle of the row names' column
constexpr int kRowLabelWidth = 300;
constexpr int kChoicesLeft = 440;  // where a row's controls begin
constexpr int kChoiceHeight = 52;
constexpr int kDepth = layers::kContent;

// A row of choices of which one is chosen: the chosen one is drawn lit (the bordered "button"
// picture in the accent colour), the others plain.
struct ChoiceRow {
  std::vector<std::string> values;
  std::vector<mt::Ref<mt::Sprite>> faces;

  void Show(const std::string& chosen) {
    for (size_t i = 0; i < values.size(); ++i)
      if (mt::Sprite* face = faces[i].Get()) {
        const bool lit = values[i] == chosen;
        face->SetSprite(lit ? "button" : "rounded_rect");
        face->color = lit ? mt::ThemeColors::accent2 : mt::ThemeColors::panel;
      }
  }
};

struct Option {
  std::string value, name, text;
};

void AddRowName(mt::GameObject* root, const std::string& name, float y, const std::string& text) {
  mt::GameObject* o = kit::Object(name + "Name", root, {kRowLabelX, y});
  kit::AddLabel(o, text, 28, mt::ThemeColors::text, kDepth + 1, kRowLabelWidth, 50)->bold = true;
}

// The row's buttons, named after their options, left to right from kChoicesLeft; `pick` gets the
// option's value. The row is shared by its buttons, which show the choice as it changes.
std::shared_ptr<ChoiceRow> AddChoices(mt::GameObject* row, float y, int width, const std::vector<Option>& options,
                                      std::function<void(const std::string&)> pick) {
  auto shown = std::make_shared<ChoiceRow>();
  float x = kChoicesLeft + width / 2.0f;
  for (const Option& option : options) {
    mt::GameObject* b = kit::MakeButton(option.name, row, {x, y}, width, kChoiceHeight, option.text,
                                        mt::ThemeColors::panel, kDepth + 2, [shown, pick, value = option.value] {
                                          shown->Show(value);
                                          pick(value);
                                        });
    shown->values.push_back(option.value);
    shown->faces.emplace_back(b->GetComponent<mt::Sprite>());
    x += width + 20;
  }
  return shown;
}

void AddTopBar(mt::GameObject* root) {
  mt::GameObject* bar = kit::Object("TopBar", root, {0, kit::kTopBarY});
  mt::GameObject* back = MakeBackToMenuButton(bar);
  AddEscapeToBack(root, back);
  mt::GameObject* title = kit::Object("Title", bar, {640, 0});
  kit::AddLabel(title, mt::Tr("Settings"), 40, mt::ThemeColors::text, kDepth + 1, 700, 64)->bold = true;
}

// System, English or Russian; a change rebuilds the screen, so every text on it is in the new one.
void AddLanguageRow(mt::GameObject* root, float y) {
  AddRowName(root, "Language", y, mt::Tr("Language"));
  mt::GameObject* row = kit::Object("Language", root);
  const std::vector<Option> options = {{settings::kSystemLanguage, "System", mt::Tr("System")},
                                       {"en", "English", mt::Tr("English")},
                                       {"ru", "Russian", mt::Tr("Russian")}};
  AddChoices(row, y, 220, options, [](const std::string& value) {
    if (value == settings::StoredLanguage()) return;
    settings::ChooseLanguage(value);
    mt::Engine::Current()->LoadSceneAsync(kSettingsScene);
  })->Show(settings::StoredLanguage());
  // What "System" stands for on this device, and the language the texts are in now.
  mt::GameObject* now = kit::Object("Now", row, {kChoicesLeft + 340, y - 40});
  const std::string current =
      mt::Translation::Language() == "ru" ? mt::Tr("The texts are in Russian.") : mt::Tr("The texts are in English.");
  kit::AddLabel(now, current, 18, mt::ThemeColors::muted, kDepth + 1, 680, 24);
}

void AddMenuMusicRow(mt::GameObject* root, float y) {
  AddRowName(root, "MenuMusic", y, mt::Tr("Menu music"));
  mt::GameObject* row = kit::Object("MenuMusic", root);
  const std::vector<Option> options = {{"1", "On", mt::Tr("On")}, {"0", "Off", mt::Tr("Off")}};
  AddChoices(row, y, 160, options, [](const std::string& value) {
    mt::PlayerPrefs::SetInt(SoundControls::kMenuMusicKey, value == "1" ? 1 : 0);
  })->Show(mt::PlayerPrefs::GetInt(SoundControls::kMenuMusicKey, 1) != 0 ? "1" : "0");
}

// The same mute button and volume slider as every top bar, on the same stored keys.
void AddVolumeRow(mt::GameObject* root, float y) {
  AddRowName(root, "Volume", y, mt::Tr("Volume"));
  kit::AddSoundControls(root, {kChoicesLeft + 24, y}, kDepth + 2);
}

// "Default" and the outputs the system lists (the first three), the one in use lit; a stored one
// that is gone is said under the row.
void AddOutputRow(mt::GameObject* root, float y) {
  AddRowName(root, "Output", y, mt::Tr("Audio output"));
  mt::GameObject* row = kit::Object("Output", root);
  std::vector<Option> options = {{"", "Default", mt::Tr("Default")}};
  const std::vector<std::string> devices = mt::AudioEngine::OutputDevices(mt::AudioEngine::Backend());
  for (size_t i = 0; i < devices.size() && i < 3; ++i)
    options.push_back({devices[i], "Device" + std::to_string(i + 1), devices[i]});
  AddChoices(row, y, 190, options, [](const std::string& device) {
    settings::ChooseAudioDevice(device);
  })->Show(mt::AudioEngine::DeviceName());
  if (const std::string& gone = mt::AudioEngine::MissingDevice(); !gone.empty()) {
    mt::GameObject* note = kit::Object("Missing", row, {kChoicesLeft + 400, y - 38});
    kit::AddLabel(note, mt::Tr("{0} is not there: the default output plays.", {gone}), 18, mt::ThemeColors::gold,
                  kDepth + 1, 800, 22);
  }
}

// The latency beside the block sizes, as the output clock measures it (it settles as the device
// runs, so it is read again each frame and written when it changes).
class LatencyLabel : public mt::Behaviour {
 public:
  mt::Ref<mt::Label> label;
  const char* ClassName() const override { return "LatencyLabel"; }
  void Update() override {
    const long tenths = std::lround(mt::AudioEngine::OutputLatency() * 10000);
    const int frames = mt::AudioEngine::BufferFrames();
    if ((tenths == shown_ && frames == frames_) || !label) return;
    shown_ = tenths;
    frames_ = frames;
    const std::string ms = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    // A device may give another block size than the one asked for: then it is named.
    label->text = frames == settings::StoredBufferFrames()
                      ? mt::Tr("Latency at least {0} ms", {ms})
                      : mt::Tr("Latency at least {0} ms (the device gives {1})", {ms, std::to_string(frames)});
  }

 private:
  long shown_ = -1;
  int frames_ = 0;
};

void AddBufferRow(mt::GameObject* root, float y) {
  AddRowName(root, "Buffer", y, mt::Tr("Buffer size"));
  mt::GameObject* row = kit::Object("Buffer", root);
  std::vector<Option> options;
  for (int frames : settings::kBufferFrameChoices)
    options.push_back({std::to_string(frames), "Frames" + std::to_string(frames), std::to_string(frames)});
  AddChoices(row, y, 110, options, [](const std::string& frames) {
    settings::ChooseBufferFrames(std::stoi(frames));
  })->Show(std::to_string(settings::StoredBufferFrames()));
  mt::GameObject* latency = kit::Object("Latency", row, {kChoicesLeft + 4 * 130 + 150, y});
  auto* shows = latency->AddComponent<LatencyLabel>();
  shows->label = kit::AddLabel(latency, "", 20, mt::ThemeColors::text, kDepth + 1, 280, 30);
  mt::GameObject* unit = kit::Object("Unit", row, {kChoicesLeft + 350, y - 38});
  kit::AddLabel(unit, mt::Tr("frames a block: fewer answer sooner, more are safer from crackles"), 16,
                mt::ThemeColors::muted, kDepth + 1, 700, 22);
}

// The window's size as a share of the canvas: applied to the window at once, and its size at the
// next start.
void AddScaleRow(mt::GameObject* root, float y) {
  AddRowName(root, "Scale", y, mt::Tr("Interface scale"));
  mt::GameObject* row = kit::Object("Scale", root);
  std::vector<Option> options;
  for (int percent : settings::kInterfaceScaleChoices)
    options.push_back({std::to_string(percent), "Scale" + std::to_string(percent), std::to_string(percent) + "%"});
  AddChoices(row, y, 110, options, [](const std::string& percent) {
    settings::ChooseInterfaceScale(std::stoi(percent));
  })->Show(std::to_string(settings::StoredInterfaceScale()));
}

// Reset progress: a confirmation first; afterwards the screen says what went and what stayed.
void AddResetRow(mt::GameObject* root, float y) {
  AddRowName(root, "Progress", y, mt::Tr("Progress"));
  mt::GameObject* result = kit::Object("ResetResult", root, {kChoicesLeft + 400, y - 40});
  mt::Label* said = kit::AddLabel(result, "", 18, mt::ThemeColors::gold, kDepth + 1, 800, 24);
  mt::Ref<mt::Label> saidRef(said);

  kit::Modal* confirm = kit::MakeModal(root, "ResetConfirm", mt::Tr("Reset progress?"), 720, 360, layers::kModal, {});
  mt::Ref<mt::GameObject> window(confirm->GetGameObject());
  auto close = [window] {
    if (window) window->SetActive(false);
  };
  confirm->close = close;
  mt::GameObject* warning = kit::Object("Warning", confirm->panel.Get(), {0, 30});
  kit::AddLabel(warning,
                kit::WrapText(mt::Tr("Your coins go back to the first gift, and unlocked items, shop items, gift "
                                     "times and best scores are cleared. Recordings and settings stay."),
                              52),
                20, mt::ThemeColors::text, confirm->ContentDepth(), 640, 110);
  kit::AddModalButton(confirm, "Cancel", {-150, -110}, 240, 64, mt::Tr("Cancel"), mt::ThemeColors::background, close,
                      true);  // Enter keeps the progress: only a click resets it
  kit::AddModalButton(confirm, "Reset", {150, -110}, 240, 64, mt::Tr("Reset"), Color{0.80f, 0.25f, 0.30f, 1},
                      [close, saidRef] {
                        const int cleared = settings::ResetProgress();
                        close();
                        if (saidRef)
                          saidRef->text = cleared == 0 ? mt::Tr("There was no progress to reset.")
                                                       : mt::Tr(
                                                             "Progress reset: {0} saved values cleared. "
                                                             "Recordings and settings were kept.",
                                                             {std::to_string(cleared)});
                      });
  kit::MakeButton("ResetProgress", root, {kChoicesLeft + 160, y}, 320, kChoiceHeight, mt::Tr("Reset progress"),
                  Color{0.80f, 0.25f, 0.30f, 1}, kDepth + 2, [window, saidRef] {
                    if (saidRef) saidRef->text.clear();
                    if (window) window->SetActive(true);
                  });
}

}  // namespace

void BuildSettingsScene() {
  kit::RegisterAppPictures();
  mt::GameObject* root = kit::Object("Settings", nullptr);
  kit::MakeBackground("Background", root, mt::ThemeColors::background, Color{0.12f, 0.14f, 0.26f, 1},
                      layers::kBackground);
  AddTopBar(root);
  AddLanguageRow(root, 596);
  AddMenuMusicRow(root, 514);
  AddVolumeRow(root, 450);
  AddOutputRow(root, 388);
  AddBufferRow(root, 310);
  AddScaleRow(root, 232);
  AddResetRow(root, 160);
}

}  // namespace musictoy
