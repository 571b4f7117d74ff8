#pragma once

#include <optional>

#include "standins/oci/handles.h"
#include "standins/postgres/rows.h"

// Values between the caller's buffers, in Oracle's external types, and PostgreSQL's forms.

namespace tarv::ocilib {

/// Into `parameter`, whose room is used again. An empty text is NULL.
std::optional<OracleError> read_bind(const oci::OCIBind& bind, size_t row, postgres::Parameter& parameter);

/// The row that a LOB locator of the column is to write back to.
struct LobSource {
    oci::OCISession* session;
    const std::string* table;
    const std::string* column;
    std::string_view row_id;
};

/// Writes the field into the define's row, with its indicator and length, and returns its column code: 0, 1405 for
/// NULL, 1406 when the value was cut to fit, or the code of a value that the buffer's type cannot take.
uint16_t write_define(const oci::OCIDefine& define, size_t row, const postgres::Field& field,
                      const std::optional<LobSource>& source);

/// Of Oracle's DATE, or nothing for bytes that are no date.
std::optional<std::string> date_text(const unsigned char* bytes);

}  // namespace tarv::ocilib
