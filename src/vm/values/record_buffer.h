#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

/// A table's row and the field symbols that go with it: what a COMBINED symbol, or the handle in a TABLE symbol,
/// stands for. The database built-ins implement it, and register a RecordBuffer* as the handle.
class RecordBuffer {
public:
    struct BrokenField {
        std::string column;
        int mlv_error;
    };

    virtual ~RecordBuffer() = default;

    virtual std::string_view table_code() const = 0;
    /// As long as the table's internal record.
    virtual std::span<char> row() const = 0;
    virtual bool has_multi_language_fields() const = 0;

    /// Stores the field symbols, if there are any, in the row.
    virtual void record_to_columns() = 0;
    /// Loads the field symbols from the row, up to the first that fails.
    virtual void columns_to_record() = 0;

    /// The first multi-language field of the row that mlv_check refuses.
    virtual std::optional<BrokenField> find_broken_field() const = 0;
};

}  // namespace tarv
