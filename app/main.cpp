// musictoy: the command line, the backend choice and the main loop.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "app/ads/ads_settings.h"
#include "app/ads/simulated_ads_view.h"
#include "app/ads/simulated_mediation_sdk.h"
#include "app/scenes/app_settings.h"
#include "app/scenes/scenes.h"
#include "app/services/app_services.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/microphone.h"
#include "engine/audio/mixer.h"
#include "engine/audio/resources.h"
#include "engine/backend/host.h"
#include "engine/backend/sdl/gl_probe.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/platform/app_paths.h"
#include "engine/platform/date_time.h"
#include "engine/platform/device.h"
#include "engine/platform/files.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace {

struct Options {
  mt::HostOptions host;
  std::string scene = "menu";
  std::string dataDir, musicDir, soundsDir = MT_DEFAULT_SOUNDS_DIR, lang, recordOutput, mic, micRefusal, clock;
  std::string localeDir = MT_DEFAULT_LOCALE_DIR;
  uint64_t seed = 0;
  bool seedGiven = false, soundsGiven = false, localeDirGiven = false, sizeGiven = false;
  bool listScenes = false;
  AdsSettings ads = AdsSettings::FromEnvironment();
};

}  // namespace

namespace {

// The options of the run itself: backend, frames and the first scene.
void AddRunOptions(CLI::App& cli, Options& o) {
  cli.add_flag("--headless", o.host.headless, "No window and no audio device: the offline backend");
  cli.add_option("--frames", o.host.frames, "Run this many frames, then quit")->check(CLI::Range(0, 1 << 30));
  // Frames longer than the engine's longest frame (a third of a second) would make the clock lag.
  cli.add_option("--fps", o.host.fps, "Frame rate of the headless clock")->check(CLI::Range(4.0, 1000.0));
  cli.add_option("--scene", o.scene, "First scene");
  cli.add_flag("--list-scenes", o.listScenes, "Print the scene names, one a line, and quit");
}

// The folders, seed, language and clock the run starts from.
void AddPlaceOptions(CLI::App& cli, Options& o) {
  cli.add_option("--data-dir", o.dataDir, "The app's data folder (preferences, recordings)");
  cli.add_option("--music-dir", o.musicDir, "The music folder that saved recordings go to");
  cli.add_option("--sounds", o.soundsDir, "The folder of sound clips");
  cli.add_option("--seed", o.seed, "Seed of the random generator");
  cli.add_option("--lang", o.lang, "Language of the app's texts instead of the system's: en or ru");
  cli.add_option("--locale-dir", o.localeDir, "The folder of the compiled translations (<lang>/LC_MESSAGES)");
  cli.add_option("--clock", o.clock, "Start the device's local clock at \"YYYY-MM-DD HH:MM:SS\"")
      ->check([](const std::string& v) {
        return mt::DateTime::ParseLocal(v) ? std::string() : "the clock takes \"YYYY-MM-DD HH:MM:SS\", a valid moment";
      });
}

// What a path that is not a regular file is, in words.
const char* KindOfFile(const std::filesystem::file_status& st) {
  if (std::filesystem::is_directory(st)) return "a folder";
  if (std::filesystem::is_fifo(st)) return "a named pipe";
  if (std::filesystem::is_socket(st)) return "a socket";
  if (std::filesystem::is_character_file(st) || std::filesystem::is_block_file(st)) return "a device";
  return "no file";
}

// A file the run reads whole before its first frame: a named pipe would hold the start until
// something writes into it, a device or a folder never reads as a file. "" when `path` will do.
std::string RegularFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(st)) return "there is no file '" + path + "'";
  if (std::filesystem::is_regular_file(st)) return "";
  return "'" + path + "' is not a regular file (it is " + KindOfFile(st) + ")";
}

// What the run reads and writes besides its folders, the window, and the simulated adverts.
void AddInputOutputOptions(CLI::App& cli, Options& o) {
  cli.add_option("--record-output", o.recordOutput, "Write the output mix to this WAV file");
  cli.add_option("--mic", o.mic, "Headless microphone: a WAV file to read as the captured sound")->check(RegularFile);
  cli.add_option("--mic-refusal", o.micRefusal,
                 "Headless microphone: heard as refused, as a browser answers (denied, missing or failed)")
      ->check(CLI::IsMember({"denied", "missing", "failed"}));
  cli.add_option("--screenshot", o.host.screenshotPath, "Write a PNG of the last frame");
  cli.add_option("--script", o.host.scriptPath, "Run the commands of this file")->check(RegularFile);
  cli.add_option("--midi", o.host.midiPath, "Play the notes of this Standard MIDI File as MIDI input");
  cli.add_flag("--fullscreen", o.host.fullscreen, "Start in fullscreen (F11 toggles)");
  cli.add_option_function<std::string>(
         "--size",
         [&o](const std::string& v) {
           int w = 0, h = 0;
           char x = 0, rest = 0;
           if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 64 || h < 64 || w > 8192 ||
               h > 8192)
             throw CLI::ValidationError("--size", "the size takes WIDTHxHEIGHT, 64 to 8192 pixels each");
           o.host.width = w;
           o.host.height = h;
         },
         "The window's size at start, and a headless run's screenshots (WIDTHxHEIGHT, 1280x720 unless given)")
      ->type_name("WxH");
  cli.add_option("--ads-fill", o.ads.fillRate, "Simulated advert network: share of loads that fill")
      ->check(CLI::Range(0.0, 1.0));
  cli.add_option("--ads-load-time", o.ads.loadSeconds, "Simulated advert network: seconds a load takes")
      ->check(CLI::Range(0.0, 3600.0));
  cli.add_option("--ads-error", o.ads.errorCode, "Simulated advert network: error code of a failed load");
}

// Fills `o` from the command line; the exit code when the run ends here (help, a bad option).
std::optional<int> ParseCommandLine(int argc, char** argv, Options& o) {
  CLI::App cli{"musictoy: a dubstep launchpad, a drum kit and more", "musictoy"};
  cli.set_version_flag("--version", "musictoy " MT_VERSION, "Print the version and quit");
  AddRunOptions(cli, o);
  AddPlaceOptions(cli, o);
  AddInputOutputOptions(cli, o);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "musictoy: " << e.what() << "\nRun with --help for the options.\n";
    return 2;
  }
  o.seedGiven = cli.count("--seed") > 0;
  o.soundsGiven = cli.count("--sounds") > 0;
  o.localeDirGiven = cli.count("--locale-dir") > 0;
  o.sizeGiven = cli.count("--size") > 0;
  return std::nullopt;
}

// The device's local clock from --clock: headless it follows the frames; in a window, the real
// seconds since the start.
void StartClock(const Options& o, AppServices& services) {
  std::function<double()> elapsed;
  if (o.host.headless) {
    elapsed = [] { return mt::Time::RealtimeSinceStartup(); };
  } else {
    const auto start = std::chrono::steady_clock::now();
    elapsed = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  }
  services.StartClock(*mt::DateTime::ParseLocal(o.clock), std::move(elapsed));
}

// Seed, folders, language, clock and link opener of the run, before any scene exists.
void ConfigureServices(Options& o, AppServices& services) {
  mt::Random::InitState(o.seedGiven ? o.seed : static_cast<uint64_t>(std::random_device{}()));
  if (!o.dataDir.empty()) mt::Files::SetDataDir(o.dataDir);
  if (!o.musicDir.empty()) mt::Files::SetMusicDir(o.musicDir);
  if (!o.lang.empty()) mt::Device::SetLanguageOverride(o.lang);
  // An installed copy finds its sound pack and translations beside itself, wherever it is started.
  const std::string installed = mt::AppPaths::InstalledDataDir();
  if (!o.soundsGiven && !installed.empty()) o.soundsDir = installed + "/Sounds";
  if (!o.localeDirGiven && !installed.empty()) o.localeDir = installed + "/locale";
  // The app's texts follow the device's language, or the one asked for on the command line.
  mt::Translation::Init("musictoy", o.localeDir, {"en", "ru"}, mt::Device::SystemLanguage(), !o.lang.empty());
  mt::Resources::SetSoundsDir(o.soundsDir);

  if (!o.clock.empty()) StartClock(o, services);
  // A headless run opens no browser: it names the link in the log instead.
  if (o.host.headless)
    services.UseUrlOpener([](const std::string& url) {
      mt::Log::Info("Link opened: " + url);
      return true;
    });
}

// Preferences, audio, microphone and adverts: what the scenes use from the first frame. The last
// minute of output is kept from the first screen with a recorder on (RecordSystem).
void StartSceneServices(const Options& o, AppServices& services) {
  services.OpenPreferences((std::filesystem::path(mt::Files::DataDir()) / "prefs.sqlite").string());
  // Nothing in the app reads the headless mix back from memory (--record-output streams it to a
  // file), so none of it is kept there.
  if (o.host.headless) mt::AudioEngine::SetOfflineOutputLimit(0);
  // The language chosen on the settings screen, unless the command line asks for one.
  if (o.lang.empty()) settings::ApplyLanguage(settings::StoredLanguage());
  // The output and block size chosen on the settings screen; a device that is gone falls back.
  services.StartAudio(o.host.headless ? mt::AudioBackend::Headless : mt::AudioBackend::Sdl,
                      settings::StoredBufferFrames(), settings::StoredAudioDevice());
  if (o.host.headless) {
    mt::Microphone::SetScriptedSource(o.mic);
    using R = mt::Microphone::Refusal;
    mt::Microphone::SetScriptedRefusal(o.micRefusal == "denied"    ? R::Denied
                                       : o.micRefusal == "missing" ? R::Missing
                                       : o.micRefusal == "failed"  ? R::Failed
                                                                   : R::None);
  }
  if (!o.recordOutput.empty()) mt::AudioEngine::RecordOutput(o.recordOutput);

  SimulatedMediationSdk& ads = services.StartAds(SimulatedNetworkSettings::From(o.ads));
  // Drawn by one view for the whole run, so no scene change can take the adverts off the screen.
  SimulatedAdsView::CreateKept(ads);
}

// For soak runs: what the mixer still holds once the last screen has run (bench/soak reads it).
void LogAudioStatsIfAsked() {
  if (std::getenv("MUSICTOY_AUDIO_STATS"))
    if (const mt::Mixer* mixer = mt::AudioEngine::GetMixer())
      mt::Log::Info("Audio at exit: " + std::to_string(mixer->BusyVoices()) + " voices busy, " +
                    std::to_string(mixer->DroppedPlays()) + " plays dropped");
}

// The engine's part of the run: scenes, the first one, and the host's loop; the exit code.
int RunEngine(const Options& o, AppServices& services) {
  mt::Engine engine;
  RegisterScenes(engine, o.ads);
  if (o.listScenes) {
    for (const std::string& name : engine.SceneNames()) std::cout << name << '\n';
    return 0;
  }
  if (!engine.HasScene(o.scene)) {
    std::cerr << "musictoy: there is no scene named '" << o.scene << "' (see --list-scenes)\n";
    return 2;
  }
  StartSceneServices(o, services);
  mt::HostOptions host = o.host;
  // The interface scale chosen on the settings screen sizes the window unless --size is given.
  if (!o.sizeGiven) {
    host.width = host.width * settings::StoredInterfaceScale() / 100;
    host.height = host.height * settings::StoredInterfaceScale() / 100;
  }
  engine.LoadScene(o.scene);
  const int code = mt::RunHost(engine, host);
  LogAudioStatsIfAsked();
  return code;
}

// Mesa's software GL (llvmpipe) wakes a thread per core for every frame it draws; the window
// mostly redraws small regions, which a few threads draw as fast with far fewer wake-ups. Set
// before any thread starts (setenv is not safe beside a reader); a value the user set stays.
void LimitSoftwareGlThreads() {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

int Run(int argc, char** argv) {
  Options o;
  if (const std::optional<int> code = ParseCommandLine(argc, argv, o)) return *code;
  if (!o.host.headless && !o.listScenes) {
    LimitSoftwareGlThreads();
    // Before any thread starts: the probe forks.
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    if (!(driver && *driver)) {
      const std::string gl = mt::ProbeGlRenderer();
      mt::Log::Info("Window OpenGL: " + (gl.empty() ? std::string("none") : gl));
      o.host.drawInMemory = mt::DrawWindowInMemory(driver, gl);
    }
  }

  // The run's service context: every class-wide facade (clocks, input, device, preferences, audio,
  // adverts) works on its state from here on. It outlives every scene object (adapters unsubscribe
  // from the advert service when destroyed): the engine goes first, then the services stop in the
  // reverse order of their starts.
  AppServices services;
  ConfigureServices(o, services);
  return RunEngine(o, services);
}

}  // namespace

}  // namespace musictoy

int main(int argc, char** argv) {
  // The window's class (WM_CLASS, the Wayland app id) names the desktop entry whatever the
  // program file is called; set before any thread could read the environment. A value the user
  // set stays.
  setenv("SDL_VIDEO_X11_WMCLASS", "musictoy", 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "io.github.musictoy", 0);
  // Decoding and screens catch what they can; anything left is reported instead of an abort.
  try {
    return musictoy::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "musictoy: out of memory; stopping\n";
    return 3;
  }
}
