/*
 * Keeps a closed statement's page within a bound that its connection's statements share, and later
 * moves the cursor back inside that page in place of a new run.
 */
#include "standins/call_level/held_read.h"

namespace tarv::call_level {

bool HeldRead::retain(const postgres::Cursor& cursor, const std::vector<int>& markers_behind) {
    // Its own earlier share goes back first, or it would count twice against the bound.
    forget();
    if (!cursor.is_paged() || markers_behind.empty()) return false;
    const int64_t bytes = cursor.page_bytes();
    if (connection_bytes_ + bytes > kHeldBytesPerConnection) return false;
    connection_bytes_ += bytes_ = bytes;
    return true;
}

bool HeldRead::goes_on_behind_a_row(postgres::Cursor& cursor, const std::vector<int>& markers_behind,
                                    const std::vector<postgres::Parameter>& key) const {
    if (markers_behind.empty() || !cursor.is_paged() || read_after_ != changes_so_far()) return false;
    const int row = last_row_of_key(cursor, markers_behind, key);
    if (row < 0) return false;
    cursor.return_to(row);
    return true;
}

}  // namespace tarv::call_level
