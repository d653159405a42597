#pragma once
// The menu's coins, locks, gifts, shop and channel button, kept apart from the carousels.
#include <vector>

#include "app/rewards/rewarded_video_controller.h"
#include "app/rewards/shop.h"
#include "engine/core/game_object.h"

namespace musictoy {

struct MenuRewards {
  RewardedVideoController* rvc = nullptr;
  ShopController* shop = nullptr;
  mt::GameObject* root = nullptr;
  mt::GameObject* topBar = nullptr;  // the menu's one top bar; the sound controls join it
};

// Before the cards: the controllers (they must wake before any lock item), the top bar with the
// balance, the gifts and the shop button, the shop window and the channel button.
MenuRewards BuildMenuRewards(mt::GameObject* menuRoot);
// After the cards: the launchpad sets' locks (set 1 bought with coins, set 2 in the shop) and the
// shop's entries.
void GuardMenuSets(MenuRewards& rewards, const std::vector<mt::GameObject*>& setCards);

}  // namespace musictoy
