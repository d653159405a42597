#include "engine/input/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/core/time.h"
#include "engine/input/touch_pad.h"

namespace mt {
namespace {

// `change`: the event will be a Began/Ended/Canceled or key change once a frame shows it (decided
// when it is fed, from the stream of events so far, exactly as NewFrame decides later).
// `early`: it was delivered on arrival.
struct RawTouch {
  int finger;
  TouchPhase phase;
  Vec2 position;
  double time;
  bool change = false;
  bool early = false;
};

struct RawKey {
  std::string name;
  bool down;
  double time;
  bool change = false;
  bool early = false;
};

struct Finger {
  int id = 0;
  Vec2 position;
  Vec2 previous;
  TouchPhase phase = TouchPhase::Began;
  bool changed = false;  // began or ended during this frame's NewFrame
  bool early = false;    // that change was delivered on arrival
  double time = 0;
};

// The run's input, in the current service context.
struct InputState : ServiceContext::State {
  std::vector<RawTouch> touchQueue;
  std::vector<RawKey> keyQueue;
  std::vector<Finger> fingers;  // in order of arrival
  std::vector<Touch> touches;
  std::set<std::string, std::less<>> held, down, up;
  Vec2 mouseAxes;
  std::vector<TouchPad*> pads;
  bool mousePresent = false;
  Vec2 mousePosition;
  std::set<int> streamDown;                       // fingers down after every event fed
  std::set<std::string, std::less<>> streamHeld;  // keys held after every event fed
  std::map<std::string, double, std::less<>> keyTime;
  std::vector<std::pair<int, Input::KeyListener>> keyListeners;
  int nextListener = 1;
  std::vector<RawKey> toAnnounce;  // this frame's key changes not yet delivered
  float pressVelocity = 1.0f;
  std::string textQueue;  // typed since the last frame
  std::string text;       // this frame's
};

InputState& S() { return ServiceContext::Get<InputState>(); }

// How key labels are found: the backend's, kept apart so that Reset leaves them.
struct KeyLabels : ServiceContext::State {
  std::function<std::string(std::string_view)> labeler;
  int version = 0;
};

KeyLabels& Labels() { return ServiceContext::Get<KeyLabels>(); }

Finger* FindFinger(int id) {
  for (Finger& f : S().fingers)
    if (f.id == id) return &f;
  return nullptr;
}

// A finger that went down with `e`, seen as Began this frame.
void AddFinger(InputState& s, const RawTouch& e) {
  Finger n;
  n.id = e.finger;
  n.position = n.previous = e.position;
  n.phase = TouchPhase::Began;
  n.changed = true;
  n.early = e.early;
  n.time = e.time;
  s.fingers.push_back(n);
}

// Applies one queued event to its finger; false when it must wait for the next frame.
bool ApplyTouch(InputState& s, const RawTouch& e) {
  Finger* f = FindFinger(e.finger);
  switch (e.phase) {
    case TouchPhase::Began:
      if (f && f->changed) return false;  // it ended this frame: the new press is the next frame's
      if (f) {
        f->position = e.position;  // a second "down" of a finger already down is a move
        f->time = e.time;
      } else {
        AddFinger(s, e);
      }
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (f) {
        f->position = e.position;
        f->time = e.time;
      }
      break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      if (!f) break;
      if (f->changed) return false;  // began this frame: it must be seen down for one frame first
      f->position = e.position;
      f->phase = e.phase;
      f->changed = true;
      f->early = e.early;
      f->time = e.time;
      break;
  }
  return true;
}

// This frame's touches from the fingers after the queue was applied.
void PublishTouches(InputState& s) {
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
    t.time = f.time;
    t.deliveredOnArrival = f.changed && f.early;
    s.touches.push_back(t);
  }
}

void ProcessTouches() {
  InputState& s = S();
  std::erase_if(s.fingers,
                [](const Finger& f) { return f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled; });
  for (Finger& f : s.fingers) {
    f.previous = f.position;
    f.changed = false;
  }
  std::vector<RawTouch> kept;
  std::set<int> blocked;  // fingers whose remaining events wait for the next frame
  for (const RawTouch& e : s.touchQueue) {
    if (blocked.count(e.finger) || !ApplyTouch(s, e)) {
      blocked.insert(e.finger);
      kept.push_back(e);
    }
  }
  s.touchQueue = std::move(kept);
  PublishTouches(s);
}

void ProcessKeys() {
  InputState& s = S();
  s.down.clear();
  s.up.clear();
  std::vector<RawKey> kept;
  std::set<std::string> changed;
  for (RawKey& e : s.keyQueue) {
    if (changed.count(e.name)) {
      kept.push_back(std::move(e));
      continue;
    }
    const bool applies = e.down ? !s.held.count(e.name) : s.held.count(e.name) > 0;
    if (!applies) continue;
    if (e.down) {
      s.held.insert(e.name);
      s.down.insert(e.name);
    } else {
      s.held.erase(e.name);
      s.up.insert(e.name);
    }
    changed.insert(e.name);
    s.keyTime.insert_or_assign(e.name, e.time);
    if (!e.early) s.toAnnounce.push_back(e);
  }
  s.keyQueue = std::move(kept);
}

void ProcessAxes() {
  InputState& s = S();
  s.mouseAxes = {};
  TouchPad* pad = nullptr;
  for (TouchPad* p : s.pads)
    if (p->IsActiveAndEnabled()) {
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

double Stamp(double time) { return time == Input::kNow ? Time::RealtimeNow() : time; }

void AnnounceKey(const RawKey& k) {
  Time::EventScope scope(k.time);
  // By index and id: a listener may add or remove listeners.
  auto& list = S().keyListeners;
  for (size_t i = 0; i < list.size(); ++i) {
    Input::KeyListener fn = list[i].second;
    fn(k.name, k.down);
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

int Input::TouchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
  const auto& t = S().touches;
  if (index < 0 || index >= static_cast<int>(t.size())) {
    Log::Error("Input.GetTouch: index " + std::to_string(index) + " is out of range (" + std::to_string(t.size()) +
               " touches)");
    return {};
  }
  return t[index];
}

const std::vector<Touch>& Input::Touches() { return S().touches; }

bool Input::GetKey(std::string_view name) { return S().held.count(name) > 0; }
bool Input::GetKeyDown(std::string_view name) { return S().down.count(name) > 0; }
bool Input::GetKeyUp(std::string_view name) { return S().up.count(name) > 0; }

float Input::GetAxis(std::string_view name) {
  if (name == "Mouse X") return S().mouseAxes.x;
  if (name == "Mouse Y") return S().mouseAxes.y;
  return 0;
}

std::string Input::KeyLabel(std::string_view name) {
  if (Labels().labeler) return Labels().labeler(name);
  std::string label(name);
  if (label.size() == 1) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

int Input::KeyLabelsVersion() { return Labels().version; }

void Input::SetKeyLabeler(std::function<std::string(std::string_view)> labeler) {
  Labels().labeler = std::move(labeler);
  KeyLabelsChanged();
}

void Input::KeyLabelsChanged() { ++Labels().version; }

bool Input::MousePresent() { return S().mousePresent; }
Vec2 Input::MousePosition() { return S().mousePosition; }

void Input::FeedTouch(int fingerId, TouchPhase phase, Vec2 position, double time) {
  InputState& s = S();
  RawTouch e{fingerId, phase, position, Stamp(time)};
  if (phase == TouchPhase::Began)
    e.change = s.streamDown.insert(fingerId).second;
  else if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled)
    e.change = s.streamDown.erase(fingerId) > 0;
  s.touchQueue.push_back(e);
}

void Input::FeedKey(std::string_view name, bool down, double time) {
  InputState& s = S();
  RawKey e{std::string(name), down, Stamp(time)};
  if (down)
    e.change = s.streamHeld.insert(e.name).second;
  else if (auto it = s.streamHeld.find(name); it != s.streamHeld.end()) {
    s.streamHeld.erase(it);
    e.change = true;
  }
  s.keyQueue.push_back(std::move(e));
}

double Input::GetKeyTime(std::string_view name) {
  auto it = S().keyTime.find(name);
  return it == S().keyTime.end() ? std::nan("") : it->second;
}

double Input::CurrentEventTime() {
  const double t = Time::DispatchedEventTime();
  return std::isnan(t) ? Time::RealtimeSinceStartup() : t;
}

float Input::CurrentPressVelocity() { return S().pressVelocity; }

Input::PressVelocityScope::PressVelocityScope(float velocity) : saved_(S().pressVelocity) {
  S().pressVelocity = std::clamp(velocity, 0.0f, 1.0f);
}

Input::PressVelocityScope::~PressVelocityScope() { S().pressVelocity = saved_; }

int Input::AddKeyListener(KeyListener listener) {
  const int id = S().nextListener++;
  S().keyListeners.emplace_back(id, std::move(listener));
  return id;
}

void Input::RemoveKeyListener(int id) {
  std::erase_if(S().keyListeners, [id](const auto& l) { return l.first == id; });
}

bool Input::DispatchArrivals(const std::function<void(const Touch&)>& onTouch) {
  InputState& s = S();
  // Touches and keys each keep their order; between frames they arrive one at a time.
  bool any = false;
  for (size_t i = 0; i < s.touchQueue.size(); ++i) {
    RawTouch& e = s.touchQueue[i];
    if (!e.change || e.early) continue;
    e.early = true;
    any = true;
    Touch t;
    t.fingerId = e.finger;
    t.position = e.position;
    t.phase = e.phase;
    t.time = e.time;
    t.deliveredOnArrival = true;
    Time::EventScope scope(e.time);
    if (onTouch) onTouch(t);
  }
  for (size_t i = 0; i < s.keyQueue.size(); ++i) {
    if (!s.keyQueue[i].change || s.keyQueue[i].early) continue;
    s.keyQueue[i].early = true;
    any = true;
    const RawKey k = s.keyQueue[i];  // a listener may feed more events
    AnnounceKey(k);
  }
  return any;
}

void Input::FeedMousePosition(Vec2 position) {
  S().mousePresent = true;
  S().mousePosition = position;
}

void Input::FeedMouseLeft() { S().mousePresent = false; }

void Input::FeedText(std::string_view text) { S().textQueue += text; }

const std::string& Input::InputString() { return S().text; }

void Input::NewFrame() {
  S().text = std::move(S().textQueue);
  S().textQueue.clear();
  ProcessTouches();
  ProcessKeys();
  ProcessAxes();
  std::vector<RawKey> keys = std::move(S().toAnnounce);
  S().toAnnounce.clear();
  for (const RawKey& k : keys) AnnounceKey(k);
}

void Input::Reset() {
  std::vector<TouchPad*> pads = std::move(S().pads);
  auto listeners = std::move(S().keyListeners);
  const int next = S().nextListener;
  const float velocity = S().pressVelocity;
  S() = InputState{};
  S().pressVelocity = velocity;             // a press being delivered keeps its velocity
  S().pads = std::move(pads);               // pads unregister themselves when disabled
  S().keyListeners = std::move(listeners);  // so do key listeners
  S().nextListener = next;
}

void Input::RegisterTouchPad(TouchPad* pad) {
  auto& p = S().pads;
  if (std::find(p.begin(), p.end(), pad) == p.end()) p.push_back(pad);
}

void Input::UnregisterTouchPad(TouchPad* pad) { std::erase(S().pads, pad); }

}  // namespace mt
