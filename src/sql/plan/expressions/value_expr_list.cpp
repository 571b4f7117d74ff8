/*
 * Keeps value expressions in a linked list with one built-in cursor, and turns the list into its
 * run-time form or its trace text. A walk starts with First and goes on with Next, and
 * RemoveCurrent may take expressions out on the way. The `removed` flag keeps Next from skipping
 * an expression after a removal. Cloning, row-source creation and dumping iterate the items
 * directly and leave the cursor alone.
 */
#include "sql/plan/expressions/value_expr_list.h"

#include "sql/exec/expressions/value_expr.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

SQLVTSCValueExprList::SQLVTSCValueExprList(SQLVTSCValueExprList&& other) noexcept
    : SQLVTObject(other), items(std::move(other.items)) {
    // A std::list's end iterator does not travel with its elements, so the emptied source gets its
    // own end back and can be filled and walked again.
    other.items.clear();
    other.cursor = other.items.end();
    other.removed = false;
}

SQLVTSCValueExprList& SQLVTSCValueExprList::operator=(SQLVTSCValueExprList&& other) noexcept {
    SQLVTObject::operator=(other);
    items = std::move(other.items);
    cursor = items.end();
    removed = false;
    other.items.clear();
    other.cursor = other.items.end();
    other.removed = false;
    return *this;
}

void SQLVTSCValueExprList::Prepend(SQLVTSCValueExprPtr expression) {
    items.push_front(std::move(expression));
}

void SQLVTSCValueExprList::Append(SQLVTSCValueExprPtr expression) {
    items.push_back(std::move(expression));
}

bool SQLVTSCValueExprList::First() {
    removed = false;
    cursor = items.begin();
    return cursor != items.end();
}

bool SQLVTSCValueExprList::Next() {
    if (removed)
        removed = false;
    else if (cursor != items.end())
        ++cursor;
    return cursor != items.end();
}

SQLVTSCValueExprPtr SQLVTSCValueExprList::RemoveCurrent() {
    if (!HasCurrent()) return nullptr;
    SQLVTSCValueExprPtr expression = std::move(*cursor);
    // With a, b, c and the cursor on b, erase moves it to c while `removed` hides c from
    // HasCurrent, so a second RemoveCurrent returns null. The following Next only clears the flag,
    // and c becomes current.
    cursor = items.erase(cursor);
    removed = true;
    return expression;
}

SQLVTSCValueExprList SQLVTSCValueExprList::Clone() const {
    SQLVTSCValueExprList copy;
    copy.lineNumber = lineNumber;
    for (const SQLVTSCValueExprPtr& expression : items) copy.Append(sql_clone(expression));
    return copy;
}

pSQLRSSCValueExprList sql_create_rs(const SQLVTSCValueExprList& list, const SQLVTCreateRSContext& context) {
    pSQLRSSCValueExprList evaluable;
    evaluable.reserve(static_cast<size_t>(list.Count()));
    for (const SQLVTSCValueExprPtr& expression : list) evaluable.push_back(expression->CreateRS(context));
    return evaluable;
}

void sql_dump_value_list(const SQLVTSCValueExprList& list) {
    if (SQLLogger* log = sql_dump_log()) *log << "( ";
    const char* separator = "";
    for (const SQLVTSCValueExprPtr& expression : list) {
        if (SQLLogger* log = sql_dump_log()) *log << separator;
        separator = ", ";
        expression->Dump();
    }
    if (SQLLogger* log = sql_dump_log()) *log << " )";
}

}  // namespace tarv
