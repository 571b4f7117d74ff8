// Between the bytes of a column and the values that conditions compute with.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "db/query/diagnostics.h"
#include "db/query/rds_packing.h"
#include "driver/framework/query/query_table.h"

namespace tarv::driver {

/// One value of a column, or one element, as the column's type holds it. A text is borrowed. Nothing, after a query
/// error, for a type that holds no such value.
std::optional<qp_value> define_operand(const dbs_column& column, ConstRow bytes);

/// The value of a use in the current row: NULL unless it is loaded, and of a multi-language column the base language.
/// An array is a query error.
QpResult qp_load_column_use(const qps_column& use, qp_value& value);

/// The same for element `index`, from 1, of an array.
QpResult qp_array_index(const qps_column& use, int32_t index, qp_value& value);

/// Writes a value as a row holds it, brought within the range or the length of the column. False, after a query
/// error, when the value is of the wrong kind.
[[nodiscard]] bool build_key(const qp_value& value, const dbs_column& column, Row bytes);

/// Whether qs_copy_value() can put the use into such a column.
bool qs_value_fits(const qps_column& use, const rds_column& column);

/// Puts the value of a use into a row, and its state into the column.
void qs_copy_value(const qps_column& use, rds_column& column, Row row);

/// Says for each use whether qs_pack_values() can pack its value as it stands into the column of the same number:
/// whether the two hold the same bytes. Neither layout changes while the query lives, so that a caller asks once.
void qs_straight_columns(std::span<const qps_column* const> uses, std::span<const rds_column> columns,
                         std::vector<uint8_t>& straight);

/// Packs the set's next row from the uses, one for each column (RdsRowPacker): puts the state of each use into the
/// column with its number, and packs its value straight from the use where `straight` says that the two hold the
/// same bytes, else converted into `row` first, as qs_copy_value() does. The packed row is the packer's.
ConstRow qs_pack_values(std::span<const qps_column* const> uses, std::span<const uint8_t> straight, Row row,
                        qp_rds& set);

/// The other way round, from a column that has the use's own layout.
void qs_load_value(qps_column& use, const rds_column& column, ConstRow row);

}  // namespace tarv::driver
