#pragma once

#include <mutex>

// The shared maps (CMaps, ToUnicode maps, Unicode maps) are reference counted across worker
// threads; the count and its mutex stay members of each class, these steps are common.

inline void retainRef(std::mutex& mutex, int& refCnt) {
    std::lock_guard<std::mutex> lock(mutex);
    ++refCnt;
}

// True when the last reference went: the caller then deletes the object, outside the lock.
inline bool releaseRef(std::mutex& mutex, int& refCnt) {
    std::lock_guard<std::mutex> lock(mutex);
    return --refCnt == 0;
}
