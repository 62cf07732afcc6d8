#pragma once

#include <cstddef>

// Counts mutex and read-write lock acquisitions made by the current thread while a scope is
// alive. The test programs interpose the pthread lock functions to feed it (not under
// ThreadSanitizer, which owns those functions; count() is then always 0 and available()
// false).
class LockCounter
{
public:
    LockCounter();
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    size_t count() const;
    static bool available();
};
