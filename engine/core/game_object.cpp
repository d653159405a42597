/*
 * Keeps the scene tree and the placement that follows from it. World positions, rotations and
 * scales are not stored: reading one walks up the parents, and setting one converts it into the
 * parent's frame. A parent owns its children and the world owns the roots, so reparenting moves
 * ownership between two lists. Activity is also worked out from the whole chain, and the world is
 * told when the object's own result changes.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object_world.h"

namespace mt {

// --- Transform ---

Transform* Transform::Parent() const { return owner_ && owner_->parent_ ? &owner_->parent_->transform : nullptr; }

Vec3 Transform::Position() const {
  Transform* p = Parent();
  return p ? p->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 world) {
  Transform* p = Parent();
  localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quat Transform::Rotation() const {
  Transform* p = Parent();
  return p ? p->Rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quat world) {
  Transform* p = Parent();
  // A world rotation is parent times local, so the parent's inverse goes on the left. Normalizing
  // keeps rounding errors from building up.
  localRotation = p ? (p->Rotation().Inverse() * world).Normalized() : world;
}

Vec3 Transform::LossyScale() const {
  Transform* p = Parent();
  return p ? p->LossyScale().Scale(localScale) : localScale;
}

Vec3 Transform::TransformPoint(Vec3 local) const { return GetWorldPose().TransformPoint(local); }

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  // Undoes TransformPoint in reverse order: offset, rotation, then scale. With position (10, 0,
  // 0), no rotation and scale 2, the world point (14, 0, 0) gives 4 / 2 = 2 on x.
  Vec3 d = Rotation().Inverse() * (world - Position());
  Vec3 s = LossyScale();
  // An axis scaled to nearly zero has no inverse; it yields 0 instead of an infinity or NaN.
  auto safe = [](float v, float k) { return std::abs(k) > 1e-12f ? v / k : 0.0f; };
  return {safe(d.x, s.x), safe(d.y, s.y), safe(d.z, s.z)};
}

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  Quat q = Quat::AngleAxis(degrees, axis);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self)
    localRotation = (localRotation * q).Normalized();
  else
    SetRotation((q * Rotation()).Normalized());
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat q = Quat::AngleAxis(degrees, axis);
  // Swings the offset from the point. From (3, 0, 0), half a turn about y through (1, 0, 0) turns
  // the offset 2 into -2 and lands on (-1, 0, 0).
  SetPosition(point + q * (Position() - point));
  SetRotation((q * Rotation()).Normalized());
}

// --- GameObject ---

GameObject::GameObject(ObjectWorld* world, std::string n) : name(std::move(n)), world_(world) {
  transform.owner_ = this;
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
  return Engine::Current()->CreateObject(std::move(name), parent);
}

void GameObject::Destroy(GameObject* object) {
  if (object) object->world_->MarkDestroy(object);
}

void GameObject::Destroy(Component* component) {
  if (component && component->GetGameObject()) component->GetGameObject()->world_->MarkDestroy(component);
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
  if (object) object->Root()->persistent_ = true;
}

bool GameObject::SurvivesSceneChange() const {
  const GameObject* o = this;
  while (o->parent_) o = o->parent_;
  // The root's flag decides, so an object moved under another root follows that root's flag.
  return o->persistent_;
}

bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  bool was = ActiveInHierarchy();
  activeSelf_ = active;
  bool now = ActiveInHierarchy();
  // Under an inactive parent the flag changes but the effective state does not, so there is
  // nothing to wake or put to sleep.
  if (was == now) return;
  if (now)
    world_->Activate(this);
  else
    world_->Deactivate(this);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // The walk starts at the new parent itself, so it also refuses making an object its own parent.
  // A cycle would make the upward walks endless.
  for (GameObject* p = newParent; p; p = p->parent_) {
    if (p == this) {
      Log::Error("Cannot make '" + name + "' a child of its own descendant");
      return;
    }
  }
  // Read before the move, because these values depend on the old parent chain.
  Vec3 worldPos = transform.Position();
  Quat worldRot = transform.Rotation();
  bool was = ActiveInHierarchy();

  auto& from = parent_ ? parent_->children_ : world_->roots_;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == this; });
  // Ownership is taken out of the slot first; erasing a slot that still held it would delete this
  // object.
  std::unique_ptr<GameObject> self = std::move(*it);
  from.erase(it);
  auto& to = newParent ? newParent->children_ : world_->roots_;
  to.push_back(std::move(self));
  parent_ = newParent;

  // Scale is not restored, so the world scale can change under the new parent.
  if (worldPositionStays) {
    transform.SetPosition(worldPos);
    transform.SetRotation(worldRot);
  }
  bool now = ActiveInHierarchy();
  if (was != now) {
    if (now)
      world_->Activate(this);
    else
      world_->Deactivate(this);
  }
}

std::vector<GameObject*> GameObject::Children() const {
  std::vector<GameObject*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : cur->children_)
      if (!c->destroyPending_ && c->name == part) {
        next = c.get();
        break;
      }
    cur = next;
    // For "a/b" the first pass finds "a" and leaves "b"; the second sees no slash and empties the
    // path, which ends the loop.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // An empty path leaves the search at this object, which counts as not found.
  return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

std::string GameObject::Path() const { return parent_ ? parent_->Path() + "/" + name : name; }

GameObject* GameObject::Root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  // Told last, when the component already has its object and its owner.
  world_->OnComponentAttached(raw);
}

GameObject* Instantiate(const Template& prefab, GameObject* parent) {
  Engine* e = Engine::Current();
  e->BeginBuild();
  GameObject* o = prefab ? prefab(parent) : nullptr;
  e->EndBuild();
  return o;
}

}  // namespace mt
