// The table leaf of the SQL agent that runs its query as one statement in the database's own SQL.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/agent/native_statement.h"
#include "driver/agent/native_table_source.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/rowsource/fetch.h"
#include "sql/native/conversion.h"
#include "sql/native/subquery.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv::driver {

struct dbs_session;
struct dbs_column;

/// Reads the columns of one table of one company through a native statement: at its first execution it prints the
/// statement, makes the database's statement object on its session's connection, prepares it with the text, and binds
/// its parameters and result columns; every execution gives the parameters that stand for constants and outer
/// references their current values, binds and executes; every fetch delivers one row into the result value stores.
/// With the driver's log bit 0x100 each text that is prepared goes to the driver log after "SQL> ". Detach drops the
/// statement object, and the next execution makes and prepares a new one; the parameters and columns are laid out
/// once. Time-outs and row limits have no effect. Errors of the database come as the statement object raises them.
///
/// Runs on the driver's one request thread; the fetch belongs to the statement whose tree holds it.
class SQLRSNatFetch final : public SQLRSFetch, public SQLNatSubqueryLeaf {
public:
    /// How a select item reaches the fetch.
    enum class ItemKind : uint8_t;

    /// Every column of `table` (a dictionary name) in company `compnr`. Throws `SQLExQDMError` 513 when the schema
    /// cache has none of the table, and `SQLExQDMError` with `dbs_errno` when the driver has no dictionary of it.
    SQLRSNatFetch(std::string_view table, int32_t compnr);
    ~SQLRSNatFetch() override;

    SQLRSNatFetch(const SQLRSNatFetch&) = delete;
    SQLRSNatFetch& operator=(const SQLRSNatFetch&) = delete;

    void SetBufferSize(int32_t) override {}
    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return 0; }
    void CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {}
    SQLRowSource* Optimize(const SQLHints*, SQLEnclosingCondList*) override { return this; }
    void OptimizeNode() override {}
    /// Narrows the table to the data languages that the tree reads.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    /// Hints never reach the database's own SQL.
    void PushHints(const SQLHints*) override {}

    // What the optimiser hands the fetch goes into its native statement where the database can run it; what the
    // statement refuses stays above the fetch. An absorbed condition, sort, grouping or fetch is deleted.

    /// The conjuncts that this database evaluates; the others come back in `rest`.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    /// Refused when a sort kind is asked for (not 4) that is not the database's; takes the keys as ORDER BY.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Takes the projection into the select list, or else narrows the select list to the columns it reads.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return 0; }
    /// A copy of the instance, the number of tables joined, and 1.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// This fetch is the right input: `other`, the left one, is asked to take it in.
    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) override;
    /// This fetch is the left input and takes `other`, a native fetch, in as the right one.
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override;
    SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) override;
    /// This fetch UNION [ALL] `other`, a native fetch; null when refused.
    SQLRowSource* CombineUnion(SQLRowSource* other, int32_t all) override;
    SQLRowSource* CombineUnionWith(SQLRowSource* other, int32_t all) override;
    /// A copy of the native statement, for a query around this one.
    std::unique_ptr<SQLRSNatSubquery> CreateNatSubquery(SQLRSNatScopeStack* scopes) override;
    int32_t GetRSType() override { return kRSNatFetch; }
    /// The same native statement over a copy of the instance; neither prepared nor attached.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

    void SetTimeOutLeaf(int64_t) override {}
    /// Both or neither instance name a server, or both name the same.
    int32_t OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) override;
    const SQLDatabaseInstance* GetDBInstance() override { return dbInstance.get(); }
    /// An id that the driver does not know is "QP999" 518.
    void AttachLeaf(int32_t session) override;
    void DetachLeaf() override;
    /// Some marker of the text stands for an outer reference.
    int32_t IsVariable(int32_t level) override;
    /// No marker stands for a statement parameter or an outer reference.
    int32_t IsConstant(int32_t level) override;
    void GetParameters(pSQLParameterList&) override {}

    SQLRSNatSubquery& GetNativeStatement() { return *nativeStatement; }
    /// The text that the next preparation sends.
    std::string GetSQLText() const;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    enum class Kinds { kUnknown = 4, kNone = 1, kSome = 2 };

    SQLRSNatFetch() = default;
    void DelayedPrepare();
    /// Builds the split and compressed columns of the row just fetched from their parts, and brings the texts to
    /// their lengths, as the CLB setting and the store mode ask.
    void CopyDbmsDataToValueStores();
    /// A compressed array or an array column from its parts, bind values `first` on.
    void CopyElements(SQLValueStore& value, const ColumnDescriptor& column, const dbs_column& dictionary, size_t parts,
                      size_t first);
    /// A text split over several database columns, joined again.
    void CopySplitText(SQLValueStore& value, const SQLNatDBSColumn* entries, size_t parts, int32_t total, size_t first);
    /// Every data language of a multi-language column from its code and its parts.
    void CopyLanguages(SQLValueStore& value, const ColumnDescriptor& column, const SQLNatDBSColumn* entries,
                       size_t parts, int32_t total, size_t first);
    /// The select items of the result, whichever query block gives them.
    const SQLRSNatSelectList& ResultSelectList() const;
    void DetermineParameterKinds();
    void AssignOwnParameters();
    void PrepareText();
    /// The instance whose fetches a pushed condition or projection must read: this one's in a client's process.
    const SQLDatabaseInstance* InstanceToRespect();

    std::unique_ptr<SQLDatabaseInstance> dbInstance;
    std::unique_ptr<SQLRSNatSubquery> nativeStatement;
    std::vector<SQLValueStore> rowValues;
    std::unique_ptr<SQLPrepareContext> outerRows;
    std::unique_ptr<SQLRSNatStmt> statement;
    dbs_session* session = nullptr;
    int32_t sessionId = 0;  // of the attach, looked up again at each execution
    bool prepared = false;
    bool needsPrepare = true;
    bool resultOpen = false;
    Kinds outerRefState = Kinds::kUnknown;
    Kinds parameterState = Kinds::kUnknown;
    std::vector<std::unique_ptr<SQLParameter>> ownParameters;
    std::vector<const SQLValueStore*> parameterSources;
    std::vector<SQLParameter*> boundParameters;
    std::vector<ColumnDescriptor> bindColumns;
    std::vector<SQLValueStore*> bindValues;
    std::vector<SQLValueStore> partValues;  // the parts of split and compressed columns, bound one by one
    std::vector<ItemKind> itemKinds;        // of each select item, as the prepare bound it
    int32_t tableCount = 1;
};

/// The instance that a native fetch of this driver runs on, with the settings that the server properties give.
std::unique_ptr<SQLDatabaseInstance> sql_nat_database_instance();

}  // namespace tarv::driver
