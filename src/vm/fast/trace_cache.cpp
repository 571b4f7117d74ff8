#include "vm/fast/trace_cache.h"

#include "vm/objects/instance.h"

namespace tarv::fast {
namespace {

constexpr size_t kMaxSize = 8 << 20;

}  // namespace

TraceCache& TraceCache::of(oic_instance& instance) {
    if (!instance.traces) instance.traces = std::make_shared<TraceCache>(instance.object->file.code.size());
    return *instance.traces;
}

const Trace* TraceCache::find(const Place& place) const {
    const auto found = traces_.find(place);
    return found == traces_.end() ? nullptr : &found->second;
}

bool TraceCache::is_full() const {
    return size_ >= kMaxSize;
}

}  // namespace tarv::fast
