#include "builtins/database/index_info.h"

#include "db/dictionary/keys.h"
#include "vm/user_messages.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {

ColumnPlace place_in_row(const qpd_column& column) {
    if (!column.multi_language()) return {column.offset + 1, column.size, column.dept};
    return {column.offset + column.element_size() * current_data_language() + 1, column.element_size() - 1, 1};
}

int32_t index_info_next(std::span<int32_t> triplets, ColumnList parts) {
    int32_t count = 0;
    for (const qpd_column* part : qpd_copy_column_list(parts)) {
        const ColumnPlace place = place_in_row(*part);
        const std::array<int32_t, 3> triplet{place.position, place.length, part->type};
        if (triplets.size() < triplet.size()) {
            tell_user(MessageKind::kError, "Not enough space to store index information");
            break;
        }
        std::ranges::copy(triplet, triplets.begin());
        triplets = triplets.subspan(triplet.size());
        ++count;
    }
    return count;
}

}  // namespace tarv::builtins
