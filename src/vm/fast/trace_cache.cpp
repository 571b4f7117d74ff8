#include "vm/fast/trace_cache.h"

#include <utility>

namespace tarv::fast {
namespace {

constexpr size_t kMaxSize = 8 << 20;

}  // namespace

const Trace& TraceCache::add(size_t position, const Place& place, Trace trace) {
    const auto mark = static_cast<uint16_t>(kHot + 1 + entries_.size());
    entries_.push_back({place, trace, std::exchange(marks_[position], mark)});
    return entries_.back().trace;
}

void TraceCache::forget() {
    for (const std::span<Op> ops : kept_ops_) {
        for (Op& op : ops) {
            op.target = {};
            if (op.code == Code::kCall) op.x.as<CallSite>().continuation.target = {};
        }
    }
    for (uint16_t& mark : marks_) mark = std::min(mark, kHot);
    entries_.clear();
}

void TraceCache::count_lines() {
    for (LinesPassed* const lines : kept_lines_) {
        for (uint32_t* const counter : lines->counters) *counter += lines->passes;
        lines->passes = 0;
    }
}

bool TraceCache::is_full() const {
    return size_ >= kMaxSize || kHot + entries_.size() == UINT16_MAX;
}

}  // namespace tarv::fast
