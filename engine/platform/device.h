#pragma once
// Facts about the device the app runs on, and the few things it asks of the desktop:
// screen size, screen sleep, the user's language, and opening links.
#include <functional>
#include <string>
#include <vector>

namespace mt {

class Device {
 public:
  static constexpr int NeverSleep = -1;
  // The desktop's own screen-saver setting; the value before anyone sets one.
  static constexpr int SystemSetting = -2;

  // Pixels of the app's window; set by the backend when the window is created or resized.
  static int ScreenWidth();
  static int ScreenHeight();
  static void SetScreenSize(int width, int height);

  // Seconds of inactivity before the screen may sleep, NeverSleep or SystemSetting.
  static int SleepTimeout();
  // The listener hears every change of value (the SDL backend turns the screen saver on or off).
  static void SetSleepTimeout(int timeout);
  static void SetSleepTimeoutListener(std::function<void(int)> listener);

  // Asks the window to take a size (pixels); the window backend applies each request once, in
  // its next event pump (not in fullscreen). Headless runs keep their size.
  static void RequestWindowSize(int width, int height);
  struct WindowSizeRequest {
    int width = 0, height = 0;
    int serial = 0;  // counts the requests; 0: none yet
  };
  static WindowSizeRequest RequestedWindowSize();

  // Two-letter lower-case language code from LANGUAGE, LC_ALL, LC_MESSAGES, LANG (the first
  // usable one), e.g. "ru" for "ru_RU.UTF-8"; "en" when none is usable. The override wins.
  static std::string SystemLanguage();
  // An empty code removes the override.
  static void SetLanguageOverride(const std::string& code);

  // Hands an http, https, tg or mailto link to the opener without waiting for it. Anything
  // else, and anything starting with '-', is refused with a warning. True when handed over.
  static bool OpenURL(const std::string& url);
  // Shows a folder in the desktop's file manager: its file:// link goes to the same opener as
  // OpenURL's links (which refuses file links, so a link in content can never open a file). The
  // folder must exist; false, with a warning, when it does not or the opener refused it.
  static bool OpenFolder(const std::string& path);
  // Hands a file the app has just saved (a recording) to the user. In a browser tab the page's files
  // are out of the user's reach, so the browser offers it as a download under its own name (the file
  // stays in the page's storage as well); on the desktop it is in the user's folder already and
  // nothing happens. The file is read here, once, on the caller's thread.
  static void OfferSavedFile(const std::string& path);
  // True when OpenURL would hand `url` over.
  static bool IsOpenableUrl(const std::string& url);
  // Replaces how links are opened (tests, headless runs); nullptr restores the spawning opener.
  static void SetUrlOpener(std::function<bool(const std::string&)> opener);
  // The program the spawning opener runs, looked up on PATH; default "xdg-open".
  static void SetOpenerProgram(const std::string& program);
  // The argument vector the spawning opener runs: {program, url}, the link as one argument.
  static std::vector<std::string> OpenerArguments(const std::string& program, const std::string& url);
  // Reaps opener processes that have finished; OpenURL also does this on each call.
  static void ReapOpeners();
  // Blocks until every opener process started so far has finished (tests and shutdown).
  static void WaitForOpeners();
};

}  // namespace mt
