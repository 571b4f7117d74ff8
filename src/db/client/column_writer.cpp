/*
 * Converts a fetched value into the bytes of its column. The constructor picks the way once from
 * the two types, and write() then follows it for each row, coming here only when plain copying of
 * equal bytes will not do.
 */
#include "db/client/column_writer.h"

#include <algorithm>

#include "util/multi_language.h"

namespace tarv {

ColumnWriter::ColumnWriter(const qpd_column& column, ColumnType type)
    : column_(&column), type_(type), way_(way_of(column, type)) {}

ColumnWriter::Way ColumnWriter::way_of(const qpd_column& column, ColumnType type) {
    if (type == QDM_NO_TYPE) return Way::kNothing;
    // A number of the column's own type has the column's bytes (a float would go through a double).
    if (type == column.type && column.dept == 1 && number_size(type) == column.size && type != QDM_FLOAT) {
        return Way::kSameBytes;
    }
    // From here on write_numbers() may divide by number_size(type), which cannot be zero on this
    // way.
    if (number_size(type) != 0) return Way::kNumbers;
    if (column.dept > 1 || type == QDM_MULTI_LANGUAGE) return Way::kSlots;
    return Way::kText;
}

void ColumnWriter::write_converted(Row place, std::string_view value) const {
    switch (way_) {
        case Way::kNothing:
        case Way::kSameBytes: return;
        case Way::kNumbers: return write_numbers(place, value);
        case Way::kSlots: return mlv_copy_slots(place, value, column_->dept, type_ == QDM_MULTI_LANGUAGE);
        case Way::kText: return put_text(place, value);
    }
}

void ColumnWriter::write_numbers(Row place, std::string_view value) const {
    const ConstRow bytes = value;
    // Only whole elements that both sides have are stored. A value of 10 bytes with elements of 4
    // gives 2, so in a column with a dept of 5 the last three keep what the row held.
    const size_t given = std::min<size_t>(column_->dept, bytes.size() / number_size(type_));
    for (size_t element = 0; element < given; ++element) {
        const ConstRow from = bytes.subspan(element * number_size(type_));
        const Row to = place.subspan(element * column_->element_size());
        if (is_integer_type(type_) && is_integer_type(column_->type)) {
            put_integer(column_->type, to, get_integer(type_, from));
        } else if (is_real_type(type_) && is_real_type(column_->type)) {
            put_real(column_->type, to, get_real(type_, from));
        }
    }
}

}  // namespace tarv
