// The desktop backend: an SDL window and renderer, the event pump, measured frame times.
//
// Frames are paced by waiting for events, not by vsync: after a frame is presented (without
// waiting for the display) the thread sleeps in SDL_WaitEventTimeout until the next frame is due,
// so a press that arrives in between wakes it and is handled at once.
//
// In a browser tab the window is the page's canvas and the thread is the page's: the wait returns
// to the browser (emscripten_sleep, under ASYNCIFY) so it can show the frame and run the events,
// SDL's audio callback and the timers; the events that came meanwhile are then handled at once.
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include "engine/backend/host_backend.h"
#include "engine/backend/screenshot.h"
#include "engine/backend/sdl/sdl_draw.h"
#include "engine/backend/sdl/surface_draw.h"
#include "engine/backend/ttf_text.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/midi.h"
#include "engine/platform/device.h"
#include "engine/platform/translation.h"
#include "engine/render/draw_list.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/theme.h"
#include "engine/ui/canvas.h"

namespace mt {
namespace {

// The key that switches the window between fullscreen and a window.
constexpr const char* kFullscreenKey = "f11";

// The SDL event that says a MIDI note has arrived (registered when the window opens).
std::atomic<Uint32> g_midiEvent{0};

// Keys are named by their place on the keyboard: the name of the scancode, which is the key a US
// layout has there. Keys without a place of their own fall back to what they type.
std::string KeyName(const SDL_Keysym& key) {
  std::string name = key.scancode != SDL_SCANCODE_UNKNOWN ? SDL_GetScancodeName(key.scancode) : "";
  if (name.empty()) name = SDL_GetKeyName(key.sym);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The capital a keycap shows for a small letter: Latin, Latin-1 and Cyrillic.
uint32_t Capital(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// What the user's layout has at the place of the key `name` (a scancode name).
std::string LayoutLabel(std::string_view name) {
  const std::string n(name);
  const SDL_Scancode place = SDL_GetScancodeFromName(n.c_str());
  const SDL_Keycode key = place != SDL_SCANCODE_UNKNOWN ? SDL_GetKeyFromScancode(place) : SDLK_UNKNOWN;
  if (key == SDLK_UNKNOWN) return n;
  // SDL names the control keys (Delete, Space, Return) and writes a character key as UTF-8.
  if (!(key & SDLK_SCANCODE_MASK)) return SDL_GetKeyName(static_cast<SDL_Keycode>(Capital(static_cast<uint32_t>(key))));
  return SDL_GetKeyName(key);
}

// Decoration (glows, pulses, the record's idle spin) steps at this rate in a window, and rests
// once nobody has touched the app for this long.
constexpr double kDecorativeHz = 20;
constexpr double kDecorativeRestSeconds = 6;
// Once the picture has not changed for this many frames, frames come at the quiet rate until it
// changes again or the user does something: a change nobody caused (a timer, a gift becoming ready)
// shows a few hundredths of a second later, and input is still handled the moment it arrives.
constexpr int kQuietAfterFrames = 30;
constexpr double kQuietHz = 20;

class SdlBackend : public HostBackend {
 public:
  explicit SdlBackend(const HostOptions& o) : o_(o) {}
  ~SdlBackend() override {
    if (started_) {
      Input::SetKeyLabeler(nullptr);
      Input::SetBackendKeys({});
    }
    MidiInput::SetArrivalWaker(nullptr);
    draw_.reset();
    surface_.reset();
    text_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (clockInstalled_) {
      Time::SetDecorativePace(0, 0);
      Time::SetWallClock(nullptr);
    }
  }

  bool Open() override {
    // Mouse and touch screen are kept apart: the mouse is finger 0, real fingers count from 1.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The screen saver follows the device's sleep time-out, not SDL's default of holding it off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      Log::Error(std::string("The window couldn't be opened: ") + SDL_GetError());
      return false;
    }
    started_ = true;
    Input::SetBackendKeys({{kFullscreenKey, TrMark("Full screen on or off")}});
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("musictoy", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o_.width, o_.height, flags);
    if (!window_) {
      Log::Error(std::string("The window couldn't be opened: ") + SDL_GetError());
      return false;
    }
    SetWindowIcon();
    text_ = std::make_unique<TtfText>();
    // SDL's own framebuffer, not one it would make of a texture of an OpenGL renderer. A window
    // system without one (Wayland, in SDL 2.26) is drawn through a renderer after all.
    if (o_.drawInMemory) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (o_.drawInMemory && SDL_GetWindowSurface(window_)) {
      surface_ = std::make_unique<SurfaceDraw>(window_, text_.get());
      Log::Info("Window picture: drawn in memory and put on the window's surface");
    } else if (!OpenRenderer()) {
      return false;
    }
    Time::SetWallClock(&Time::SteadyWallClock);
    clockInstalled_ = true;
    Time::SetDecorativePace(kDecorativeHz, kDecorativeRestSeconds);
    Input::SetKeyLabeler(LayoutLabel);
    // A controller's note wakes the wait for the next frame, as a key does.
    midiEvent_ = SDL_RegisterEvents(1);
    if (midiEvent_ != static_cast<Uint32>(-1)) {
      g_midiEvent.store(midiEvent_);
      MidiInput::SetArrivalWaker(&WakeForMidi);
    }
    last_ = SDL_GetPerformanceCounter();
    SDL_ShowWindow(window_);
    return true;
  }

  // No vsync: a present that waits for the display would hold the thread where no event can wake it.
  bool OpenRenderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      Log::Error(std::string("The window's renderer couldn't be made: ") + SDL_GetError());
      return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
      Log::Info(std::string("Window renderer: ") + info.name +
                ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : ", no vsync"));
    draw_ = std::make_unique<SdlDraw>(renderer_, text_.get());
    return true;
  }

  bool PumpEvents(const std::function<void()>& arrived) override {
    UpdateScreenSaver();
    ApplyWindowSizeRequest();
    UpdateLetterbox();
    SDL_Event e;
#ifdef __EMSCRIPTEN__
    // The browser gets the thread at least once a frame, however late the frame is.
    for (bool yielded = false;;) {
      while (SDL_PollEvent(&e)) {
        if (IsActivity(e)) WakeUp();
        const Handled h = Handle(e);
        if (h == Handled::Quit) return false;
        if (h == Handled::Press && arrived) arrived();
      }
      const double left = deadline_ - Time::SteadyWallClock();
      if (left <= 0 && yielded) return true;
      emscripten_sleep(static_cast<unsigned>(std::max(0.0, left * 1000)));
      yielded = true;
    }
#else
    for (;;) {
      const double left = deadline_ - Time::SteadyWallClock();
      const int ms = static_cast<int>(left * 1000);
      bool got = ms >= 1 ? SDL_WaitEventTimeout(&e, ms) != 0 : SDL_PollEvent(&e) != 0;
      if (!got) {
        if (left <= 0) return true;
        if (ms < 1) std::this_thread::sleep_for(std::chrono::duration<double>(left));
        continue;
      }
      if (IsActivity(e)) WakeUp();
      const Handled h = Handle(e);
      if (h == Handled::Quit) return false;
      if (h == Handled::Press && arrived) arrived();
    }
#endif
  }

 private:
  enum class Handled { Other, Press, Quit };

  // Something the user did: what wakes decoration from its rest.
  bool IsActivity(const SDL_Event& e) const {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEWHEEL:
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: return true;
      default: return midiEvent_ != static_cast<Uint32>(-1) && e.type == midiEvent_;
    }
  }

  static void WakeForMidi() {
    SDL_Event e{};
    e.type = g_midiEvent.load();
    SDL_PushEvent(&e);  // safe on any thread
  }

  // The user did something: decoration wakes, and the next frame comes at the full rate.
  void WakeUp() {
    Time::NoteActivity();
    quietFrames_ = 0;
    deadline_ = std::min(deadline_, frameWall_ + 1.0 / std::max(1.0, o_.fps));
  }

  Handled Handle(const SDL_Event& e) {
    if (midiEvent_ != static_cast<Uint32>(-1) && e.type == midiEvent_) return Handled::Press;
    switch (e.type) {
      case SDL_QUIT: return Handled::Quit;
      case SDL_KEYDOWN: {
        if (e.key.repeat) break;
        const std::string name = KeyName(e.key.keysym);
        if (name == kFullscreenKey) ToggleFullscreen();
        Input::FeedKey(name, true);
        return Handled::Press;
      }
      case SDL_KEYUP: Input::FeedKey(KeyName(e.key.keysym), false); return Handled::Press;
      case SDL_KEYMAPCHANGED: Input::KeyLabelsChanged(); break;
      // SDL starts text input with the window on a desktop: what the layout types arrives here.
      case SDL_TEXTINPUT: Input::FeedText(e.text.text); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = true;
        Input::FeedMousePosition(FromWindow(e.button.x, e.button.y));
        Input::FeedTouch(0, TouchPhase::Began, FromWindow(e.button.x, e.button.y));
        return Handled::Press;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        Input::FeedMousePosition(FromWindow(e.motion.x, e.motion.y));
        if (mouseDown_) Input::FeedTouch(0, TouchPhase::Moved, FromWindow(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        Input::FeedTouch(0, TouchPhase::Ended, FromWindow(e.button.x, e.button.y));
        return Handled::Press;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP: OnFinger(e.tfinger, e.type); return Handled::Press;
      case SDL_FINGERMOTION: OnFinger(e.tfinger, e.type); break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) Input::FeedMouseLeft();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && mouseDown_) {
          mouseDown_ = false;
          Input::FeedTouch(0, TouchPhase::Canceled, Input::MousePosition());
          return Handled::Press;
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateLetterbox();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
          stale_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET: stale_ = true; break;
      case SDL_RENDER_DEVICE_RESET:  // every texture is gone with the device
        if (renderer_) draw_ = std::make_unique<SdlDraw>(renderer_, text_.get());
        stale_ = true;
        break;
      default: break;
    }
    return Handled::Other;
  }

 public:
  double FrameDelta() override {
    const Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - last_) / static_cast<double>(SDL_GetPerformanceFrequency());
    last_ = now;
    if (first_) {
      first_ = false;
      dt = 1.0 / o_.fps;
    }
    // The next frame is due one period after this one was; after a stall the count starts again.
    const double wall = Time::SteadyWallClock();
    const double fps = std::max(1.0, o_.fps);
    const double period = quietFrames_ >= kQuietAfterFrames ? 1.0 / std::min(fps, kQuietHz) : 1.0 / fps;
    frameWall_ = wall;
    deadline_ = std::max(deadline_ + period, wall);
    return dt;
  }

  // A frame that looks exactly like the one on screen is not drawn again, and one that differs is
  // drawn only where it does: drawing costs the most of a frame on a software GL, time in which no
  // press can be handled.
  void Present() override {
    if (stale_) surface_ ? surface_->Invalidate() : draw_->Invalidate();
    stale_ = false;
    bool shown = false;
    if (surface_) {
      shown = surface_->Show(BuildDrawList());
    } else if (draw_->Show(BuildDrawList(), box_)) {
      SDL_RenderPresent(renderer_);
      shown = true;
    }
    if (shown) {
      quietFrames_ = 0;
#ifdef __EMSCRIPTEN__
      // The page learns when the app's first frame is on the canvas.
      if (!presented_) EM_ASM(if (Module.onFirstFrame) Module.onFirstFrame(););
#endif
      presented_ = true;
    } else {
      quietFrames_ = std::min(quietFrames_ + 1, kQuietAfterFrames);
    }
  }

  bool Screenshot(const std::string& path) override {
    UpdateLetterbox();
    return WriteScreenshot(path, box_.windowWidth, box_.windowHeight, text_.get());
  }

 private:
  // The theme's icon, drawn for the window manager's title bar and task switcher.
  void SetWindowIcon() {
    const Image icon = MakeAppIcon(64);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.Pixel(0, 0)), icon.Width(), icon.Height(), 32,
                                           icon.Width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  void UpdateLetterbox() {
    int ow = 0, oh = 0, ww = 0, wh = 0;
    if (renderer_)
      SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    else
      SDL_GetWindowSizeInPixels(window_, &ow, &oh);
    SDL_GetWindowSize(window_, &ww, &wh);
    const Letterbox fresh = Letterbox::Fit(ow, oh);
    if (fresh.windowWidth != box_.windowWidth || fresh.windowHeight != box_.windowHeight) stale_ = true;
    box_ = fresh;
    pointScale_ = ww > 0 ? static_cast<float>(ow) / ww : 1.0f;
  }

  // Window points (mouse) to canvas pixels.
  Vec2 FromWindow(int x, int y) const { return box_.WindowToCanvas({x * pointScale_, y * pointScale_}); }

  void OnFinger(const SDL_TouchFingerEvent& f, Uint32 type) {
    const Vec2 p = box_.WindowToCanvas({f.x * box_.windowWidth, f.y * box_.windowHeight});
    if (type == SDL_FINGERDOWN) {
      int id = 1;
      for (bool taken = true; taken; ++id) {
        taken = false;
        for (auto& [sdlId, ours] : fingers_) taken = taken || ours == id;
        if (!taken) break;
      }
      fingers_[f.fingerId] = id;
      Input::FeedTouch(id, TouchPhase::Began, p);
      return;
    }
    auto it = fingers_.find(f.fingerId);
    if (it == fingers_.end()) return;
    if (type == SDL_FINGERMOTION) {
      Input::FeedTouch(it->second, TouchPhase::Moved, p);
    } else {
      Input::FeedTouch(it->second, TouchPhase::Ended, p);
      fingers_.erase(it);
    }
  }

  void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // A size the app asked for (the settings' interface scale), once; fullscreen keeps the screen's.
  void ApplyWindowSizeRequest() {
    const Device::WindowSizeRequest r = Device::RequestedWindowSize();
    if (r.serial == sizeRequestApplied_) return;
    sizeRequestApplied_ = r.serial;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) return;
    SDL_SetWindowSize(window_, r.width, r.height);
    UpdateLetterbox();
  }

  void UpdateScreenSaver() {
    const bool keepOn = Device::SleepTimeout() == -1;
    if (keepOn == screenHeld_) return;
    screenHeld_ = keepOn;
    if (keepOn)
      SDL_DisableScreenSaver();
    else
      SDL_EnableScreenSaver();
  }

  HostOptions o_;
  bool started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<TtfText> text_;
  std::unique_ptr<SdlDraw> draw_;         // through the renderer
  std::unique_ptr<SurfaceDraw> surface_;  // or in memory, onto the window's surface
  Letterbox box_;
  float pointScale_ = 1;
  Uint64 last_ = 0;
  double deadline_ = 0;   // wall time the coming frame is due
  double frameWall_ = 0;  // wall time the last frame began
  int quietFrames_ = 0;   // frames in a row that changed nothing on screen (counted up to kQuietAfterFrames)
  bool stale_ = true;     // the window must be drawn again whatever the list
  bool clockInstalled_ = false;
  Uint32 midiEvent_ = static_cast<Uint32>(-1);
  bool first_ = true;
  bool presented_ = false;  // a frame has been drawn
  bool mouseDown_ = false;
  bool screenHeld_ = false;
  int sizeRequestApplied_ = 0;
  std::map<SDL_FingerID, int> fingers_;
};

}  // namespace

std::unique_ptr<HostBackend> MakeSdlBackend(const HostOptions& options) {
  return std::make_unique<SdlBackend>(options);
}

}  // namespace mt
