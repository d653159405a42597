#pragma once
// Components live on scene objects. The engine calls their lifecycle hooks in this order:
// Awake (created) and OnEnable when the object first becomes active in the scene; Start once,
// before the first Update; Update and LateUpdate every frame while active and enabled; OnDisable
// when deactivated or disabled; OnDestroy when destroyed (at the end of the frame).
#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace mt {

class GameObject;
struct Transform;
class ObjectWorld;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  GameObject* GetGameObject() const { return gameObject_; }
  Transform& GetTransform() const;

  template <class T>
  T* GetComponent() const;

  // Components without an enabled flag are always enabled.
  virtual bool IsEnabled() const { return true; }
  // Active in the scene hierarchy, enabled, and not yet destroyed.
  bool IsActiveAndEnabled() const;
  // The runtime class name shown by dumps ("Button", "AudioSource").
  virtual const char* ClassName() const { return "Component"; }
  // Extra state for object dumps (a label's text, a sprite's picture); empty when there is none.
  virtual std::string DumpInfo() const { return {}; }

  // Lifecycle hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Messages of the widget toolkit, delivered to every component of the touched object.
  virtual void OnPress(bool isPressed) {}
  virtual void OnClick() {}
  virtual void OnDrag(Vec2 delta) {}

 private:
  friend class GameObject;
  friend class ObjectWorld;
  friend class Behaviour;
  GameObject* gameObject_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool on_ = false;  // OnEnable has run and OnDisable has not run since
  bool destroyed_ = false;
  bool deferred_ = false;  // attached inside an open build scope; wakes when it closes
  int liveIndex_ = -1;
};

class Behaviour : public Component {
 public:
  bool IsEnabled() const override { return enabled_; }
  void SetEnabled(bool on);
  const char* ClassName() const override { return "Behaviour"; }

  // Timed tasks. The first step runs at once, inside this call. A task can only start on an
  // active, enabled behaviour (an error is logged otherwise).
  void StartCoroutine(Task task, std::string name = {});
  // Cancels every task of this behaviour started under `name`.
  void StopCoroutine(const std::string& name);
  void StopAllCoroutines();
  bool IsRunningCoroutine(const std::string& name) const;

  // Delayed calls by name, in game time. They survive deactivation and end with the behaviour.
  void Invoke(const std::string& name, float seconds, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

 private:
  bool enabled_ = true;
};

}  // namespace mt
