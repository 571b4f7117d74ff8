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
    if (rowSourceStack.empty()) sql_internal_error(__FILE__, __LINE__, "SQLVisitor: row-source stack is empty");
    rowSourceStack.pop_back();
}

void SQLVisitor::ReplaceTopRowSource(SQLRowSource& source) {
    if (rowSourceStack.empty()) sql_internal_error(__FILE__, __LINE__, "SQLVisitor: row-source stack is empty");
    rowSourceStack.back() = &source;
}

}  // namespace tarv
