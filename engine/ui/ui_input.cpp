#include "engine/ui/ui_input.h"

#include <map>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/slider.h"
#include "engine/ui/widget.h"

namespace mt {
namespace {

struct DispatchState {
  std::map<int, Ref<GameObject>> pressed;
  Ref<GameObject> hovered;
  const Touch* current = nullptr;
  int arrivalHook = 0;
  int frameHook = 0;
};

DispatchState& S() {
  static DispatchState s;
  return s;
}

template <class F>
void SendToComponents(GameObject* o, F&& message) {
  if (!o) return;
  std::vector<Ref<Component>> comps;
  for (auto& c : o->Components()) comps.emplace_back(c.get());
  Ref<GameObject> target(o);
  for (auto& ref : comps) {
    Component* c = ref.Get();
    if (!c || !target || target->IsDestroyed() || !target->activeInHierarchy()) continue;
    message(c);
  }
}

void SendPress(GameObject* o, bool pressed) {
  SendToComponents(o, [&](Component* c) { c->OnPress(pressed); });
}
void SendClick(GameObject* o) {
  SendToComponents(o, [](Component* c) { c->OnClick(); });
}
void SendDrag(GameObject* o, Vec2 d) {
  SendToComponents(o, [&](Component* c) { c->OnDrag(d); });
}

struct CurrentTouch {
  explicit CurrentTouch(const Touch* t) : saved(S().current) { S().current = t; }
  ~CurrentTouch() { S().current = saved; }
  const Touch* saved;
};

void Collect(GameObject* o, std::vector<Widget*>& out) {
  if (!o->activeSelf() || o->IsDestroyed()) return;
  for (Widget* w : o->GetComponents<Widget>())
    if (w->enabled()) out.push_back(w);
  for (GameObject* c : o->Children()) Collect(c, out);
}

bool ButtonDisabled(const GameObject* o) {
  auto* b = o->GetComponent<Button>();
  return b && !b->isEnabled;
}

Touch ScriptTouch(GameObject* o, TouchPhase phase) {
  Touch t;
  t.fingerId = UiInput::kScriptFinger;
  t.phase = phase;
  if (auto* w = o->GetComponent<Widget>())
    t.position = w->ScreenRect().Center();
  else {
    Vec3 s = Camera::MainView().WorldToScreenPoint(o->transform.position());
    t.position = {s.x, s.y};
  }
  return t;
}

bool Deliverable(GameObject* o, const char* what) {
  if (!o) return false;
  if (!o->activeInHierarchy()) {
    Log::Warning(std::string(what) + " ignored: '" + o->Path() + "' is inactive");
    return false;
  }
  if (ButtonDisabled(o)) {
    Log::Info(std::string(what) + " ignored: the button '" + o->Path() + "' is disabled");
    return false;
  }
  return true;
}

}  // namespace

int UiInput::Install(Engine& engine) {
  Reset();
  const int arrival = engine.AddFrameHook(FramePhase::Arrival, [] { Input::DispatchArrivals(&DeliverChange); });
  const int frame = engine.AddFrameHook(FramePhase::Input, [] {
    Input::NewFrame();
    Dispatch();
  });
  S().arrivalHook = arrival;
  S().frameHook = frame;
  return frame;
}

void UiInput::Uninstall(Engine& engine) {
  engine.RemoveFrameHook(S().arrivalHook);
  engine.RemoveFrameHook(S().frameHook);
  S().arrivalHook = S().frameHook = 0;
}

std::vector<Widget*> UiInput::WidgetsInOrder() {
  std::vector<Widget*> out;
  if (Engine* e = Engine::Current())
    for (GameObject* r : e->Roots()) Collect(r, out);
  return out;
}

bool UiInput::TakesEvents(const GameObject* o) {
  if (!o || !o->activeInHierarchy() || ButtonDisabled(o)) return false;
  if (o->GetComponent<Button>() || o->GetComponent<Slider>()) return true;
  for (Widget* w : o->GetComponents<Widget>())
    if (w->acceptsEvents) return true;
  return false;
}

GameObject* UiInput::HitTest(Vec2 p) {
  Widget* best = nullptr;
  for (Widget* w : WidgetsInOrder()) {
    if (best && w->depth < best->depth) continue;
    if (!TakesEvents(w->gameObject()) || !w->ContainsScreenPoint(p)) continue;
    best = w;  // later in order wins a tie, as it is drawn later
  }
  return best ? best->gameObject() : nullptr;
}

void UiInput::DeliverChange(const Touch& t) {
  DispatchState& s = S();
  CurrentTouch scope(&t);
  switch (t.phase) {
    case TouchPhase::Began: {
      GameObject* target = HitTest(t.position);
      s.pressed[t.fingerId] = target;
      SendPress(target, true);
      break;
    }
    case TouchPhase::Moved:
      if (auto it = s.pressed.find(t.fingerId); it != s.pressed.end() && it->second)
        SendDrag(it->second.Get(), t.deltaPosition);
      break;
    case TouchPhase::Stationary: break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled: {
      auto it = s.pressed.find(t.fingerId);
      if (it == s.pressed.end()) break;
      Ref<GameObject> target = it->second;
      s.pressed.erase(it);
      if (!target) break;
      SendPress(target.Get(), false);
      if (t.phase == TouchPhase::Ended && target && HitTest(t.position) == target.Get()) SendClick(target.Get());
      break;
    }
  }
}

void UiInput::Dispatch() {
  DispatchState& s = S();
  s.hovered = Input::mousePresent() ? HitTest(Input::mousePosition()) : nullptr;
  const std::vector<Touch> touches = Input::touches();  // handlers may feed new events
  for (const Touch& t : touches) {
    if (t.deliveredOnArrival) continue;  // its press or release has been handled already
    Time::EventScope time(t.time);
    DeliverChange(t);
  }
}

bool UiInput::Press(GameObject* o) {
  if (!Deliverable(o, "Press")) return false;
  Touch t = ScriptTouch(o, TouchPhase::Began);
  CurrentTouch scope(&t);
  SendPress(o, true);
  return true;
}

bool UiInput::Release(GameObject* o) {
  if (!o) return false;
  if (!o->activeInHierarchy()) {
    Log::Warning("Release ignored: '" + o->Path() + "' is inactive");
    return false;
  }
  Touch t = ScriptTouch(o, TouchPhase::Ended);
  CurrentTouch scope(&t);
  SendPress(o, false);
  return true;
}

bool UiInput::Click(GameObject* o) {
  if (!Deliverable(o, "Click")) return false;
  Ref<GameObject> ref(o);
  Touch down = ScriptTouch(o, TouchPhase::Began);
  {
    CurrentTouch scope(&down);
    SendPress(o, true);
  }
  if (!ref) return true;
  Touch up = down;
  up.phase = TouchPhase::Ended;
  CurrentTouch scope(&up);
  SendPress(o, false);
  if (ref && ref->activeInHierarchy() && !ButtonDisabled(o)) SendClick(o);
  return true;
}

const Touch* UiInput::currentTouch() { return S().current; }

GameObject* UiInput::PressedBy(int fingerId) {
  auto it = S().pressed.find(fingerId);
  return it == S().pressed.end() ? nullptr : it->second.Get();
}

GameObject* UiInput::hovered() { return S().hovered.Get(); }

void UiInput::Reset() {
  DispatchState& s = S();
  const int arrival = s.arrivalHook, frame = s.frameHook;
  s = DispatchState{};
  s.arrivalHook = arrival;
  s.frameHook = frame;
}

}  // namespace mt
