#include "env/descriptor_slots.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "env/errno_results.h"
#include "env/file_locks.h"
#include "env/variables.h"

namespace tarv {

namespace {

constexpr int kDefaultSlots = 2;

struct Reserve {
    std::optional<int> size;
    std::vector<platform::Descriptor> held;
};

Reserve reserve;

bool fill_slot() {
    if (std::ssize(reserve.held) >= reserve.size.value_or(0)) return false;
    // Not a copy of standard input: that may be a connection, whose peer must see it close.
    auto spare = platform::open_file("/dev/null");
    if (spare) reserve.held.push_back(std::move(*spare));
    return static_cast<bool>(spare);
}

}  // namespace

void al_slots_init() {
    if (reserve.size) return;
    const auto setting = al_getenv_nonempty("MAXSLOTS");
    reserve.size = setting ? std::max(std::atoi(setting->c_str()), 0) : kDefaultSlots;
    al_slots_refill_all();
}

int al_slots_poll() {
    if (reserve.held.empty()) return -1;
    reserve.held.pop_back();
    return 0;
}

int al_slots_release_all() {
    reserve.held.clear();
    return reserve.size.value_or(0);
}

void al_slots_refill() {
    const KeptErrno kept;
    fill_slot();
}

void al_slots_refill_all() {
    const KeptErrno kept;
    while (fill_slot()) continue;
}

void al_slots_free_table() {
    reserve = {};
}

int al_open_retry(const std::string& path) {
    if (errno != EMFILE || al_slots_poll() < 0) return -1;
    auto file =
        value_or_fail(platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .append = true}));
    if (!file) al_slots_refill();
    return file ? file->release() : -1;
}

int al_close_2(int descriptor) {
    const int result = al_close(descriptor);
    al_slots_refill();
    al_slots_refill();
    return result;
}

}  // namespace tarv
