// The operator that carries a plan node's statement hints to the optimiser.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/hints.h"
#include "sql/exec/row_source.h"

namespace tarv {

/// Wraps the row source of a plan node that has hints, with a copy of them. While the tree runs it is transparent:
/// every execution call goes to the child, whose result columns are its own.
class SQLRSHints : public SQLRowSource {
public:
    SQLRSHints(std::unique_ptr<SQLRowSource> child, const SQLHints& hints);
    ~SQLRSHints() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLHints& GetHints() const { return hints; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    int32_t GetRSType() override { return kRSHints; }
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    /// `DoFetch` answers 1 for any row of the child.
    SQL_ROW_SOURCE_OPERATIONS;

private:
    SQLHints hints;
    std::unique_ptr<SQLRowSource> child;
};

}  // namespace tarv
