/*
 * Serves the program's memory requests from malloc, behind a countdown that decides when one is
 * refused. A test arms the countdown, runs the code under test, then disarms it and learns whether
 * the refusal was reached. The throwing and nothrow forms share that one countdown, so both count
 * towards it.
 */
#include "support/refusing_allocator/refusing_allocator.h"

#include <cstdlib>
#include <new>

namespace tarv::test {
namespace {

/// Allocations still granted before the refusals start; negative while every allocation is granted.
constinit long granted = -1;
constinit bool refuse_once = false;
constinit bool refused = false;

// With `granted` at 2, two requests succeed and bring it to 0, and the third is refused.
void* allocate(std::size_t size) {
    if (granted == 0) {
        refused = true;
        // Otherwise the count stays at 0, which refuses the following requests too.
        if (refuse_once) granted = -1;
        throw std::bad_alloc();
    }
    if (granted > 0) --granted;
    // malloc may answer a request for 0 bytes with null, which would pass here for exhausted
    // memory.
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void refuse_allocations(long granted_before, Refusal refusal) {
    refuse_once = refusal == Refusal::kOnce;
    refused = false;
    granted = granted_before;
}

bool grant_allocations() {
    granted = -1;
    return refused;
}

}  // namespace tarv::test

void* operator new(std::size_t size) {
    return tarv::test::allocate(size);
}
void* operator new[](std::size_t size) {
    return tarv::test::allocate(size);
}
// The exception must be caught here: leaving a noexcept function, it would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return tarv::test::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return tarv::test::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
