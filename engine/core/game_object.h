#pragma once
// Scene objects: a name, a tag, an active flag, a transform, a parent and children, and components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace mt {

class ObjectWorld;

enum class Space { Self, World };

// An object's placement in the world, computed once for many points (a walk up the hierarchy each).
struct WorldPose {
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::One();
  Vec3 TransformPoint(Vec3 local) const { return position + rotation * scale.Scale(local); }
};

// Position, rotation and scale relative to the parent.
struct Transform {
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale = Vec3::One();

  GameObject* GetGameObject() const { return owner_; }
  Transform* Parent() const;

  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Quat Rotation() const;
  void SetRotation(Quat world);
  Vec3 LossyScale() const;
  WorldPose GetWorldPose() const { return {Position(), Rotation(), LossyScale()}; }

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }

  // Turns the object by `degrees` about `axis`, in its own frame or the world's, through its position.
  void Rotate(Vec3 axis, float degrees, Space space = Space::Self);
  // Turns the object about a world axis through a world point, moving its position too.
  void RotateAround(Vec3 point, Vec3 axis, float degrees);

 private:
  friend class GameObject;
  GameObject* owner_ = nullptr;
};

class GameObject : public Object {
 public:
  // Objects are made through Create (or ObjectWorld::CreateObject) so that a world owns them;
  // Create makes them in the current engine's world.
  static GameObject* Create(std::string name, GameObject* parent = nullptr);
  // Marks the object and its children for destruction at the end of the frame.
  static void Destroy(GameObject* object);
  static void Destroy(Component* component);
  // Keeps the object's root alive across scene changes.
  static void DontDestroyOnLoad(GameObject* object);

  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  Transform transform;

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  bool IsDestroyed() const { return destroyPending_; }
  ObjectWorld* World() const { return world_; }
  bool SurvivesSceneChange() const;

  GameObject* Parent() const { return parent_; }
  void SetParent(GameObject* newParent, bool worldPositionStays = false);
  size_t ChildCount() const { return children_.size(); }
  GameObject* Child(size_t i) const { return children_[i].get(); }
  std::vector<GameObject*> Children() const;
  // A direct child by name, or a descendant by a path of names joined by "/".
  GameObject* Find(std::string_view path) const;
  // Names from the root down, joined by "/".
  std::string Path() const;
  GameObject* Root();

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Calls f(T*) for each component of type T, in order, without making a list (for every-frame
  // walks). f must not add or remove components of this object.
  template <class T, class F>
  void ForEachComponent(F&& f) const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) f(t);
  }
  // Self first, then children depth-first; inactive objects are skipped unless asked for.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

 private:
  friend class ObjectWorld;
  friend struct Transform;
  explicit GameObject(ObjectWorld* world, std::string n);

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (auto& child : children_) child->CollectInChildren<T>(out, includeInactive);
  }
  void AttachComponent(std::unique_ptr<Component> c);

  ObjectWorld* world_;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool destroyPending_ = false;
  bool persistent_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

// A template object: a builder that makes a new object (with children and components) under
// `parent` and returns it. Instantiate runs the builder so that the copy's components wake up only
// once it is complete.
using Template = std::function<GameObject*(GameObject* parent)>;
GameObject* Instantiate(const Template& prefab, GameObject* parent = nullptr);

// Shows or hides `object` when it is still alive; does nothing once it is gone.
inline void SetActive(const Ref<GameObject>& object, bool active) {
  if (GameObject* g = object.Get()) g->SetActive(active);
}

}  // namespace mt
