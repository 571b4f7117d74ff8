/*
 * Sends each visited column reference to its own lookup, passing this visitor along.
 */
#include "sql/statement/lookup_column_descriptors.h"

#include "sql/exec/expressions/column_ref.h"

namespace tarv {

void SQLRSLookupColDescsVisitor::Visit(SQLRSSCColumnRef& reference) {
    reference.LookupColumnDescriptor(*this);
}

}  // namespace tarv
