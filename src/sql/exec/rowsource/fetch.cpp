#include "sql/exec/rowsource/fetch.h"

#include "sql/exec/visitor.h"

namespace tarv {

void SQLRSFetch::AcceptChildren(SQLVisitor& visitor) {
    visitor.Visit(*this);
    visitor.PushRowSource(*this);
}

}  // namespace tarv
