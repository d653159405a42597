#pragma once
// The shop: entries sold for the coin balance, each counting how many were bought up to a
// maximum, some unlocking a piece of content for good. ShopController drives the shop window, the
// purchase dialog, the lock overlay of the current content item and two sounds; its `currency` is
// a copy of the Wallet's balance, refreshed whenever anybody changes it.
#include <cstdint>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

namespace musictoy {

class ShopItem;
class ShopListItem;

class ShopController : public mt::Behaviour {
 public:
  static mt::Ref<ShopController> Instance;

  bool clearPrefsOnStart = false;  // read by nothing
  int32_t currency = 0;
  mt::Ref<mt::Label> currencyLabel;
  mt::Ref<mt::Label> buyPriceLabel;
  mt::Ref<ShopListItem> currentListItem;
  mt::Ref<ShopItem> currentShopItem;
  mt::Ref<mt::GameObject> shopUI;
  mt::Ref<mt::GameObject> dialogUI;
  mt::Ref<mt::GameObject> lockUI;
  mt::AudioClipPtr successSound;
  mt::AudioClipPtr denySound;
  mt::Ref<mt::AudioSource> aSource;

  const char* ClassName() const override { return "ShopController"; }

  // Adds `value` (any sign) to the balance; the result saturates at the 32-bit range.
  void AddCurrency(int32_t value);
  void SaveCurrency();
  void UpdateCurrencyUI();
  bool CanBuy(int32_t price) const;
  void PlaySound(const mt::AudioClipPtr& clip);
  void UpdateLockUI(bool flag);
  void CloseLockUI();
  void SetListItem(ShopListItem* item);
  void SetShopItem(ShopItem* item);
  void ShowDialog();
  void CloseDialog();
  void DialogYes();
  void ShowShop();
  void CloseShop();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Registers how the class-wide values go back to program start with every run (mt::ClassState):
  // no shop.
  static const bool classStateRegistered;
  void OnBalanceChanged();
};

class ShopItem : public mt::Behaviour {
 public:
  mt::Ref<ShopListItem> unlockableItem;
  bool available = false;
  int32_t itemIndex = 0;
  int32_t currentQuantity = 0;
  int32_t maxQuantity = 9;
  int32_t price = 100;
  mt::Ref<mt::Label> priceLabel;
  mt::Ref<mt::Label> quantityLabel;
  bool hideQuantityOnDisable = false;
  mt::Ref<mt::GameObject> lockUI;
  mt::Ref<mt::Button> buyButton;
  // Run at each purchase of this entry (what an entry grants beyond unlocking content), inside the
  // purchase's transaction: what it stores lands with the payment.
  mt::CallbackList onBought;

  // "shopitem_" + number + "_quantity".
  static std::string QuantityKey(int32_t itemIndex);
  // Units of an entry bought and not yet used, for screens without a shop of their own.
  static int32_t StoredQuantity(int32_t itemIndex);
  // Uses one stored unit of an entry; false (and nothing changes) when there is none.
  static bool UseStored(int32_t itemIndex);

  const char* ClassName() const override { return "ShopItem"; }
  std::string DumpInfo() const override;

  // The entry's buy button: names the price in the purchase dialog and opens it.
  void ShowDialog();
  // True when the entry was bought; false when it is sold out or the stored balance (read at the
  // moment of the purchase) does not cover the price.
  bool Buy();
  void Unlock();
  void Lock();
  void UseItem();

 protected:
  void OnEnable() override;
  void Start() override;

 private:
  void UpdateQuantityLabel();
  void UpdatePriceLabel();
  void UpdateLockUI(bool flag);

  mt::Ref<ShopController> sc;
};

class ShopListItem : public mt::Behaviour {
 public:
  bool lockOnStart = false;
  bool available = false;
  int32_t itemIndex = 0;

  // "shoplistitem_" + number.
  static std::string KeyFor(int32_t itemIndex);
  // The stored state of a content item, for screens that only need to know it.
  static bool IsStoredUnlocked(int32_t itemIndex);

  const char* ClassName() const override { return "ShopListItem"; }
  std::string DumpInfo() const override;

  void Unlock();
  void Lock();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void UpdateLockUI(bool flag);

  mt::Ref<ShopController> sc;
};

// The consumable the rhythm game spends: extra lives bought in the shop's "Extra life" entry.
namespace ExtraLives {
inline constexpr int32_t kShopEntry = 3;
inline constexpr int32_t kMaximum = 9;
// Lives in stock.
inline int32_t Count() { return ShopItem::StoredQuantity(kShopEntry); }
// Spends one; false when there is none.
inline bool UseOne() { return ShopItem::UseStored(kShopEntry); }
}  // namespace ExtraLives

}  // namespace musictoy
