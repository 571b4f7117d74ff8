// The REFERS TO predicate: an operand of one table refers to a row of another.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/row_value_constr.h"

namespace tarv {

/// The tables that a REFERS TO path passes through, in order; each element names a table and its column.
using SQLVTSCReferencePath = std::vector<std::unique_ptr<SQLVTSCIdentifier>>;

/// Never a filter and never evaluable: the statement layer takes every REFERS TO predicate out of the WHERE clause
/// (`ExtractRefers`) and the multi-join turns the collected predicates into references and join conditions. Its
/// line is the referencing operand's.
class SQLVTSCRefers : public SQLVTSCSearchCond {
public:
    enum UnrefMode : int32_t { kNone = 0, kSkip = 1, kClear = 2, kClearUnref = 3, kSetUnref = 4, kAuto = 5 };

    /// `foreign_key` and `path` may be null.
    SQLVTSCRefers(SQLVTSCRowValueConstrPtr from, std::unique_ptr<SQLVTSCIdentifier> foreign_key,
                  std::unique_ptr<SQLVTSCIdentifier> to, std::unique_ptr<SQLVTSCReferencePath> path,
                  int32_t unref_mode);
    ~SQLVTSCRefers() override;

    /// The referencing operand, handed over.
    SQLVTSCRowValueConstrPtr ReleaseFrom() { return std::move(from); }
    const SQLVTSCIdentifier* GetForeignKey() const { return foreign_key.get(); }
    const SQLVTSCIdentifier& GetTarget() const { return *to; }
    const SQLVTSCReferencePath* GetPath() const { return path.get(); }
    int32_t GetUnrefMode() const { return unref_mode; }

    /// Null: there is no evaluable counterpart.
    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// "Refers(", "from: ", "fromForeignKey: ", "to: ", "path: " and "unrefMode: " on lines of their own.
    void Dump() const override;
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    /// Unchanged: the multi-join resolves the operands.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                      CompnrRestrictionMap&, const SQLWhereUsedHook*) override {
        return self;
    }
    /// Moves the predicate into the collector: nothing is left in its place.
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;
    void CheckArrayUse() override {}
    void CheckTypes() override {}
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTSCRowValueConstrPtr from;
    std::unique_ptr<SQLVTSCIdentifier> foreign_key;
    std::unique_ptr<SQLVTSCReferencePath> path;
    std::unique_ptr<SQLVTSCIdentifier> to;
    int32_t unref_mode;
};

}  // namespace tarv
