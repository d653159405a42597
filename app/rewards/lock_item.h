#pragma once
// Lockable content. A LockItem sits on a piece of content (a song, a pad set, a screen entry) and
// keeps its lock state under "lockitem_" + number: a `Simple` item is unlocked by watching a
// rewarded video, a `Shop` item is bought with coins. The controller (RewardedVideoController)
// numbers the items of its lists, shows the shared overlays and runs the dialogs.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace musictoy {

class RewardedVideoController;

enum class TypeOfLock { Simple = 0, Shop = 1 };
enum class TypeOfReward { Free = 0, Video = 1 };

class LockItem;

// Raised after any lock item unlocks.
using LockItemUnlock = mt::CallbackList;

// One row of a controller's list.
struct ListItem {
  mt::Ref<LockItem> lockItem;
  float multiplier = 0;  // set from the controller's multipliers by the row's position
  int32_t price = 0;     // receives the generated price
  bool useMultiplier = true;
};

struct ListOfList {
  std::vector<ListItem> listItems;
};

class LockItem : public mt::Behaviour {
 public:
  TypeOfLock typeLock = TypeOfLock::Simple;
  bool lockOnStart = false;
  bool available = false;
  bool useGlobalLock = true;
  int32_t itemIndex = 0;
  mt::Ref<mt::GameObject> localLockUI;
  mt::Ref<RewardedVideoController> RVC;
  bool isInitialized = false;
  int32_t price = 100;

  // Raised after any item unlocks.
  static LockItemUnlock OnLockItemUnlock;

  // "lockitem_" + number.
  static std::string KeyFor(int32_t itemIndex);
  // The stored state of an item: true once it was unlocked (for content that only reads it).
  static bool IsStoredUnlocked(int32_t itemIndex);

  const char* ClassName() const override { return "LockItem"; }
  std::string DumpInfo() const override;

  void InitLockItem();
  void Lock();
  void Unlock();
  // Makes this item the controller's current one and opens the dialog of its type.
  void ShowLockDialog();
  // Pays the price if the balance allows it, then unlocks.
  virtual void Buy();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void UpdateLockUI(bool flag);
};

}  // namespace musictoy
