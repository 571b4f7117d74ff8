// The search conditions of a statement's plan: WHERE, ON and HAVING predicates. The parser builds them bottom-up;
// the plan nodes run them through name resolution, REFERS TO extraction, the array-use and type checks and column-id
// renumbering, and turn them into the evaluable conditions of the execution tree.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "sql/exec/conditions/search_condition.h"
#include "sql/plan/conditions/compnr_restrictions.h"
#include "sql/plan/context.h"
#include "sql/plan/object.h"
#include "sql/plan/resolution.h"

namespace tarv {

/// The source file that the internal error of a search condition names in the log.
inline constexpr const char* kSearchConditionSource = "\\db\\lib\\sql\\vtsc\\sqlvtscsearchcond";

class SQLVTSCSearchCond;

using SQLVTSCSearchCondPtr = std::unique_ptr<SQLVTSCSearchCond>;
/// Conditions in order, owned through the list: the operands of a conjunction or a disjunction.
using pSQLVTSCSearchCondList = std::list<SQLVTSCSearchCondPtr>;
/// Where ExtractRefers moves the REFERS TO predicates it takes out, in the order met.
using SQLVTReferCollector = std::vector<SQLVTSCSearchCondPtr>;

/// A search condition of the plan.
///
/// Ownership follows the value expressions: a condition owns its operands (conditions, row value constructors,
/// expressions, subquery plans). The operations that may put another condition in its place (`ResolveNames`,
/// `ExtractRefers`, `AddToAndList`, `AddToOrList`) take the condition itself as `self`; use `sql_resolve_names` and
/// `sql_extract_refers` to replace the owner's pointer. When one throws, `self` is deleted and the owner's pointer
/// left empty; nothing is deleted twice.
///
/// Errors are SQLExSyntaxError with native code 302 and the line of the condition named in the error. A
/// connective takes the line of its first operand.
class SQLVTSCSearchCond : public SQLVTObject {
public:
    /// A new evaluable condition owned by the caller; the plan condition stays unchanged and shares nothing with it.
    /// What it built before an exception is deleted.
    virtual SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const = 0;
    /// Writes the condition to the SQL trace, ending with a new line; nothing while the trace flags are 0, though
    /// operands are still asked.
    virtual void Dump() const = 0;
    /// Renumbers the column references of scope `level`; only conjunctions and comparisons receive it.
    virtual void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) = 0;
    /// Resolves the names of the operands in place and answers what takes the condition's place, or null when it
    /// was used up. Company-number restrictions go into `restrictions`, which is empty on entry.
    virtual SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, CompnrRestrictionMap& restrictions,
                                              const SQLWhereUsedHook* hook) = 0;
    /// Moves the REFERS TO predicates into `collector` and answers what takes the condition's place, or null when
    /// nothing is left of it.
    virtual SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) = 0;
    virtual void CheckArrayUse() = 0;
    virtual void CheckTypes() = 0;
    /// Appends the condition at the end of `list`; a conjunction hands over its operands instead and ends.
    virtual void AddToAndList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list);
    /// Appends the condition at the end of `list`; a disjunction hands over its operands instead and ends.
    virtual void AddToOrList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list);
    /// A new deep copy owned by the caller, operands included; its line is 0.
    virtual SQLVTSCSearchCondPtr Clone() const = 0;
};

/// The operations of the base that a search condition answers itself; each says at its definition how.
#define SQL_VTSC_SEARCH_COND_OPERATIONS                                                                       \
    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;                            \
    void Dump() const override;                                                                               \
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;                          \
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, \
                                      uint32_t flags, CompnrRestrictionMap& restrictions,                     \
                                      const SQLWhereUsedHook* hook) override;                                 \
    void CheckArrayUse() override;                                                                            \
    void CheckTypes() override;                                                                               \
    SQLVTSCSearchCondPtr Clone() const override

/// Replaces `condition` by what its ResolveNames answers (null when it was used up).
void sql_resolve_names(SQLVTSCSearchCondPtr& condition, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                       CompnrRestrictionMap& restrictions, const SQLWhereUsedHook* hook);
/// Replaces `condition` by what its ExtractRefers answers (null when nothing is left).
void sql_extract_refers(SQLVTSCSearchCondPtr& condition, SQLVTReferCollector& collector);
/// The copy of a condition that may be absent.
inline SQLVTSCSearchCondPtr sql_clone(const SQLVTSCSearchCondPtr& condition) {
    return condition ? condition->Clone() : nullptr;
}

/// The evaluable counterparts of `list`, in order. On an exception what was built is deleted.
pSQLRSSCSearchCondList sql_create_rs(const pSQLVTSCSearchCondList& list, const SQLVTCreateRSContext& context);
/// Every condition's Dump, with ", " between two of them.
void sql_dump(const pSQLVTSCSearchCondList& list);
/// Copies of every condition, in order.
pSQLVTSCSearchCondList sql_clone(const pSQLVTSCSearchCondList& list);

}  // namespace tarv
