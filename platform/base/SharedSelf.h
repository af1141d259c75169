// The one way an object that lives in a shared_ptr names itself: base::strongSelf(this) and
// base::weakSelf(this). Both take the type from `this` (a const object gives a pointer to const), so no call
// writes the class out, and they work for any class with an std::enable_shared_from_this base: the views, the
// controllers, the layers and gesture recognisers, and every class that derives from it itself.
//
//     auto weak = base::weakSelf(this);
//     button->addTarget([weak](views::Control&) { if (auto self = weak.lock()) self->close(); });
//
// strongSelf() keeps the object alive for the rest of a call and needs an owner (it throws std::bad_weak_ptr,
// as shared_from_this() does, when nothing owns the object). weakSelf() is empty when nothing owns the
// object, so that a callback made before the object is handed over, or during its destruction, just finds it
// gone.
#pragma once

#include <memory>

namespace base {

template <class T>
std::shared_ptr<T> strongSelf(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}

template <class T>
std::weak_ptr<T> weakSelf(T* self) {
    return std::static_pointer_cast<T>(self->weak_from_this().lock());
}

}  // namespace base
