#include "engine/ui/ui_input.h"

#include <array>
#include <map>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/core/time.h"
#include "engine/input/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/slider.h"
#include "engine/ui/widget.h"

namespace mt {
namespace {

// The run's press and click dispatch, in the current service context.
struct DispatchState : ServiceContext::State {
  std::map<int, Ref<GameObject>> pressed;
  Ref<GameObject> hovered;
  const Touch* current = nullptr;
  int arrivalHook = 0;
  int frameHook = 0;
  // Dispatch's copy of the frame's touches, kept across frames (a held finger is a touch every
  // frame); a nested Dispatch copies on its own.
  std::vector<Touch> buffer;
  bool bufferInUse = false;
};

DispatchState& S() { return ServiceContext::Get<DispatchState>(); }

// The message goes to the components the object had when it was sent, each while it and the
// object live. They are held on the stack (a drag sends a message every frame); an object with
// more components than that takes a list.
template <class F>
void SendToComponents(GameObject* o, F&& message) {
  if (!o) return;
  // What has woken since the frame's Start pass (a screen just built, a game just opened) starts
  // first, so neither the object's components nor what a button's click calls meet a message
  // before their links are taken.
  if (Engine* e = Engine::Current()) e->World().RunStart();
  constexpr size_t kOnStack = 8;
  std::array<Ref<Component>, kOnStack> held;
  std::vector<Ref<Component>> more;
  const size_t n = o->Components().size();
  if (n > kOnStack) more.resize(n);
  Ref<Component>* comps = n > kOnStack ? more.data() : held.data();
  for (size_t i = 0; i < n; ++i) comps[i] = o->Components()[i].get();
  Ref<GameObject> target(o);
  for (size_t i = 0; i < n; ++i) {
    Component* c = comps[i].Get();
    if (!c || !target || target->IsDestroyed() || !target->ActiveInHierarchy()) continue;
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

// Calls f(Widget*) for every enabled widget under `o` on an active object, in hierarchy order.
// The hit test runs at least once a frame, so the walk makes no lists.
template <class F>
void ForEachWidget(const GameObject* o, F& f) {
  if (!o->ActiveSelf() || o->IsDestroyed()) return;
  o->ForEachComponent<Widget>([&](Widget* w) {
    if (w->IsEnabled()) f(w);
  });
  for (size_t i = 0; i < o->ChildCount(); ++i) ForEachWidget(o->Child(i), f);
}

template <class F>
void ForEachWidgetInOrder(F&& f) {
  if (Engine* e = Engine::Current()) e->ForEachRoot([&](GameObject* r) { ForEachWidget(r, f); });
}

bool ButtonDisabled(const GameObject* o) {
  auto* b = o->GetComponent<Button>();
  return b && !b->reactsToInput;
}

Touch ScriptTouch(GameObject* o, TouchPhase phase) {
  Touch t;
  t.fingerId = UiInput::kScriptFinger;
  t.phase = phase;
  if (auto* w = o->GetComponent<Widget>())
    t.position = w->ScreenRect().Center();
  else {
    Vec3 s = Camera::MainView().WorldToScreenPoint(o->transform.Position());
    t.position = {s.x, s.y};
  }
  return t;
}

bool Deliverable(GameObject* o, const char* what) {
  if (!o) return false;
  if (!o->ActiveInHierarchy()) {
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
  // A new engine starts with no pressed or hovered object.
  DispatchState& s = S();
  s.pressed.clear();
  s.hovered = nullptr;
  s.current = nullptr;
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

bool UiInput::TakesEvents(const GameObject* o) {
  if (!o || !o->ActiveInHierarchy() || ButtonDisabled(o)) return false;
  if (o->GetComponent<Button>() || o->GetComponent<Slider>()) return true;
  bool accepts = false;
  o->ForEachComponent<Widget>([&](Widget* w) { accepts = accepts || w->acceptsEvents; });
  return accepts;
}

GameObject* UiInput::HitTest(Vec2 p) {
  Widget* best = nullptr;
  ForEachWidgetInOrder([&](Widget* w) {
    if (best && w->depth < best->depth) return;
    if (!TakesEvents(w->GetGameObject()) || !w->ContainsScreenPoint(p)) return;
    best = w;  // later in order wins a tie, as it is drawn later
  });
  return best ? best->GetGameObject() : nullptr;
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
  s.hovered = Input::MousePresent() ? HitTest(Input::MousePosition()) : nullptr;
  // Handlers may feed new events, so the touches are delivered from a copy.
  std::vector<Touch> nested;
  std::vector<Touch>& touches = s.bufferInUse ? nested : s.buffer;
  const bool outermost = !s.bufferInUse;
  s.bufferInUse = true;
  touches.assign(Input::Touches().begin(), Input::Touches().end());
  for (const Touch& t : touches) {
    if (t.deliveredOnArrival) continue;  // its press or release has been handled already
    Time::EventScope time(t.time);
    DeliverChange(t);
  }
  if (outermost) s.bufferInUse = false;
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
  if (!o->ActiveInHierarchy()) {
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
  if (ref && ref->ActiveInHierarchy() && !ButtonDisabled(o)) SendClick(o);
  return true;
}

const Touch* UiInput::GetCurrentTouch() { return S().current; }

GameObject* UiInput::PressedBy(int fingerId) {
  auto it = S().pressed.find(fingerId);
  return it == S().pressed.end() ? nullptr : it->second.Get();
}

GameObject* UiInput::Hovered() { return S().hovered.Get(); }

}  // namespace mt
