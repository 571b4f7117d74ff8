/*
 * Ties a column reference to the row that delivers it. LookupColumnDescriptor refreshes the type
 * from a row source, and GetValueStore binds the reference to a store in the prepared scopes,
 * which readers then see change from row to row without any evaluation. Tree walks pass in a level
 * that is added to the nesting level: a sum of 0 means the column belongs to the query being asked
 * about, a negative sum to a query further out.
 */
#include "sql/exec/expressions/column_ref.h"

#include <cstdlib>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/row_source.h"
#include "sql/exec/visitor.h"

namespace tarv {
namespace {

constexpr int32_t kTraceDescriptors = 0x100;

}  // namespace

SQLRSSCColumnRef::SQLRSSCColumnRef(int32_t nesting_level, int32_t column, const ColumnDescriptor& descriptor)
    : column_(column), nesting_level_(nesting_level), descriptor_(descriptor) {}

void SQLRSSCColumnRef::LookupColumnDescriptor(SQLVisitor& visitor) {
    SQLRowSource* source = visitor.GetRowSource(nesting_level_);
    if (source == nullptr) {
        sql_internal_error(__FILE__, __LINE__, "No row source at level %d for column %d", nesting_level_, column_);
    }
    const ColumnDescriptor* found = source->GetColumnDescriptor(column_);
    if (found == nullptr) {
        sql_internal_error(__FILE__, __LINE__, "No column %d at level %d", column_, nesting_level_);
    }
    // The row source may hand back this very descriptor, and then there is nothing to assign.
    if (found != &descriptor_) {
        descriptor_ = *found;
    }
}

void SQLRSSCColumnRef::GetCost(double& major, double& minor) const {
    major = 0;
    minor = 1;
}

void SQLRSSCColumnRef::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

void SQLRSSCColumnRef::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    // With level 1 a reference at nesting level -1 sums to 0 and is local; with level 0 the same
    // reference is outer. A positive sum matches neither mode.
    bool selected = (mode == kOuterColumnRefs && nesting_level_ + level < 0) ||
                    (mode == kLocalColumnRefs && nesting_level_ + level == 0);
    if (selected) {
        // The list points at this node, so renumbering through SetColumnId changes the expression
        // itself.
        list.push_back(this);
    }
}

int32_t SQLRSSCColumnRef::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    // This test precedes the array test, so an outer array column also answers kMaybeNull.
    if (nesting_level_ + level != 0) {
        return kMaybeNull;
    }
    // An array is never NULL as a whole. A multi-language value, which holds its languages as one, is NULL in every
    // language where its row is missing, and its texts are read as one language's.
    if (descriptor_.depth != 1 && descriptor_.type != QUARL_ML_STRING) {
        return kNeverNull;
    }
    return sql_column_in_ranges(column_, ranges) ? kCertainlyNull : kMaybeNull;
}

SQLValueStore* SQLRSSCColumnRef::GetValueStore(SQLPrepareContext& context) {
    bound_ = context.GetStack().Get(nesting_level_, column_);
    if (bound_ == nullptr) {
        sql_internal_error(__FILE__, __LINE__, "Column %d of level %d lies outside the prepared scopes", column_,
                           nesting_level_);
    }
    return bound_;
}

bool SQLRSSCColumnRef::EqualsColumnRef(const SQLRSSCColumnRef& other) const {
    return column_ == other.column_ && nesting_level_ == other.nesting_level_;
}

SQLValueExprPtr SQLRSSCColumnRef::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                      const pSQLParameterList& parameters) {
    if (nesting_level_ + level != 0) {
        return nullptr;
    }
    // The shorter list bounds the search and the first match wins: for columns {4, 7}, column 7
    // takes the second parameter. A null return means no replacement.
    for (size_t i = 0; i < columns.size() && i < parameters.size(); ++i) {
        if (columns[i] == column_) {
            return std::make_unique<SQLRSSCParameterRef>(parameters[i]);
        }
    }
    return nullptr;
}

void SQLRSSCColumnRef::Print() const {
    sql_trace(TraceWord());
    sql_trace_int(nesting_level_);
    sql_trace(",");
    sql_trace_int(column_);
    if (SQLLogger::Instance().Traces(kTraceDescriptors)) {
        sql_trace(",");
        descriptor_.Print();
    }
    sql_trace(")");
}

// The binding is not copied; the clone needs its own GetValueStore call.
SQLValueExprPtr SQLRSSCColumnRef::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCColumnRef>(nesting_level_, column_, descriptor_);
}

// Without this override a clone would become a plain SQLRSSCColumnRef and change its trace word.
SQLValueExprPtr SQLRSSCCompnrColumnRef::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCCompnrColumnRef>(GetNestingLevel(), GetColumnId(), GetDescriptor());
}

}  // namespace tarv
