// The parse of one role condition text into a plan search condition over the columns of one table.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/roles/condition_scanner.h"

namespace tarv {

class SQLVTTable;
class SQLVTreeData;

/// Owns what the grammar has built and no parent has taken yet: conditions on one list, value expressions on the
/// other, each in the order kept. A rule that combines operands drops the two it consumed, which are always the two
/// kept last of their kind, and keeps what it built; a failed parse deletes everything still kept.
struct SQLRoleCondKeeper {
    std::vector<SQLVTSCSearchCondPtr> conditions;
    std::vector<SQLVTSCValueExprPtr> values;
};

/// Keeps the condition and answers it for the grammar's value stack.
SQLVTSCSearchCond* sql_role_cond_keep_object(SQLRoleCondKeeper& keeper, SQLVTSCSearchCondPtr condition);
/// The two conditions kept last, in the order kept, handed over to the caller.
std::pair<SQLVTSCSearchCondPtr, SQLVTSCSearchCondPtr> sql_role_cond_drop_conds(SQLRoleCondKeeper& keeper);
SQLVTSCValueExpr* sql_role_cond_keep_value(SQLRoleCondKeeper& keeper, SQLVTSCValueExprPtr value);
std::pair<SQLVTSCValueExprPtr, SQLVTSCValueExprPtr> sql_role_cond_drop_values(SQLRoleCondKeeper& keeper);
/// Deletes every object still kept.
void sql_role_cond_delete_kept(SQLRoleCondKeeper& keeper);

/// What one run of the role-condition grammar works on: the text's scanner, the table whose columns the condition
/// names, the statement's tree data (its language parameter, and its language-dependence flag, which a reference
/// to a multi-language column sets), the keeper, the result, and the first error raised.
struct SQLRoleCondParse {
    SQLRoleCondParse(std::string_view text, SQLVTTable& table, SQLVTreeData& data)
        : scanner(text), table(table), data(data) {}

    SQLRoleCondScanner scanner;
    SQLVTTable& table;
    SQLVTreeData& data;
    SQLRoleCondKeeper keeper;
    SQLVTSCSearchCond* result = nullptr;
    /// The text of the string literal read last, without its quotes.
    std::string string_text;
    /// The exception that ended the parse; the grammar never lets one pass through its own frames.
    std::exception_ptr error;
};

/// The condition that `text` states over the columns of `table`, owned by the caller; null when the grammar gave up
/// without an error. Every error (QR000 to QR002, native 217) is thrown, after the objects built so far are
/// deleted.
SQLVTSCSearchCondPtr sql_role_cond_parse(SQLVTreeData& data, std::string_view text, SQLVTTable& table);

}  // namespace tarv
