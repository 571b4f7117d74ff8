/*
 * Keeps a walk's subquery depth and row-source stack in step.
 */
#include "sql/exec/visitor.h"

#include "sql/base/exceptions.h"
#include "sql/exec/row_source.h"

namespace tarv {

void SQLVisitor::WalkSubquery(SQLRowSource& tree) {
    ++depth;
    tree.Accept(*this);
    --depth;
    PopRowSource();
}

void SQLVisitor::PopRowSource() {
    if (count == 0) sql_internal_error(__FILE__, __LINE__, "SQLVisitor: row-source stack is empty");
    --count;
    // The count is already lowered: from 17 to 16 drops a deeper entry, from 16 to 15 none.
    if (count >= kShallow) deeper.pop_back();
}

void SQLVisitor::ReplaceTopRowSource(SQLRowSource& source) {
    if (count == 0) sql_internal_error(__FILE__, __LINE__, "SQLVisitor: row-source stack is empty");
    At(count - 1) = &source;
}

}  // namespace tarv
