#include "engine/input/input.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/touch_pad.h"

namespace mt {
namespace {

struct RawTouch {
  int finger;
  TouchPhase phase;
  Vec2 position;
  double time;
};

struct RawKey {
  std::string name;
  bool down;
  double time;
};

struct Finger {
  int id = 0;
  Vec2 position;
  Vec2 previous;
  TouchPhase phase = TouchPhase::Began;
  bool changed = false;  // began or ended during this frame's NewFrame
  double time = 0;       // of the event that changed it
};

struct InputState {
  std::vector<RawTouch> touchQueue;
  std::vector<RawKey> keyQueue;
  std::vector<Finger> fingers;  // in order of arrival
  std::vector<Touch> touches;
  std::set<std::string, std::less<>> held, down, up;
  std::map<std::string, double, std::less<>> keyTimes;  // of this frame's changes
  double dispatchedTime = -1;
  Vec2 mouseAxes;
  std::vector<TouchPad*> pads;
  bool mousePresent = false;
  Vec2 mousePosition;
};

InputState& S() {
  static InputState s;
  return s;
}

Finger* FindFinger(int id) {
  for (Finger& f : S().fingers)
    if (f.id == id) return &f;
  return nullptr;
}

void ProcessTouches() {
  InputState& s = S();
  std::erase_if(s.fingers, [](const Finger& f) {
    return f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled;
  });
  for (Finger& f : s.fingers) {
    f.previous = f.position;
    f.changed = false;
  }
  std::vector<RawTouch> kept;
  std::set<int> blocked;  // fingers whose remaining events wait for the next frame
  for (const RawTouch& e : s.touchQueue) {
    if (blocked.count(e.finger)) {
      kept.push_back(e);
      continue;
    }
    Finger* f = FindFinger(e.finger);
    switch (e.phase) {
      case TouchPhase::Began:
        if (f && f->changed) {  // it ended this frame: the new press is the next frame's
          blocked.insert(e.finger);
          kept.push_back(e);
        } else if (f) {
          f->position = e.position;  // a second "down" of a finger already down is a move
        } else {
          Finger n;
          n.id = e.finger;
          n.position = n.previous = e.position;
          n.phase = TouchPhase::Began;
          n.changed = true;
          n.time = e.time;
          s.fingers.push_back(n);
        }
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (f) f->position = e.position;
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        if (!f) break;
        if (f->changed) {  // began this frame: it must be seen down for one frame first
          blocked.insert(e.finger);
          kept.push_back(e);
          break;
        }
        f->position = e.position;
        f->phase = e.phase;
        f->changed = true;
        f->time = e.time;
        break;
    }
  }
  s.touchQueue = std::move(kept);

  s.touches.clear();
  const float dt = Time::UnscaledDeltaTime();
  for (Finger& f : s.fingers) {
    if (!f.changed) f.phase = f.position == f.previous ? TouchPhase::Stationary : TouchPhase::Moved;
    Touch t;
    t.fingerId = f.id;
    t.position = f.position;
    t.deltaPosition = f.phase == TouchPhase::Began ? Vec2{} : f.position - f.previous;
    t.deltaTime = dt;
    t.phase = f.phase;
    t.time = f.changed ? f.time : Time::RealtimeSinceStartup();
    s.touches.push_back(t);
  }
}

void ProcessKeys() {
  InputState& s = S();
  s.down.clear();
  s.up.clear();
  s.keyTimes.clear();
  std::vector<RawKey> kept;
  std::set<std::string> changed;
  for (RawKey& e : s.keyQueue) {
    if (changed.count(e.name)) {
      kept.push_back(std::move(e));
      continue;
    }
    if (e.down && !s.held.count(e.name)) {
      s.held.insert(e.name);
      s.down.insert(e.name);
      s.keyTimes[e.name] = e.time;
      changed.insert(e.name);
    } else if (!e.down && s.held.count(e.name)) {
      s.held.erase(e.name);
      s.up.insert(e.name);
      s.keyTimes[e.name] = e.time;
      changed.insert(e.name);
    }
  }
  s.keyQueue = std::move(kept);
}

void ProcessAxes() {
  InputState& s = S();
  s.mouseAxes = {};
  TouchPad* pad = nullptr;
  for (TouchPad* p : s.pads)
    if (p->isActiveAndEnabled()) {
      pad = p;
      break;
    }
  if (!pad) return;
  for (const Touch& t : s.touches)
    if (t.phase == TouchPhase::Moved) {
      s.mouseAxes = {t.deltaPosition.x * pad->sensitivity.x, t.deltaPosition.y * pad->sensitivity.y};
      return;
    }
}

}  // namespace

const char* TouchPhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began: return "Began";
    case TouchPhase::Moved: return "Moved";
    case TouchPhase::Stationary: return "Stationary";
    case TouchPhase::Ended: return "Ended";
    case TouchPhase::Canceled: return "Canceled";
  }
  return "?";
}

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
  const auto& t = S().touches;
  if (index < 0 || index >= static_cast<int>(t.size())) {
    Log::Error("Input.GetTouch: index " + std::to_string(index) + " is out of range (" +
               std::to_string(t.size()) + " touches)");
    return {};
  }
  return t[index];
}

const std::vector<Touch>& Input::touches() { return S().touches; }

bool Input::GetKey(std::string_view name) { return S().held.count(name) > 0; }
bool Input::GetKeyDown(std::string_view name) { return S().down.count(name) > 0; }
bool Input::GetKeyUp(std::string_view name) { return S().up.count(name) > 0; }

float Input::GetAxis(std::string_view name) {
  if (name == "Mouse X") return S().mouseAxes.x;
  if (name == "Mouse Y") return S().mouseAxes.y;
  return 0;
}

double Input::GetKeyTime(std::string_view name) {
  auto it = S().keyTimes.find(name);
  return it != S().keyTimes.end() ? it->second : Time::RealtimeSinceStartup();
}

double Input::CurrentEventTime() {
  const double t = S().dispatchedTime;
  return t >= 0 ? t : Time::RealtimeSinceStartup();
}

double Input::SetDispatchedEventTime(double time) {
  const double previous = S().dispatchedTime;
  S().dispatchedTime = time;
  return previous;
}

bool Input::mousePresent() { return S().mousePresent; }
Vec2 Input::mousePosition() { return S().mousePosition; }

namespace {
double EventTime(double time) { return time >= 0 ? time : Time::RealtimeSinceStartup(); }
}  // namespace

void Input::FeedTouch(int fingerId, TouchPhase phase, Vec2 position, double time) {
  S().touchQueue.push_back({fingerId, phase, position, EventTime(time)});
}

void Input::FeedKey(std::string_view name, bool down, double time) {
  S().keyQueue.push_back({std::string(name), down, EventTime(time)});
}

void Input::FeedMousePosition(Vec2 position) {
  S().mousePresent = true;
  S().mousePosition = position;
}

void Input::FeedMouseLeft() { S().mousePresent = false; }

void Input::NewFrame() {
  ProcessTouches();
  ProcessKeys();
  ProcessAxes();
}

void Input::Reset() {
  std::vector<TouchPad*> pads = std::move(S().pads);
  S() = InputState{};
  S().pads = std::move(pads);  // pads unregister themselves when disabled
}

void Input::RegisterTouchPad(TouchPad* pad) {
  auto& p = S().pads;
  if (std::find(p.begin(), p.end(), pad) == p.end()) p.push_back(pad);
}

void Input::UnregisterTouchPad(TouchPad* pad) { std::erase(S().pads, pad); }

}  // namespace mt
