// The join whose right side reads, for each left row, the tables of the companies that the row names.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/rowsource/join.h"

namespace tarv {

class SQLParameter;

/// An inner or left outer join whose right child runs under a cloner (`SQLRSCloner`): left columns feed INTEGER
/// company-number parameters before each execution of the right side, and the cloner runs the copy of the right
/// side made for those company numbers and the data language. It is never combined into a multi-table fetch.
/// The parameters stay the plan's; those the optimiser adds are the join's own.
class SQLRSCompnrJoin : public SQLRSJoin {
public:
    /// Puts `right` under a cloner of `parameters` and `language_parameter`; each of `columns` (joined numbering,
    /// a left column) feeds the parameter at the same position, which becomes INTEGER of length 0 and depth 1.
    SQLRSCompnrJoin(int32_t join_type, std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right,
                    SQLSearchCondPtr condition, std::vector<int32_t> columns, std::vector<SQLParameter*> parameters,
                    SQLParameter* language_parameter);
    ~SQLRSCompnrJoin() override;

    const std::vector<int32_t>& GetCompnrColumns() const { return compnr_columns; }
    const std::vector<SQLParameter*>& GetCompnrParameters() const { return compnr_parameters; }
    SQLParameter* GetLanguageParameter() const { return language_parameter; }

    /// Refuses: the combined flag is 0 and the join stays as it is.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// The join's simplification, with the company-number columns kept and renumbered as the parameter columns.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSCompnrJoin; }
    /// Copies both children and the condition into a new company-number join of the same columns and parameters.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    void Print() override;

private:
    std::vector<int32_t> compnr_columns;
    std::vector<SQLParameter*> compnr_parameters;
    SQLParameter* language_parameter;
};

}  // namespace tarv
