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

/// What write_field uses from one value to the next, so that a row of texts needs no new memory.
struct FieldRoom {
    std::string value, plain;
};

postgres::Outcome read_parameter(const Buffer& buffer, size_t row, postgres::Parameter& parameter);
/// A text is filled up with blanks and gets no terminator; a value that does not fit is a failure.
postgres::Outcome write_field(const postgres::Field& field, const Buffer& buffer, size_t row, FieldRoom& room);

/// Each byte of narrow text is the character of that number, whatever the caller's character set: that keeps its order.
std::string narrow_to_utf8(std::string_view bytes);

}  // namespace tarv::db2cli
