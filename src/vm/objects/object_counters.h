#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/strings.h"

namespace tarv {

struct BuiltinFamily;

struct ObjectCounter {
    static constexpr char kDomains = 'd';
    static constexpr char kTable = 't';
    static constexpr char kObject = 'o';

    std::string name;
    char kind;
    bool from_shared_memory;
    int64_t size;
    int32_t count;
};

/// What was loaded between the times log_shm_start and log_shm_end, to size the shared memory by.
class ObjectCounters {
public:
    /// Called once at start-up. When it answers true, the dictionary is to report its files to object_counter_add.
    bool object_counters_init();

    /// Counts a load, if the window is open.
    void object_counter_add(char kind, std::string_view name, bool from_shared_memory, int64_t size);

    static bool window_is_open();
    /// Whether the window has been open: then the object monitor session is run before the runtime ends.
    bool active() const { return active_; }

    /// By kind, then by name.
    void sort();
    const std::vector<ObjectCounter>& counters() const { return counters_; }

private:
    std::vector<ObjectCounter> counters_;
    StringMap<size_t> positions_;
    bool active_ = false;
};

/// object.counter.items.count, object.counter.item and estimate.shm.object.size.
BuiltinFamily object_counter_builtins();

}  // namespace tarv
