#pragma once

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <vector>

#include "vm/fast/operation.h"
#include "vm/objects/instance.h"

namespace tarv::fast {

/// The traces that start in one instance, and all that they point to. Nothing is freed before the instance is.
class TraceCache {
public:
    /// How often the reference loop runs an instruction before a trace starts at it.
    static constexpr uint16_t kHot = 8;

    explicit TraceCache(size_t code_size) : marks_(code_size) {}

    static TraceCache& of(oic_instance& instance) {
        if (!instance.traces) instance.traces = std::make_shared<TraceCache>(instance.object->file.code.size());
        return *instance.traces;
    }

    /// How often the reference loop has run the instruction, up to kHot.
    uint16_t heat(size_t position) const { return std::min(marks_[position], kHot); }
    void warm(size_t position) { marks_[position] += marks_[position] < kHot; }

    /// Both are for a position that is hot. The trace is valid until the next is added.
    const Trace* find(size_t position, const Place& place) const {
        for (uint16_t mark = marks_[position]; mark > kHot; mark = entry(mark).older) {
            if (entry(mark).place == place) return &entry(mark).trace;
        }
        return nullptr;
    }
    const Trace& add(size_t position, const Place& place, Trace trace);
    bool is_full() const;

    /// Makes traces anew from now on, with what they depend on as it is then. The old ones stay in memory, since the
    /// process may still be in one, but none leads into another: each of their links is left for the process to
    /// follow anew. What has run often stays hot.
    void forget();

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

    /// What is not trivially destructible, for as long as the traces.
    template <class Value>
    Value* keep_object(Value value) {
        auto kept = std::make_shared<Value>(std::move(value));
        objects_.push_back(kept);
        return kept.get();
    }

    /// Those of a trace.
    std::span<Op> keep_ops(std::span<const Op> ops) { return kept_ops_.emplace_back(keep_all(ops)); }
    LinesPassed* keep_lines(const LinesPassed& lines) { return kept_lines_.emplace_back(keep(lines)); }

    /// Adds what the traces have passed to the counters of their LINEs.
    void count_lines();

private:
    struct Entry {
        Place place;
        Trace trace;
        uint16_t older;  // the mark that its position had before
    };

    const Entry& entry(uint16_t mark) const { return entries_[mark - kHot - 1]; }

    std::vector<uint16_t> marks_;  // by position: its heat, or above kHot the latest entry for it
    std::vector<Entry> entries_;
    std::vector<std::span<Op>> kept_ops_;
    std::vector<LinesPassed*> kept_lines_;
    std::vector<std::shared_ptr<const void>> objects_;
    std::pmr::monotonic_buffer_resource memory_{std::pmr::new_delete_resource()};
    size_t size_ = 0;
};

}  // namespace tarv::fast
