// The one place the DJ console reads a lock item.
#include "app/instruments/game_dj.h"
#include "app/instruments/lock_item_standin.h"

bool LockItemAvailable(const LockItem& item) { return item.available; }
