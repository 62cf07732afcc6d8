#include "tests/support/alloc_counter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// Without a sanitizer (which owns the C allocator) the C allocation functions are replaced
// too, so that allocations made by C code, the C++ runtime and the dynamic loader (thread-local
// storage of a module loaded with dlopen) are counted as well.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TARN_COUNT_C_ALLOCATIONS 1
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
#endif

namespace
{

// Static thread-local storage of the test program itself: using it never allocates.
thread_local int tCounting = 0;
thread_local size_t tAllocations = 0;

void noteAllocation()
{
    if (tCounting > 0) ++tAllocations;
}

void* allocate(size_t size)
{
    noteAllocation();
#if TARN_COUNT_C_ALLOCATIONS
    void* p = __libc_malloc(size ? size : 1);
#else
    void* p = std::malloc(size ? size : 1);
#endif
    if (p) return p;
    throw std::bad_alloc();
}

} // namespace

#if TARN_COUNT_C_ALLOCATIONS
extern "C" void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
#endif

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
