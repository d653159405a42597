#pragma once
// A subscription of a member operation that does nothing once its object is gone. The advert
// network keeps a copy of the payers' list while a video runs, and a screen may close meanwhile.
// Its identity is (object, name), so subscribing and unsubscribing with the same name match.
#include "engine/core/callback_list.h"
#include "engine/core/object.h"

namespace musictoy {

template <class T>
mt::Callback Guarded(T* target, void (T::*member)(), const char* name) {
  mt::Ref<T> ref(target);
  return mt::Callback::Named(target, name, [ref, member] {
    if (T* t = ref.Get()) (t->*member)();
  });
}

}  // namespace musictoy
