// The table leaf of the runtime: it reads through the SQL agent of the driver that serves the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sql/client/schema.h"
#include "sql/codec/token_writer.h"
#include "sql/exec/rowsource/fetch.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/token_string.h"

namespace tarv {

class SQLDatabaseInstance;
class SQLValueStore;
struct SQLIndexHint;

/// Reads one table of one company as a statement of the process-wide SQL agent client, which sends the leaf's token
/// string to the agent of the table's driver and delivers the agent's rows into the leaf's value stores. The string
/// starts as the read of the table; the optimiser may put, in front of it, operators that the agent is to run (it
/// then describes the whole sub-tree in prefix order), and joins and unions of leaves of one driver absorb the other
/// leaf. Columns of enclosing query blocks that the sub-tree reads travel as parameters, whose values the leaf takes
/// from the enclosing row sources at each execution.
///
/// Nothing is sent before the first fetch, which carries prepare, attach, parameters, limits, execution and fetch at
/// once. Errors of the agent are SQLExceptions with its SQLSTATE, native code and text; a call that needs the agent
/// statement before Prepare throws HashExNotExists.
class SQLRSNetFetch final : public SQLRSFetch, public SQLTokenStringLeaf {
public:
    /// Throws when the table has no driver entry for the company as the company map translates it, or no schema;
    /// nothing is left behind then. `hint` is copied into the token string.
    SQLRSNetFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint);
    ~SQLRSNetFetch() override;

    const SQLTokenString& GetTokenString() const override { return tokens; }

    void SetBufferSize(int32_t rows) override;
    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return 0; }
    void CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {}
    int32_t GetRSType() override { return kRSNetFetch; }
    /// The same sub-tree with its own statement: the instance, schemas, descriptors and token string copied, the
    /// parameters and the outer references kept, since the token string names them.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

    void SetTimeOutLeaf(int64_t deadline) override;
    int32_t OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) override;
    const SQLDatabaseInstance* GetDBInstance() override { return instance.get(); }
    void AttachLeaf(int32_t session) override;
    void DetachLeaf() override;
    int32_t IsVariable(int32_t level) override;
    int32_t IsConstant(int32_t level) override;
    void GetParameters(pSQLParameterList& list) override;
    /// The outer columns' values that it sends with each execution, and its parameters.
    bool GetOuterInputs(std::vector<const SQLValueStore*>& stores) override;
    int32_t HasCompanion() override { return 1; }

    // The optimiser's messages: the leaf takes the operator over by writing it in front of its token string.
    SQLRowSource* Optimize(const SQLHints*, SQLEnclosingCondList*) override { return this; }
    void OptimizeNode() override {}
    /// Writes the hints that have a form; a buffer size becomes the leaf's rows per fetch request.
    void PushHints(const SQLHints* hints) override;
    /// Takes the conjuncts that run on the leaf's database instance; the rest comes back.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    /// Takes every sort; the database decides where NULLs go (4).
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Keeps the expressions that run on the leaf's instance; the others stay above and get the columns they read.
    /// Distinct comes back 0 when the leaf then returns a column that the projection does not name.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    /// 1: the agent prepares the row set.
    int32_t RowSetIsPrepared() override;
    /// `tables` is the number of tables that the leaf's statement reads.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) override;
    /// Absorbs `other`, a leaf, as this join's right operand.
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override;
    SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) override;
    SQLRowSource* CombineUnionWith(SQLRowSource* other, int32_t all) override;
    /// Absorbs `other`, a leaf, as the union's second input.
    SQLRowSource* CombineUnion(SQLRowSource* other, int32_t all) override;

    /// For the optimiser's absorption: the string that operators are put in front of, the outer references that
    /// their writer adds, and the parameters of an absorbed expression or condition (each id once).
    SQLTokenString& GetTokens() { return tokens; }
    SQLOuterCRef2ParamList& GetOuterReferences() { return *outer; }
    void AddParameters(const pSQLParameterList& found);
    /// Rows per fetch request, from the hints; 0 for the process default.
    void SetHintBufferSize(int32_t rows) { bufferSize = rows; }
    int32_t GetHintBufferSize() const { return bufferSize; }
    int32_t GetStatementId() const { return statementId; }

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    SQLRSNetFetch() = default;
    /// Whether any outer reference reaches `level`.
    bool ReachesLevel(int32_t level) const;
    /// Writes the condition or expression into `prefix` after adding its parameters to the leaf.
    void WriteCondition(SQLTokenString& prefix, const SQLRSSCSearchCond* condition);
    void WriteExpression(SQLTokenString& prefix, SQLRSSCValueExpr& expression);
    /// Takes over another leaf's schemas, parameters and token string after this one's.
    void Absorb(SQLRSNetFetch& other);

    std::vector<ColumnDescriptor> descriptors;
    std::vector<std::unique_ptr<SQLValueStore>> values;  // made by Prepare
    SQLSchemaPtrList schemas;
    pSQLParameterList parameters;                   // not owned
    std::shared_ptr<SQLOuterCRef2ParamList> outer;  // shared with the clones, whose strings name the same ids
    std::vector<SQLValueStore*> outerValues;        // of each outer reference, bound by Prepare
    std::unique_ptr<SQLDatabaseInstance> instance;
    SQLTokenString tokens;
    int32_t bufferSize = 0;
    int32_t statementId = 0;
    int32_t tableCount = 1;
};

/// A leaf of the multi-language text table "tttxt010" in the company, without index hints.
std::unique_ptr<SQLRSNetFetch> sql_new_text_fetch(int32_t compnr);

}  // namespace tarv
