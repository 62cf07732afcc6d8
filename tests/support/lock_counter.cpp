/*
 * Interposes the pthread mutex and read-write lock entry points. Each wrapper resolves the next
 * definition with dlsym(RTLD_NEXT) once, adds one to a per-thread count while any LockCounter is
 * alive on that thread, then forwards the call. The constructor zeroes the count, so each new
 * counter starts from nothing. Under ThreadSanitizer no wrappers are built, so nothing feeds the
 * count.
 */
#include "tests/support/lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{

// Number of LockCounter objects alive on this thread; locks are counted only while it is above
// zero.
thread_local int tCounting = 0;
thread_local size_t tLocks = 0;

} // namespace

LockCounter::LockCounter()
{
    ++tCounting;
    tLocks = 0;
}

LockCounter::~LockCounter()
{
    --tCounting;
}

size_t LockCounter::count() const
{
    return tLocks;
}

#if defined(__SANITIZE_THREAD__)

bool LockCounter::available()
{
    return false;
}

#else

bool LockCounter::available()
{
    return true;
}

namespace
{

void noteLock()
{
    if (tCounting > 0) ++tLocks;
}

template <typename Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    noteLock();
    return real(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    noteLock();
    return real(mutex);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    noteLock();
    return real(lock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    noteLock();
    return real(lock);
}

#endif
