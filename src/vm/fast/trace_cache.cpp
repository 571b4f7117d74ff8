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

bool TraceCache::is_full() const {
    return size_ >= kMaxSize || kHot + entries_.size() == UINT16_MAX;
}

}  // namespace tarv::fast
