#pragma once
// Replaces the program's operator new with one that counts every allocation, so that a test or a
// benchmark can say how many a call made, and how much memory they took. Include it in exactly one source file of a program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocationcounter {

inline std::atomic<uint64_t> count{0};
inline std::atomic<uint64_t> bytes{0};

// The allocations made since the program started.
inline uint64_t made()
{
    return count.load(std::memory_order_relaxed);
}

// The bytes those allocations asked for.
inline uint64_t bytesTaken()
{
    return bytes.load(std::memory_order_relaxed);
}

}  // namespace allocationcounter

void* operator new(std::size_t size)
{
    allocationcounter::count.fetch_add(1, std::memory_order_relaxed);
    allocationcounter::bytes.fetch_add(size, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
