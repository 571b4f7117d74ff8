/*
 * Takes resolved column references from type decision to run-time node. A plain or company-number
 * reference keeps its level, column id and descriptor, which Clone and CreateRS pass on and
 * MapColumnIds may renumber; a company-number reference can become an integer constant on the way.
 * A combined column only carries its components, so the enclosing construct must take them out or
 * refuse it before Cast or CreateRS is reached.
 */
#include "sql/plan/expressions/column_ref.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/nodes/table_columns.h"

namespace tarv {

namespace {

// The context's mode bit under which a company-number column always stays a column.
constexpr int32_t kModeKeepCompnrColumns = 0x10;

}  // namespace

// A widening adds no node: an INTEGER column asked for REAL answers itself, and its descriptor
// still says INTEGER. The reverse, a REAL column asked for INTEGER, raises 42T12.
SQLVTSCValueExprPtr SQLVTSCColumnRef::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    const uint32_t own = static_cast<uint32_t>(descriptor.type);
    if (type == own || (own == QUARL_INTEGER && type == QUARL_REAL) || (own == QUARL_STRING && type == QUARL_ML_STRING))
        return self;
    std::string message = "Type conflict on column '";
    message += descriptor.name;
    message += "'. Type ";
    message += sql_type_name(static_cast<int32_t>(type));
    message += " expected";
    RaiseSyntaxError("42T12", std::move(message));
}

SQLVTSCValueExprPtr SQLVTSCColumnRef::Clone() const {
    return std::make_unique<SQLVTSCColumnRef>(level, column_id, descriptor);
}

SQLValueExprPtr SQLVTSCColumnRef::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCColumnRef>(level, column_id, descriptor);
}

void SQLVTSCColumnRef::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << DumpWord() << level << "," << column_id << ")";
}

// References of other levels stay as they are: renumbering level 0 leaves a reference of level -1
// alone.
void SQLVTSCColumnRef::MapColumnIds(int32_t scope_level, const SQLVTColumnIdRangeList& ranges) {
    if (level == scope_level) column_id = sql_map_column_id(ranges, column_id);
}

// An ML STRING column counts as a single value whatever depth its descriptor carries.
int32_t SQLVTSCColumnRef::GetDepth() const {
    return descriptor.type == QUARL_ML_STRING ? 1 : descriptor.depth;
}

bool SQLVTSCColumnRef::EqualsColumnRef(const SQLVTSCColumnRef& other) const {
    return level == other.level && column_id == other.column_id;
}

// The table pointers are copied, not the tables, so the clone too must not be used after the
// tables are gone.
SQLVTSCValueExprPtr SQLVTSCCompnrColumnRef::Clone() const {
    return std::make_unique<SQLVTSCCompnrColumnRef>(GetLevel(), GetColumnId(), GetDescriptor(), tables);
}

// The constant needs exactly one table: with two, the column stays even if both are read for the
// same company, and with none there is no front() to ask.
SQLValueExprPtr SQLVTSCCompnrColumnRef::CreateRS(const SQLVTCreateRSContext& context) const {
    // A table on the null-supplying side of an outer join keeps the column: the join's NULLs must reach it.
    if ((context.mode & kModeKeepCompnrColumns) == 0 && tables.size() == 1 && !tables.front()->IsNullExtended()) {
        // An empty answer means no single company is known, and control falls through to the
        // column reference.
        if (std::optional<int32_t> compnr = sql_table_single_compnr(*tables.front()))
            return std::make_unique<SQLRSSCIntegerConst>(*compnr);
    }
    return std::make_unique<SQLRSSCCompnrColumnRef>(GetLevel(), GetColumnId(), GetDescriptor());
}

// `tail` must bring the closing quote: name K with the tail "' not allowed" gives "Combined column
// 'K' not allowed".
void sql_refuse_combined_column(const SQLVTSCValueExpr& operand, std::string_view state, std::string_view tail) {
    if (!operand.IsPseudoColumnRef()) return;
    std::string message = "Combined column '";
    message += static_cast<const SQLVTSCPseudoColumnRef&>(operand).GetName();
    message += tail;
    operand.RaiseSyntaxError(state, std::move(message));
}

// First() sets the list's position and RemoveCurrent() takes out the element there, so their order
// matters. The result owns that element before `self` destroys the rest.
SQLVTSCValueExprPtr SQLVTSCPseudoColumnRef::TakeFirstElement(SQLVTSCValueExprPtr self) {
    auto& pseudo = static_cast<SQLVTSCPseudoColumnRef&>(*self);
    pseudo.elements.First();
    return pseudo.elements.RemoveCurrent();
}

SQLVTSCValueExprPtr SQLVTSCPseudoColumnRef::Cast(SQLVTSCValueExprPtr, uint32_t, int32_t) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCPseudoColumnRef::Cast() called");
}

SQLVTSCValueExprPtr SQLVTSCPseudoColumnRef::Clone() const {
    return std::make_unique<SQLVTSCPseudoColumnRef>(name, elements.Clone());
}

// Run-time nodes come from the components once they are taken out; the combined column has none of
// its own.
SQLValueExprPtr SQLVTSCPseudoColumnRef::CreateRS(const SQLVTCreateRSContext&) const {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCPseudoColumnRef::CreateRS() called");
}

}  // namespace tarv
