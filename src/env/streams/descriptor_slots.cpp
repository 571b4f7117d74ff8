/*
 * Keeps a few descriptors open on /dev/null, so that closing one makes room for a file when the
 * process has hit its limit. Everything works on the one optional table `slots`, which
 * al_slots_init creates and fills; before that, and after al_slots_free_table, the other functions
 * find no reserve and do nothing or report -1. al_open_retry trades a spare for a log file, and
 * al_close_2 closes such a file and then refills the table.
 */
#include "env/streams/descriptor_slots.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "env/files/file_locks.h"
#include "env/settings/variables.h"
#include "env/system/errno_results.h"

namespace tarv {

namespace {

constexpr int kDefaultSlots = 2;

/// Empty slots hold an empty descriptor; no slots at all means the reserve was never set up.
std::optional<std::vector<platform::Descriptor>> slots;

bool is_slot(int slot) {
    return slots && slot >= 0 && slot < std::ssize(*slots);
}

std::vector<platform::Descriptor>::iterator first_slot(bool filled) {
    return std::ranges::find_if(*slots, [filled](const platform::Descriptor& held) { return bool(held) == filled; });
}

}  // namespace

void al_slots_init() {
    if (slots) return;
    const auto setting = al_getenv_nonempty("MAXSLOTS");
    // Text that is no number counts as 0 and a negative number is raised to 0. Both give a table
    // without slots, which still counts as set up.
    slots.emplace(setting ? std::max(std::atoi(setting->c_str()), 0) : kDefaultSlots);
    al_slots_refill_all();
}

int al_slots_fill(int slot) {
    if (!is_slot(slot)) return -1;
    platform::Descriptor& held = (*slots)[slot];
    if (held) return held.number();
    // Not a copy of standard input: that may be a connection, whose peer must see it close.
    if (auto spare = platform::open_file("/dev/null")) held = std::move(*spare);
    return held ? held.number() : -1;
}

int al_slots_release(int slot) {
    if (!is_slot(slot) || !(*slots)[slot]) return -1;
    // Through al_close, which also drops any record locks of the descriptor.
    return al_close((*slots)[slot].release());
}

int al_slots_poll() {
    if (!slots) return -1;
    const auto filled = first_slot(true);
    return filled == slots->end() ? -1 : al_slots_release(static_cast<int>(filled - slots->begin()));
}

int al_slots_release_all() {
    if (!slots) return 0;
    for (int slot = 0; slot < std::ssize(*slots); ++slot) {
        // Empty slots are passed over, yet they count in the number returned. The first failed
        // close ends the loop and leaves the later slots filled.
        if (const int result = (*slots)[slot] ? al_slots_release(slot) : 0; result != 0) return result;
    }
    return static_cast<int>(slots->size());
}

void al_slots_refill() {
    if (!slots) return;
    const KeptErrno kept;
    if (const auto empty = first_slot(false); empty != slots->end())
        al_slots_fill(static_cast<int>(empty - slots->begin()));
}

void al_slots_refill_all() {
    // Each pass fills the first empty slot, so as many passes as there are slots are enough even
    // when all are empty.
    for (size_t slot = 0; slots && slot < slots->size(); ++slot) al_slots_refill();
}

void al_slots_free_table() {
    slots.reset();
}

int al_open_retry(const std::string& path) {
    // errno is tested first, so that a failure for another reason costs no spare.
    if (errno != EMFILE || al_slots_poll() < 0) return -1;
    auto file =
        value_or_fail(platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .append = true}));
    // Without a file the freed number goes straight back to the reserve; with one, the slot stays
    // empty until a later refill.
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
