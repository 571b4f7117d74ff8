#pragma once

// Values between host variables and PostgreSQL. A parameter goes as text, which the server reads as a value of the
// type that it inferred for its marker; a column comes in PostgreSQL's binary form.

#include <optional>

#include "driver/informix/esql/esql.h"
#include "standins/esql/errors.h"
#include "standins/postgres/rows.h"

namespace tarv::esqllib {

/// Days from 31 December 1899 to 1 January 2000, where PostgreSQL's dates count from.
constexpr int32_t kDaysBefore2000 = 36525;

/// A host variable's text has one character to a byte, which the database holds in UTF-8. Plain ASCII, nearly every
/// text, is the same in both.
std::string utf8_of(std::string_view narrow);
std::string narrow_of(std::string_view utf8);

/// Of the variable, for a marker of the type; nothing is NULL. A number for a DATE counts days from 31 December 1899.
std::optional<InformixError> read_variable(const esql::DescriptorEntry& entry, Oid type, postgres::Parameter& value);

/// Writes the field into the variable, and -1 or 0 into its indicator; no byte beyond its length. Truncated text
/// sets `truncated`.
std::optional<InformixError> write_variable(const esql::DescriptorEntry& entry, const postgres::Field& field,
                                            int modifier, bool& truncated);

/// The host type and length that describe a column of the type.
std::pair<int16_t, int32_t> host_type_of(Oid type, int modifier);

// Dates as "YYYY-MM-DD" and times as "YYYY-MM-DD HH:MM:SS".
std::string date_text(int32_t informix_date);
std::optional<int32_t> date_of(int year, int month, int day);
bool split_date(int32_t informix_date, int& year, int& month, int& day);

}  // namespace tarv::esqllib
