#pragma once

#include <string_view>

#include "db/common/row.h"
#include "db/dictionary/table.h"
#include "util/bytes.h"

namespace tarv {

/// How values of one type go into one column of a row, worked out once for the column's values that follow: all
/// elements of a value of any type that fits the column are stored. A text is cut or padded; a number of the wrong
/// kind, integer for real or the reverse, stores nothing. The column must outlive the writer.
class ColumnWriter {
public:
    ColumnWriter(const qpd_column& column, ColumnType type);

    ColumnType type() const { return type_; }
    /// Whether write() only copies the value's first bytes into the column's place, when the value has that many.
    bool copies_bytes() const { return way_ == Way::kSameBytes || way_ == Way::kText; }
    /// `value` holds all elements of an array. A row too short for the column is left alone. Inline, as it runs for
    /// each column of each row that a find command fetches.
    void write(Row row, std::string_view value) const {
        if (size_t{column_->offset} + column_->size > row.size()) return;
        const Row place = column_->place(row);
        if (way_ == Way::kSameBytes) {
            if (value.size() >= place.size()) move_bytes(place.data(), value.data(), place.size());
        } else if (way_ != Way::kNothing) {
            write_converted(place, value);
        }
    }

private:
    enum class Way : uint8_t { kNothing, kSameBytes, kNumbers, kSlots, kText };

    static Way way_of(const qpd_column& column, ColumnType type);
    void write_converted(Row place, std::string_view value) const;
    void write_numbers(Row place, std::string_view value) const;

    const qpd_column* column_;
    ColumnType type_;
    Way way_;
};

}  // namespace tarv
