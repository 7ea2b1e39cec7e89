// What the owners of notification sources tell the notification engine about their objects.
#pragma once

namespace drawbase::notify {

// Forgets every subscription made on `object`. The disposers of applications, drawings,
// graphics and tables call it, so that a new object that the allocator places at the same
// address starts with no subscriber. Costs one atomic read when the object has none.
void DropSubscriptions(const void* object);

}  // namespace drawbase::notify
