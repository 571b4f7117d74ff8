#pragma once

#include <algorithm>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "vm/fast/operation.h"

namespace tarv::fast {

/// The traces that start in one instance, and all that they point to. Nothing is freed before the instance is.
class TraceCache {
public:
    /// How often the reference loop runs an instruction before a trace starts at it.
    static constexpr uint8_t kHot = 8;

    explicit TraceCache(size_t code_size) : heat_(code_size) {}

    static TraceCache& of(oic_instance& instance);

    /// How often the reference loop has run the instruction, up to kHot.
    uint8_t heat(size_t position) const { return heat_[position]; }
    void warm(size_t position) { heat_[position] += heat_[position] < kHot; }

    const Trace* find(const Place& place) const;
    const Trace& add(const Place& place, Trace trace) { return traces_[place] = trace; }
    bool is_full() const;

    template <class Value>
    std::span<Value> keep_all(std::span<const Value> values) {
        static_assert(std::is_trivially_destructible_v<Value>);
        size_ += values.size_bytes();
        auto* const kept = static_cast<Value*>(memory_.allocate(values.size_bytes(), alignof(Value)));
        std::uninitialized_copy(values.begin(), values.end(), kept);
        return {kept, values.size()};
    }

    template <class Value>
    Value* keep(const Value& value) {
        return keep_all(std::span(&value, 1)).data();
    }

private:
    struct PlaceHash {
        size_t operator()(const Place& place) const { return std::hash<const void*>()(place.pc); }
    };

    std::vector<uint8_t> heat_;
    std::unordered_map<Place, Trace, PlaceHash> traces_;
    std::pmr::monotonic_buffer_resource memory_{std::pmr::new_delete_resource()};
    size_t size_ = 0;
};

}  // namespace tarv::fast
