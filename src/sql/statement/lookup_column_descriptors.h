// The walk that must run over every new execution tree before it is prepared: each column reference copies the
// descriptor of the column it reads from the row source that delivers it, so that the pass-through columns of
// derived tables and subqueries carry the names, types, lengths and flags of the rows beneath them.
#pragma once

#include "sql/exec/visitor.h"

namespace tarv {

class SQLRSLookupColDescsVisitor final : public SQLVisitor {
public:
    void Visit(SQLRSSCColumnRef& reference) override;
};

}  // namespace tarv
