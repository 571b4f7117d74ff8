// The placeholder leaf of a table whose company number a parameter gives at execution.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sql/client/schema.h"
#include "sql/exec/hints.h"
#include "sql/exec/row_source.h"
#include "sql/plan/context.h"

namespace tarv {

class SQLParameter;

/// Stands for the rows of a table whose company number is the value of a parameter, as on the inner side of a
/// company-number join. It describes the table's columns (the schema's) and can be visited, printed and copied,
/// but never run: a copy made while the cloner's parameter list holds its parameter is the fetch of the table for
/// the parameter's company (through the company map), under the roles' data-permission filter of that company when
/// the roles give one; the filter reads the table's columns and the company number after them, which the copy
/// then delivers as one more column. Every other message that would run or restructure it stops the engine.
///
/// It keeps what it needs of the statement's row-source context (the fetch provider, the role conditions and the
/// statement's tree data, none of them owned), its own copies of the table name and the index hint, and one
/// reference to the schema. The parameter is not owned.
class SQLRSCompnrTable : public SQLRowSource {
public:
    /// The schema comes from the schema cache; a table that the dictionary lacks is SQLExQDMError 513.
    SQLRSCompnrTable(const SQLVTCreateRSContext& context, std::string table_name, SQLParameter& parameter,
                     const SQLIndexHint* hint);
    ~SQLRSCompnrTable() override;

    const std::string& GetTableName() const { return table_name; }
    SQLParameter& GetParameter() const { return *parameter; }

    /// Nothing: the leaf refers to no outer column.
    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {}
    /// Itself, traced under the simplification flag.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    SQLRowSource* Optimize(const SQLHints*, SQLEnclosingCondList*) override { return this; }
    void OptimizeNode() override {}
    void PushHints(const SQLHints* hints) override;
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return 0; }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    int32_t GetRSType() override { return kRSCompnrTable; }
    /// The fetch of the parameter's company when `context` lists the parameter, else a new placeholder of the same
    /// table. This node stays as it is.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    // NumResultCols and GetColumnDescriptor answer from the schema; the other execution operations stop the engine.
    // AcceptChildren puts the node on the visitor's stack; there is no visit of its own.
    SQL_ROW_SOURCE_OPERATIONS;

private:
    /// The fetch of the company `compnr`, filtered by the roles' condition for it.
    std::unique_ptr<SQLRowSource> CreateLeaf(int32_t compnr) const;

    SQLVTCreateRSContext context;
    std::string table_name;
    SQLSchemaPtr schema;
    SQLParameter* parameter;
    std::optional<SQLIndexHint> hint;
};

}  // namespace tarv
