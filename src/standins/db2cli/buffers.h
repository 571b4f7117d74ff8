#pragma once

// Values on their way between the caller's buffers and PostgreSQL.

#include "driver/db2/cli/cli.h"
#include "standins/postgres/failure.h"
#include "standins/postgres/rows.h"

namespace tarv::db2cli {

/// The caller's place for a parameter or a column, with an element for each row.
struct Buffer {
    cli::SQLSMALLINT type = 0;  // 0: not bound
    char* data = nullptr;
    cli::SQLINTEGER capacity = 0;
    cli::SQLINTEGER* indicator = nullptr;

    bool comes_later() const { return indicator && *indicator == cli::SQL_DATA_AT_EXEC; }
};

/// What a column's writer uses from one value to the next, so that a row of texts needs no new memory.
struct FieldRoom {
    std::string value, plain;
};

postgres::Outcome read_parameter(const Buffer& buffer, size_t row, postgres::Parameter& parameter);

/// Why a fetched value could not be written, or nothing. Its texts are constants, so that each value passes through
/// the writers without the cost of a `postgres::Failure`.
struct Fault {
    const char* sqlstate = nullptr;  // nothing: written
    const char* message = "";

    explicit operator bool() const { return sqlstate != nullptr; }
    postgres::Failure failure() const { return {sqlstate, message}; }
};

struct Element;

/// Writes the values of one result column into its bound buffer, by the conversion that the column's type and the
/// buffer's call for, chosen once. A text is filled up with blanks and gets no terminator; a value that does not fit,
/// or whose type does not go with the buffer's, is a failure.
class ColumnWriter {
public:
    ColumnWriter(postgres::Type type, const Buffer& buffer);

    /// A `value` of nothing is NULL.
    Fault write(std::optional<std::string_view> value, size_t row, FieldRoom& room) const;

private:
    using Decoder = Fault (*)(std::string_view bytes, cli::SQLSMALLINT type, Element& element, FieldRoom& room);

    Buffer buffer_;
    size_t element_size_;
    Decoder decode_;
};

/// Each byte of narrow text is the character of that number, whatever the caller's character set: that keeps its order.
std::string narrow_to_utf8(std::string_view bytes);

}  // namespace tarv::db2cli
