#pragma once

#include <string>

// A reserve of spare descriptors, so that a log or error file can still be opened when the process has run out.

namespace tarv {

/// Once: holds back $MAXSLOTS descriptors, or two.
void al_slots_init();

/// Gives one up: 0, or -1 when none is left or the close fails.
int al_slots_poll();
/// Gives all up, and returns the number of slots, or -1 when a close fails.
int al_slots_release_all();

/// One slot by its index: release gives 0, or -1 when the slot is empty or unknown or the close fails; fill returns
/// the descriptor that the slot holds, or -1.
int al_slots_release(int slot);
int al_slots_fill(int slot);

/// Takes one back, or all.
void al_slots_refill();
void al_slots_refill_all();

/// Gives up the reserve for good.
void al_slots_free_table();

/// After an open that failed with EMFILE: opens `path` for appending with a spare descriptor. Otherwise -1.
int al_open_retry(const std::string& path);
/// Closes a descriptor, and restores the reserve.
int al_close_2(int descriptor);

}  // namespace tarv
