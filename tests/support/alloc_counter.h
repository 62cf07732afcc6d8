#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is alive. Every test
// program that links the support library replaces the global operator new to feed it.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t count() const;
};
