#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/buffers.h"

// Values between the form of a row and Oracle's external types in the bind and define buffers. Each row of a buffer
// has a 2-byte indicator (-1 NULL) and a 2-byte length; fetched columns also have a 2-byte return code.

namespace tarv::driver {

/// Oracle's DATE of 1 January 4712 BC and of 31 December 9999 23:59:59.
inline constexpr unsigned char kOraLowestDate[7] = {53, 88, 1, 1, 1, 1, 1};
inline constexpr unsigned char kOraHighestDate[7] = {199, 199, 12, 31, 24, 60, 60};

/// The external type and size of a column's values, or of a free value; nothing after an internal error.
std::optional<DatabaseType> ora_info_by_type(ValueType type, int32_t length);
int ora_info(dbs_column& column);

/// The filler bytes before a value of `type` at `offset` of a bind buffer; -1 for an unknown type.
int ora_convert_data(ValueType type, size_t offset);

/// Whether string columns are of variable length, and so lose their trailing blanks.
bool ora_variable_strings();

/// Stores one input value in row `row` of its buffer; `number` counts from 1 for the reports. 0 or -1.
int ora_fill_input_bind(const qdb_var& variable, const qdb_buffer& buffer, int number, int32_t row);

/// The same for every entry of a list; stops at the first failure.
int ora_bind_input_list(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row);

/// Stores one fetched value in the output: 0, 1 for the NULL of an aggregate, -1 after a report.
int ora_fetch_output(qdb_output& output, const qdb_buffer& buffer, uint16_t code, int number, int32_t row);

/// The same for every output; `codes` holds the rows' return codes of each output in turn.
int ora_fetch_output_list(std::span<qdb_output> outputs, const qdb_buffers& buffers, std::span<const uint16_t> codes,
                          int32_t row);

/// A bound value as the driver log shows it; a long text is cut and marked.
std::string ora_dump_value(std::string_view value, uint16_t external_type, ValueType type);

/// The DATE bytes of a day number (0 the lowest), and back; nothing for a day that has no date.
std::optional<std::array<unsigned char, 7>> ora_date_bytes(int32_t day);
int32_t ora_day_of_date(const unsigned char* date);

}  // namespace tarv::driver
