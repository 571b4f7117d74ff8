/*
 * Times the pool allocator beside malloc in three patterns: blocks given up together through their
 * id, blocks released one at a time, and blocks replaced in scattered order. The block sizes are
 * drawn once and shared, so both sides serve the same requests. One byte of a block is written in
 * the first two patterns, so its memory is really touched.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "memory/allocator.h"

namespace tarv {
namespace {

constexpr size_t kObjects = 10000;
constexpr int64_t kAreaSize = 32768;

// The upper bound is also the seed, so equal bounds give the same numbers in each run. Results lie
// in [low, high), and high must be above low, or the remainder divides by zero.
std::vector<size_t> random_numbers(size_t low, size_t high) {
    std::minstd_rand random(high);
    std::vector<size_t> numbers(kObjects);
    for (size_t& number : numbers) number = low + random() % (high - low);
    return numbers;
}

const std::vector<size_t> kSizes = random_numbers(8, 200);

struct Malloc {
    void* allocate(size_t size) { return std::malloc(size); }
    void release(void* block) { std::free(block); }
};

struct Blocks {
    const int id = mem_alloc_id("bench", kAreaSize);
    void* allocate(size_t size) { return mal_allocater(static_cast<int64_t>(size), kMalById | kMalHeader, id); }
    void release(void* block) { mal_free(block); }
};

void whole_pool(benchmark::State& state) {
    for (auto _ : state) {
        const int id = mem_alloc_id("bench", kAreaSize);
        for (const size_t size : kSizes)
            *static_cast<char*>(mal_allocater(static_cast<int64_t>(size), kMalById, id)) = 1;
        mal_free_id(id);
    }
}

template <class Allocator>
void one_by_one(benchmark::State& state) {
    Allocator allocator;
    std::vector<void*> blocks(kObjects);
    for (auto _ : state) {
        for (size_t i = 0; i < kObjects; ++i) *static_cast<char*>(blocks[i] = allocator.allocate(kSizes[i])) = 1;
        benchmark::ClobberMemory();
        for (void* block : blocks) allocator.release(block);
    }
}

/// Keeps many blocks alive, and replaces them in no order.
template <class Allocator>
void churn(benchmark::State& state) {
    Allocator allocator;
    const std::vector<size_t> victims = random_numbers(0, kObjects);
    std::vector<void*> blocks(kObjects);
    size_t next_size = 0;
    for (auto _ : state) {
        for (const size_t victim : victims) {
            allocator.release(blocks[victim]);
            // The sizes repeat after 9,999 steps but the victims after 10,000, so a slot gets
            // another size on each pass.
            blocks[victim] = allocator.allocate(kSizes[next_size++ % (kObjects - 1)]);
        }
    }
    for (void* block : blocks) allocator.release(block);
}

BENCHMARK(whole_pool)->Name("headerless/tarv");
BENCHMARK(one_by_one<Malloc>)->Name("headerless/malloc");
BENCHMARK(one_by_one<Blocks>)->Name("blocks/tarv");
BENCHMARK(one_by_one<Malloc>)->Name("blocks/malloc");
BENCHMARK(churn<Blocks>)->Name("churn/tarv");
BENCHMARK(churn<Malloc>)->Name("churn/malloc");

}  // namespace
}  // namespace tarv
