#include "builtins/database/index_info.h"

#include <array>

#include "vm/user_messages.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {

ColumnPlace place_in_row(const qpd_column& column) {
    if (!column.multi_language()) return {column.offset + 1, column.size, column.dept};
    return {column.offset + column.element_size() * current_data_language() + 1, column.element_size() - 1, 1};
}

namespace {

/// Returns false once the room has run out: the user has been told, once, and the list ends there, also around a
/// combined part that ran out inside.
bool write_parts(std::span<int32_t>& triplets, ColumnList parts, int32_t& count) {
    for (const qpd_column* part : parts) {
        if (part->combined()) {
            if (!write_parts(triplets, part->children, count)) return false;
            continue;
        }
        const ColumnPlace place = place_in_row(*part);
        const std::array<int32_t, 3> triplet{place.position, place.length, part->type};
        if (triplets.size() < triplet.size()) {
            tell_user(MessageKind::kError, "Not enough space to store index information");
            return false;
        }
        std::ranges::copy(triplet, triplets.begin());
        triplets = triplets.subspan(triplet.size());
        ++count;
    }
    return true;
}

}  // namespace

int32_t index_info_next(std::span<int32_t> triplets, ColumnList parts) {
    int32_t count = 0;
    write_parts(triplets, parts, count);
    return count;
}

}  // namespace tarv::builtins
