/*
 * Tallies the loads that happen between two configured times and hands the tally to programs
 * through builtins. counters_ holds one entry per name and positions_ maps the name to its index,
 * so the two must change together. A program calls object.counter.items.count first, which sorts
 * the entries, and then object.counter.item for each index.
 */
#include "vm/objects/object_counters.h"

#include "env/system/host_names.h"
#include "env/users/user_record.h"
#include "vm/machine.h"
#include "vm/objects/object.h"

namespace tarv {
namespace {

constexpr int32_t kNoBound = -1;
constexpr size_t kMaxObjectName = 1023;

/// An unknown kind comes first.
int rank_of(char kind) {
    constexpr char kOrder[] = {ObjectCounter::kDomains, ObjectCounter::kTable, ObjectCounter::kObject, '\0'};
    // The order d, t, o gives ranks 0, 1 and 2; for another kind find gives npos, which becomes
    // -1. The closing '\0' ends the string for string_view.
    return static_cast<int>(std::string_view(kOrder).find(kind));
}

BuiltinResult object_counter_items_count(BuiltinCall& call) {
    ObjectCounters& counters = machine().object_counters;
    counters.sort();
    return call.return_long(static_cast<int32_t>(counters.counters().size()));
}

BuiltinResult object_counter_item(BuiltinCall& call) {
    constexpr int32_t kNotCounting = -1;
    constexpr int32_t kNoSuchItem = -2;
    if (!ObjectCounters::window_is_open()) return call.return_long(kNotCounting);
    const std::vector<ObjectCounter>& counters = machine().object_counters.counters();
    const int32_t number = call.long_arg(0);
    if (number < 1 || number > std::ssize(counters)) return call.return_long(kNoSuchItem);

    const ObjectCounter& counter = counters[number - 1];
    call.put_string(1, user_record().pacc);
    call.put_string(2, {&counter.kind, 1});
    call.put_string(3, counter.name);
    call.put_string(4, get_host_name());
    call.put_long(5, counter.from_shared_memory);
    call.put_long(6, counter.count);
    call.put_long(7, static_cast<int32_t>(counter.size));
    return call.return_long(0);
}

BuiltinResult estimate_shm_object_size(BuiltinCall& call) {
    // Goes past the map of loaded objects and reads a header only, so the object is neither kept
    // nor counted.
    const LoadResult loaded = machine().objects.object_in_core(
        call.stripped_arg(0, kMaxObjectName), {.quiet = Quiet::kYes, .nofdlog = true, .extent = ObjectExtent::kHeader});
    return call.return_long(loaded.object ? static_cast<int32_t>(loaded.object->size_estimate()) : -1);
}

constexpr builtin_entry kObjectCounterBuiltins[] = {
    {"object.counter.item", object_counter_item,
     "long (long index, ref string combination(), ref string kind(), ref string name(), ref string host(), "
     "ref long shared, ref long count, ref long size)",
     "object.counter.item(index, combination, kind, name, host, shared, count, size) fills the variables with the "
     "counted object at the index (from 1); 0, -1 when counting is off, -2 for an index out of range."},
    {"object.counter.items.count", object_counter_items_count, "long ()",
     "The number of objects that the object counters have seen, sorted for object.counter.item."},
    {"estimate.shm.object.size", estimate_shm_object_size, "long (const string name())",
     "An estimate of the bytes that the named object would take in shared memory; -1 when it cannot be read."},
};

}  // namespace

bool ObjectCounters::window_is_open() {
    const Settings& current = settings();
    // Both bounds must be set, and both belong to the window: with 100 and 200, loads at 100 and
    // at 200 count and one at 201 does not.
    if (current.log_shm_start == kNoBound || current.log_shm_end == kNoBound || current.install_mode) return false;
    const int64_t now = al_now();
    return now >= current.log_shm_start && now <= current.log_shm_end;
}

bool ObjectCounters::object_counters_init() {
    active_ = window_is_open();
    return active_;
}

void ObjectCounters::object_counter_add(char kind, std::string_view name, bool from_shared_memory, int64_t size) {
    if (!window_is_open()) return;
    // Covers a window that opens after object_counters_init ran. The flag stays true when the
    // window closes.
    active_ = true;
    // The current size is the index that push_back gives a new name. A repeated name only raises
    // its count: kind, origin and size stay those of the first load.
    const auto [position, is_new] = positions_.emplace(name, counters_.size());
    if (is_new) counters_.push_back({std::string(name), kind, from_shared_memory, size, 0});
    ++counters_[position->second].count;
}

void ObjectCounters::sort() {
    std::ranges::sort(counters_, {}, [](const ObjectCounter& counter) {
        return std::pair(rank_of(counter.kind), std::string_view(counter.name));
    });
    // Sorting moves entries, so each index is written anew; otherwise a later load would raise
    // another name's count.
    for (size_t position = 0; const ObjectCounter& counter : counters_) positions_[counter.name] = position++;
}

BuiltinFamily object_counter_builtins() {
    return {"object counters", kObjectCounterBuiltins};
}

}  // namespace tarv
