/*
 * Sells counted items for coins and unlocks list entries. A ShopItem makes itself the controller's
 * current item and opens the dialog; DialogYes then calls its Buy, which stores the new quantity,
 * takes the price and may unlock a ShopListItem. Quantities and unlock states live in PlayerPrefs
 * and the balance in the Wallet, so the fields here are copies that are read again before a
 * purchase. The controller has to be awake before items and entries look it up through Instance.
 */
#include "app/rewards/shop.h"

#include "app/rewards/guarded.h"
#include "app/rewards/wallet.h"
#include "engine/core/class_state.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

mt::Ref<ShopController> ShopController::Instance;
const bool ShopController::classStateRegistered = mt::ClassState::Register([] { Instance.Reset(); });

// --- ShopController ---

void ShopController::Awake() {
  Instance = this;
  currency = Wallet::Balance();
  UpdateCurrencyUI();
  aSource = GetGameObject()->AddComponent<mt::AudioSource>();
  aSource->spatialBlend = 0;
  // Held until OnDestroy, so the copy of the balance also follows changes made elsewhere, such as
  // by the other controller.
  Wallet::OnChanged += Guarded(this, &ShopController::OnBalanceChanged, "OnBalanceChanged");
}

void ShopController::OnDestroy() {
  Wallet::OnChanged -= Guarded(this, &ShopController::OnBalanceChanged, "OnBalanceChanged");
}

void ShopController::OnBalanceChanged() {
  currency = Wallet::Balance();
  UpdateCurrencyUI();
}

void ShopController::AddCurrency(int32_t value) {
  currency = Wallet::Add(value);
  UpdateCurrencyUI();
}

// Overwrites the stored balance with this copy, unlike AddCurrency, which passes on just the
// difference.
void ShopController::SaveCurrency() { Wallet::Set(currency); }

void ShopController::UpdateCurrencyUI() {
  if (mt::Label* l = currencyLabel.Get()) l->text = std::to_string(currency);
}

// Answers from the copy; ShopItem::Buy asks the Wallet itself.
bool ShopController::CanBuy(int32_t price) const { return currency >= price; }

void ShopController::PlaySound(const mt::AudioClipPtr& clip) {
  if (mt::AudioSource* voice = aSource.Get(); voice && clip) voice->PlayOneShot(clip);
}

void ShopController::UpdateLockUI(bool flag) { mt::SetActive(lockUI, !flag); }

void ShopController::CloseLockUI() { mt::SetActive(lockUI, false); }

void ShopController::SetListItem(ShopListItem* item) {
  if (currentListItem.Get() != item) currentListItem = item;
}

void ShopController::SetShopItem(ShopItem* item) {
  // Choosing the same item again returns here, so the price label is written only when the item
  // changes.
  if (currentShopItem.Get() == item) return;
  currentShopItem = item;
  if (mt::Label* l = buyPriceLabel.Get(); l && item) l->text = std::to_string(item->price);
}

void ShopController::ShowDialog() { mt::SetActive(dialogUI, true); }

void ShopController::CloseDialog() { mt::SetActive(dialogUI, false); }

void ShopController::DialogYes() {
  ShopItem* item = currentShopItem.Get();
  if (!item) return;
  // The stored balance, which another copy of the app on the same data may have spent meanwhile.
  Wallet::Refresh();
  if (currency < item->price) {
    PlaySound(denySound);
    return;
  }
  CloseDialog();
  // Buy runs first, so the comparison uses the balance as it stands after the attempt. It can
  // still refuse after the check above, because it reads the stored values again under the write
  // lock.
  const bool refusedForCoins = !item->Buy() && currency < item->price;
  UpdateCurrencyUI();
  PlaySound(refusedForCoins ? denySound : successSound);
}

void ShopController::ShowShop() { mt::SetActive(shopUI, true); }

void ShopController::CloseShop() { mt::SetActive(shopUI, false); }

// --- ShopItem ---

std::string ShopItem::QuantityKey(int32_t itemIndex) { return "shopitem_" + std::to_string(itemIndex) + "_quantity"; }

int32_t ShopItem::StoredQuantity(int32_t itemIndex) { return mt::PlayerPrefs::GetInt(QuantityKey(itemIndex), 0); }

// Takes one unit by number alone, with no ShopItem needed: a stored 1 becomes 0 and returns true,
// and the next call returns false. The currentQuantity of a live ShopItem is not touched.
bool ShopItem::UseStored(int32_t itemIndex) {
  // Read and written under the store's write lock: two copies of the app never use one unit twice.
  mt::PlayerPrefs::Transaction together;
  const int32_t q = StoredQuantity(itemIndex);
  if (q <= 0) return false;
  mt::PlayerPrefs::SetInt(QuantityKey(itemIndex), q - 1);
  return true;
}

std::string ShopItem::DumpInfo() const {
  return std::to_string(itemIndex) + " " + std::to_string(currentQuantity) + "/" + std::to_string(maxQuantity) +
         (available ? "" : " sold out");
}

void ShopItem::OnEnable() {
  // A button assigned beforehand is kept; otherwise the one on this object is used, if there is
  // one.
  if (!buyButton) buyButton = GetComponent<mt::Button>();
  currentQuantity = StoredQuantity(itemIndex);
  // With maxQuantity 3, stored counts 0 to 2 are on sale and 3 is sold out. A negative count is
  // treated as sold out too.
  if (currentQuantity >= 0 && currentQuantity < maxQuantity) {
    available = true;
    UpdateQuantityLabel();
    UpdateLockUI(true);
  } else {
    // A sold-out entry still says how many were bought (a label left as built would read 0).
    available = false;
    UpdateQuantityLabel();
    UpdateLockUI(false);
  }
  UpdatePriceLabel();
}

void ShopItem::Start() {
  // ShowDialog and Buy do nothing until this has found a controller.
  sc = ShopController::Instance;
  if (!sc) mt::Log::Error("ShopController not found!");
}

void ShopItem::ShowDialog() {
  ShopController* c = sc.Get();
  if (!c) return;
  // Chosen before the dialog opens, so the price on it and the item DialogYes buys are this one.
  c->SetShopItem(this);
  c->ShowDialog();
}

bool ShopItem::Buy() {
  ShopController* c = sc.Get();
  // A negative price would pay the buyer.
  if (!c || !available || price < 0) return false;
  bool bought = false;
  {
    // The unit, its payment, its content and what it grants land together or not at all. The
    // quantity and the balance are read under the store's write lock, so another copy of the app
    // that bought meanwhile is seen, and nothing is paid twice.
    mt::PlayerPrefs::Transaction together;
    currentQuantity = StoredQuantity(itemIndex);
    if (currentQuantity >= 0 && currentQuantity < maxQuantity && Wallet::Balance() >= price) {
      ++currentQuantity;
      mt::PlayerPrefs::SetInt(QuantityKey(itemIndex), currentQuantity);
      c->AddCurrency(-price);
      // Content that is already available is left alone, but the unit is still counted and paid
      // for.
      if (ShopListItem* content = unlockableItem.Get(); content && !content->available) content->Unlock();
      if (onBought) onBought.Run();
      bought = true;
    } else {
      Wallet::Refresh();
    }
  }
  UpdateQuantityLabel();
  // Buying the last unit, 2 to 3 of 3, closes the entry. So does a refused attempt that finds the
  // last one gone to another copy of the app.
  if (currentQuantity < 0 || currentQuantity >= maxQuantity) {
    available = false;
    UpdateLockUI(false);
  }
  return bought;
}

// Changes this entry's state and display only; nothing is stored, and OnEnable works the state out
// again from the quantity.
void ShopItem::Unlock() {
  available = true;
  UpdateQuantityLabel();
  UpdateLockUI(true);
}

void ShopItem::Lock() {
  available = false;
  UpdateLockUI(false);
}

// Works from the count held here and stores the result, doing nothing at zero or below.
// `available` stays as it is, so a sold-out entry goes back on sale only through Unlock or the
// next OnEnable.
void ShopItem::UseItem() {
  if (currentQuantity <= 0) return;
  --currentQuantity;
  UpdateQuantityLabel();
  mt::PlayerPrefs::SetInt(QuantityKey(itemIndex), currentQuantity);
}

void ShopItem::UpdateQuantityLabel() {
  if (mt::Label* l = quantityLabel.Get()) l->text = std::to_string(currentQuantity);
}

void ShopItem::UpdatePriceLabel() {
  if (mt::Label* l = priceLabel.Get()) l->text = std::to_string(price);
}

// `flag` is true while the entry can be bought: the overlay goes away and the button reacts. With
// hideQuantityOnDisable the quantity and price labels come and go with it.
void ShopItem::UpdateLockUI(bool flag) {
  mt::SetActive(lockUI, !flag);
  if (mt::Button* b = buyButton.Get()) b->reactsToInput = flag;
  if (hideQuantityOnDisable) {
    if (mt::Label* l = quantityLabel.Get()) l->GetGameObject()->SetActive(flag);
    if (mt::Label* l = priceLabel.Get()) l->GetGameObject()->SetActive(flag);
  }
}

// --- ShopListItem ---

std::string ShopListItem::KeyFor(int32_t itemIndex) { return "shoplistitem_" + std::to_string(itemIndex); }

bool ShopListItem::IsStoredUnlocked(int32_t itemIndex) { return mt::PlayerPrefs::GetInt(KeyFor(itemIndex), 0) == 1; }

std::string ShopListItem::DumpInfo() const { return std::to_string(itemIndex) + (available ? " unlocked" : " locked"); }

void ShopListItem::OnEnable() {
  sc = ShopController::Instance;
  if (ShopController* c = sc.Get())
    c->SetListItem(this);
  else
    mt::Log::Error("ShopController not found!");
  const int stored = mt::PlayerPrefs::GetInt(KeyFor(itemIndex), 0);
  available = stored == 1;
  // Without lockOnStart the entry is stored as unlocked. With it, a stored 1 is kept without
  // touching the overlay, and any other value becomes 0.
  if (!lockOnStart)
    Unlock();
  else if (stored != 1)
    Lock();
}

void ShopListItem::OnDisable() {
  if (ShopController* c = sc.Get()) c->CloseLockUI();
}

void ShopListItem::Unlock() {
  available = true;
  mt::PlayerPrefs::SetInt(KeyFor(itemIndex), 1);
  UpdateLockUI(true);
}

void ShopListItem::Lock() {
  available = false;
  mt::PlayerPrefs::SetInt(KeyFor(itemIndex), 0);
  UpdateLockUI(false);
}

void ShopListItem::UpdateLockUI(bool flag) {
  // The entries share the controller's one overlay, so only the current entry may switch it. One
  // unlocked by a purchase while another is current just stores its state.
  if (ShopController* c = sc.Get(); c && c->currentListItem.Get() == this) c->UpdateLockUI(flag);
}

}  // namespace musictoy
