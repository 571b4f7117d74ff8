// The tables of a query, and the uses that it makes of their columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/query/rds_column.h"
#include "db/query/tree.h"
#include "driver/framework/sql/sql_request.h"

namespace tarv::driver {

struct qps_block;
struct qps_permission;
struct qps_table;

inline constexpr std::string_view kCompnrColumn = "_compnr";

/// A value that a statement selects: one database column, or a function of it.
struct qps_select_item {
    qps_table* table = nullptr;
    const dbs_column* column = nullptr;  // a count needs none
    QpFunction function = QpFunction::kNone;
    int language = 0;  // beyond 0, `column` is one of the shadow table's

    // Without a column or a function: this integer, or else the first moment of 1970.
    std::optional<int32_t> constant{};

    /// Set by a layer whose database must see a text column of a concatenation or a substring at its full length.
    bool in_text_expression = false;

    /// Two uses of one column are one, whatever a layer has marked.
    bool operator==(const qps_select_item& other) const {
        return table == other.table && column == other.column && function == other.function &&
               language == other.language && constant == other.constant;
    }
};

/// One use of a client column, with its value in the current row. `column` is the base column. A query has one for
/// each table, column and function; it is the referent of kServerColumn and kServerHaving operands.
struct qps_column : qp_referent, qps_select_item {
    rds_column layout;  // of `value`
    std::string value;
    ValueState state = ValueState::kNull;

    bool is_company() const { return function == QpFunction::kCompnr; }
    bool is_aggregate() const { return function >= QpFunction::kMin && function <= QpFunction::kCount; }

    /// A row number, which is filled in from the input row, or the 1 that says that a row exists.
    bool is_constant() const { return function == QpFunction::kRowNumber || function == QpFunction::kExists; }
};

/// Whether the database holds a client column as one value that it can compare.
inline bool is_single_value(const dbs_column& column) {
    return !column.has(kColArray | kColSplit | kColCompressed);
}

/// The numbers are those that dumps show.
enum QueryTableFlag : uint32_t {
    kTablePlaced = 0x8,                  // its row is known to whatever is planned next
    kTableByCompany = 0x40,              // a company condition generates its companies
    kTableInSet = 0x80,                  // of the statement that is being planned
    kTableCompanyComputed = 0x200,       // its companies come from more than a variable
    kTableAlone = 0x400,                 // it needs a statement of its own
    kTableCompanyPermissions = 0x10000,  // some role names a company for it
    kTableCompanyPruned = 0x80000,
};

/// The referent of kServerCompnrTable operands, which stand for its company number.
struct qps_table : qp_referent {
    TableName name;
    std::string alias;     // its correlation name in SQL
    dbs_dd* dd = nullptr;  // of its current company
    qps_block* block = nullptr;
    int number = 0;          // its place in the query, from 1
    uint8_t step = 0;        // tables of a later step may depend on it
    uint8_t hint_order = 0;  // its place under the hint "ordered"
    uint64_t languages = 0;  // bit n: the statement selects columns in data language n
    uint32_t flags = 0;

    std::vector<qps_column*> columns;
    qps_column* company = nullptr;  // among `columns`

    std::vector<qp_oper*> company_conditions;

    /// The conditions that make it the optional end of a reference, and what a missing row looks like.
    std::vector<qp_oper*> references;
    QpCode reference_mode = QpCode::kNone;
    bool row_missing = false;

    qps_permission* permission = nullptr;  // when its rows are checked one by one

    /// Whether any of `bits` is set.
    bool has(uint32_t bits) const { return (flags & bits) != 0; }
    bool is_reference_target() const { return !references.empty(); }
};

/// The use of a base column, which counts and row numbers do not have. It is made when it is the first of its kind.
qps_column& qs_table_use_column(qp_arena& arena, qps_table& table, const dbs_column* column,
                                QpFunction function = QpFunction::kNone);
/// The same in a data language: beyond 0, `column` is one of the shadow table's.
qps_column& qs_table_use_column(qp_arena& arena, qps_table& table, const dbs_column* column, QpFunction function,
                                int language);

/// The same by name. Null, after a query error, when the table has no such column or the function does not apply.
qps_column* qs_table_use_column(qp_arena& arena, qps_table& table, std::string_view name, QpFunction function);

/// The base columns of the primary key.
std::vector<const dbs_column*> qs_primary_key(const dbs_dd& dd);

/// The use of the first of them, or of any column in a table without a key.
qps_column& qs_table_key_column(qp_arena& arena, qps_table& table);

/// The operand that stands for a column use.
qp_operand* qs_column_operand(qp_arena& arena, qps_column& use);

/// The table of a column, or of all parts of a combined operand; otherwise null.
qps_table* qs_operand_table(const qp_operand* operand);

/// Gives the table the dictionary of a logical company.
void qs_table_set_dd(qps_table& table, dbs_dd& dd);

}  // namespace tarv::driver
