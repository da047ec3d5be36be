// Lock shared by the pools and the objects they hold: pool sets and the holder records of
// objects change only under it, so an object destroyed on any thread can leave every pool
// that still holds it.
#pragma once

#include <mutex>

namespace jx_internal {
std::mutex& poolMembershipMutex();
}
