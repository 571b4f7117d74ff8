#pragma once

#include <optional>
#include <span>

#include "driver/framework/sql/context.h"

// The text of operands and select items.

namespace tarv::driver {

/// Bits of `qp_operand::marks`. A layer's `supports_operator` sets the first three; the query processor sets
/// `kMarkPosixPattern` on the constant pattern of a regular-expression LIKE that passes `qp_reads_as_posix_pattern`.
enum OperandMark : uint8_t {
    kMarkTrimmedCompare = 0x1,
    kMarkCastDouble = 0x2,
    kMarkCastFixedText = 0x4,
    kMarkPosixPattern = 0x8,
};

// Only the SQL engine has these. `parts` holds the operand of LOWER; of TRIM the operand and then perhaps the
// character, with the TrimSide in `value`.
inline constexpr QpCode kQpIsNull{19}, kQpIsNotNull{54}, kQpLower{81}, kQpTrim{82};

enum class TrimSide { kLeading, kTrailing, kBoth };

inline TrimSide trim_side(const qp_operand& trim) {
    return static_cast<TrimSide>(trim.value.integer);
}

using OperandList = std::span<qp_operand* const>;

/// The parts of a combined operand, or the operand alone; empty for null.
OperandList qdb_operand_list(qp_operand* const& operand);

/// The column or the variable that an operand stands for, or null.
const qps_column* qdb_column_of(const qp_operand& operand);
qps_bind_var* qdb_variable_of(const qp_operand& operand);

DbStatus write_operand(qdb_gen_context& context, qp_operand& operand);

/// An operand of `subexpr`; `which` names it in the message of a failure.
DbStatus write_sub_operand(qdb_gen_context& context, const qp_subexpr& subexpr, size_t index, const char* which);

/// The same for a layer's dialect: 0, or -1 with `dbs_errno` set.
int qdb_gen_expr(qdb_gen_context& context, qp_operand& operand);
int qdb_gen_sub_operand(qdb_gen_context& context, const qp_subexpr& subexpr, size_t index, const char* which);

/// TRIM as LTRIM and RTRIM around its operand, for a database that has no TRIM of its own. 0 or -1.
int qdb_gen_trim(qdb_gen_context& context, qp_operand& trim);

DbStatus qdb_gen_select_item(qdb_gen_context& context, const qps_select_item& item);

/// A column under the correlation name of its table, or of the shadow table for a further language.
DbStatus qdb_gen_column(qdb_gen_context& context, std::string_view alias, const dbs_column& column, int language);

/// The correlation name under which a table's shadow is joined for one language.
DbStatus qdb_gen_language_alias(qdb_gen_context& context, std::string_view alias, int language);

/// What is selected in place of a BLOB: the locator that names its table, its column and its row.
void qdb_gen_blob_locator(qdb_gen_context& context, const dbs_dd& dd, std::string_view alias, const dbs_column& column);

/// What an UPDATE or DELETE calls its own table.
std::string_view qdb_changed_table(const dbs_dd& dd);

struct RawLength {
    int32_t bytes;  // -1 when it varies
    bool constant;  // no variable takes part
};

/// Nothing unless the operand consists of raw bytes.
std::optional<RawLength> qdb_operand_length(const qp_operand& operand);

}  // namespace tarv::driver
