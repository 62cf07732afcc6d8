#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace iplug
{

// Fixed-size single-producer, single-consumer ring: capacity + 1 slots, the write index
// written only by the producer and the read index only by the consumer. A full queue drops
// the new element and Push reports false.
template <typename T> class IPlugQueue
{
public:
    explicit IPlugQueue(int capacity) : mData(static_cast<std::size_t>(capacity) + 1) {}

    IPlugQueue(const IPlugQueue&) = delete;
    IPlugQueue& operator=(const IPlugQueue&) = delete;

    // Producer thread only.
    bool Push(const T& item)
    {
        const std::size_t write = mWriteIndex.load(std::memory_order_relaxed);
        const std::size_t next = Next(write);
        if (next == mReadIndex.load(std::memory_order_acquire)) return false;
        mData[write] = item;
        mWriteIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer thread only.
    bool Pop(T& item)
    {
        const std::size_t read = mReadIndex.load(std::memory_order_relaxed);
        if (read == mWriteIndex.load(std::memory_order_acquire)) return false;
        item = mData[read];
        mReadIndex.store(Next(read), std::memory_order_release);
        return true;
    }

    // Any thread; exact only on the consumer side.
    std::size_t ElementsAvailable() const
    {
        const std::size_t write = mWriteIndex.load(std::memory_order_acquire);
        const std::size_t read = mReadIndex.load(std::memory_order_acquire);
        return (write + mData.size() - read) % mData.size();
    }

    std::size_t Capacity() const { return mData.size() - 1; }

private:
    std::size_t Next(std::size_t index) const { return index + 1 == mData.size() ? 0 : index + 1; }

    std::vector<T> mData;
    std::atomic<std::size_t> mWriteIndex{0};
    std::atomic<std::size_t> mReadIndex{0};
};

} // namespace iplug
