#pragma once

// Hand-offs between threads that Qt synchronises internally (a task given to
// a QThreadPool, an event queued to another thread). The thread sanitizer
// cannot see into Qt, which is not built with it, so these marks tell it that
// what one thread wrote before the hand-off is seen by the thread that takes
// it over. Outside sanitized builds they are empty.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

inline void nukHandOffRelease([[maybe_unused]] const void *aKey)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(aKey));
#endif
}

inline void nukHandOffAcquire([[maybe_unused]] const void *aKey)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(aKey));
#endif
}
