#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace
{

thread_local int tCounting = 0;
thread_local size_t tAllocations = 0;

void* allocate(size_t size)
{
    if (tCounting > 0) ++tAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

AllocationCounter::AllocationCounter()
{
    ++tCounting;
    tAllocations = 0;
}

AllocationCounter::~AllocationCounter()
{
    --tCounting;
}

size_t AllocationCounter::count() const
{
    return tAllocations;
}

void* operator new(size_t size)
{
    return allocate(size);
}

void* operator new[](size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

// The nothrow forms pair with the deletes above; without them a library's nothrow allocation
// would be freed by a different allocator than the one that made it.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (tCounting > 0) ++tAllocations;
    return std::malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
