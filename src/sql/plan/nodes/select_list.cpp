/*
 * Keeps what a statement wrote in its select list and SET clauses, and writes both to the trace
 * log. A select item's kind is fixed by its constructor, and its target and alias text can later
 * be moved out once. A SET clause changes during name mapping: its column name is looked up in the
 * scopes, replaced by a column number and dropped, while its value is left alone. A dump therefore
 * shows the name before mapping and the number after it.
 */
#include "sql/plan/nodes/select_list.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/plan/nodes/table_columns.h"

namespace tarv {

SQLVTSelectItem::SQLVTSelectItem() : kind(kAllColumns) {}

SQLVTSelectItem::SQLVTSelectItem(SQLVTIdentifierName table) : kind(kTableColumns), identifier(std::move(table)) {
    lineNumber = identifier->line;
}

SQLVTSelectItem::SQLVTSelectItem(SQLVTIdentifierName column, std::optional<SQLVTNameText> target,
                                 std::optional<std::string> alias)
    : kind(kColumn), identifier(std::move(column)), target(std::move(target)), alias(std::move(alias)) {
    lineNumber = identifier->line;
}

SQLVTSelectItem::SQLVTSelectItem(SQLVTSCValueExprPtr expression, std::optional<SQLVTNameText> target,
                                 std::optional<std::string> alias)
    : kind(kExpression), expression(std::move(expression)), target(std::move(target)), alias(std::move(alias)) {
    // The parameter shares the member's name and is already moved from, so the line must be read
    // through this->.
    lineNumber = this->expression->lineNumber;
}

std::optional<std::string> SQLVTSelectItem::ReleaseFirstText() {
    std::optional<std::string> text;
    if (target) text = std::move(target->text);
    // Moving the string out leaves the optional engaged; the reset makes a second call return
    // none, and drops the target's line as well.
    target.reset();
    return text;
}

std::optional<std::string> SQLVTSelectItem::ReleaseSecondText() {
    std::optional<std::string> text = std::move(alias);
    alias.reset();
    return text;
}

void SQLVTSelectItem::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTSelectItem(";
    if (kind == kExpression) {
        if (expression) expression->Dump();
    } else if (tracing) {
        if (kind == kAllColumns)
            log << "*";
        else
            log << identifier->text;
    }
    if (!tracing) return;
    if (alias)
        log << ",\"" << *alias << "\"";
    else
        log << ",NULL";
    if (target)
        log << ",:" << target->text;
    else
        log << ",NULL";
    log << ")";
}

SQLVTSetClause::SQLVTSetClause(SQLVTIdentifierName column, SQLVTSCValueExprPtr value)
    : column(std::move(column)), value(std::move(value)) {}

void SQLVTSetClause::MapColumnIds(SQLVTScopeStack& scopes, SQLVTreeData&, uint32_t flags) {
    const SQLVTIdentifierName& name = *column;
    SQLVTColumnRefInfo info;
    if (!scopes.ResolveColumn(name, info, false))
        throw SQLExSyntaxError("42I03", "Unknown column '" + name.text + "'", name.line);
    if (info.kind == SQLVTColumnRefInfo::kCombined) {
        // A combined column stands for its children: with the one child 4 the clause sets column
        // 4, while two children or none give no single column to set.
        if (info.children.size() != 1)
            throw SQLExSyntaxError("42I63", "Combined column '" + name.text + "' used in SET clause", name.line);
        column_number = info.children.front();
    } else {
        // Both cases throw; the flag and the source table decide just the wording.
        if (info.descriptor->name == "rcd_utc") {
            bool real = (flags & kMapRcdUtcNull) != 0 ||
                        (info.source_table != nullptr && sql_table_has_utc_column(*info.source_table));
            throw SQLExSyntaxError(
                "QP060", real ? "Update on column 'rcd_utc' is not allowed" : "Unknown column 'rcd_utc'", name.line);
        }
        column_number = info.column;
    }
    // Comes last, so that a throw above leaves the name in place. Mapping dereferences the name,
    // so it must run once per clause.
    column.reset();
}

void SQLVTSetClauseList::MapColumnIds(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags) {
    // A clause that throws ends the loop: those before it hold numbers, those after it still hold
    // names.
    for (std::unique_ptr<SQLVTSetClause>& clause : clauses) clause->MapColumnIds(scopes, data, flags);
}

void SQLVTSetClause::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) {
        log << "SetClause(";
        if (column)
            log << column->text;
        else
            log << column_number;
        log << ",";
    }
    if (value) value->Dump();
    if (tracing) log << ")";
}

void SQLVTSetClauseList::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "SetClauseList(" << sql_endl << sql_indent;
    bool first = true;
    for (const std::unique_ptr<SQLVTSetClause>& clause : clauses) {
        if (tracing && !first) log << ",";
        first = false;
        clause->Dump();
        if (tracing) log << sql_endl;
    }
    if (tracing) log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
