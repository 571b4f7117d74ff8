// A fetch leaf over rows in memory, standing in for a database table in tests of the SQL engine.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/rowsource/fetch.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv::test {

using SQLRow = std::vector<SQLValueStore>;

/// The rows of a table in their order, with any descriptors and NULLs. With a key, an execution delivers only the
/// rows whose key column equals the key parameter's value at `Exec`, found through a hash index as a database's
/// index would find them; a NULL key finds no row. It skips rows itself, supports re-execution after `Break`, and
/// reports calls that come out of order (a fetch before `Exec` or after `Break`) as test failures.
class SQLRSMemoryFetch : public SQLRSFetch {
public:
    SQLRSMemoryFetch(std::vector<ColumnDescriptor> descriptors, std::vector<SQLRow> rows);

    /// Rows equal to `parameter` in `column`; the leaf keeps the parameter, not its value.
    void SetKey(int32_t column, SQLParameter& parameter);
    /// The calls that a test can make fail once.
    enum class Call { kPrepare, kExec, kAttach, kDetach };
    /// The next call of that kind throws `failure`, which may be of any type.
    void Fail(Call call, std::exception_ptr failure) { failures[static_cast<size_t>(call)] = std::move(failure); }
    /// The next `Attach` throws this.
    void FailAttach(SQLException failure) { Fail(Call::kAttach, std::make_exception_ptr(std::move(failure))); }
    /// The `fetch`th `DoFetch` of each execution (counting from 1) throws this.
    void FailFetch(int32_t fetch, SQLException failure);
    void SetDBInstance(std::unique_ptr<SQLDatabaseInstance> instance) { database = std::move(instance); }
    /// Adds a row at the end, as another statement's insert would: the next execution finds it.
    void AddRow(SQLRow row);

    // What the leaf was asked.
    int32_t Executions() const { return executions; }
    int32_t Fetches() const { return fetches; }
    int32_t Breaks() const { return breaks; }
    int32_t Lookups() const { return lookups; }
    int32_t Session() const { return session; }
    bool Attached() const { return attached; }
    int32_t BufferSize() const { return bufferSize; }
    int64_t LeafTimeOut() const { return leafTimeOut; }

    void SetBufferSize(int32_t rows) override { bufferSize = rows; }
    void SetTimeOutLeaf(int64_t deadline) override { leafTimeOut = deadline; }
    int32_t OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) override;
    const SQLDatabaseInstance* GetDBInstance() override { return database.get(); }
    void AttachLeaf(int32_t session) override;
    void DetachLeaf() override;
    int32_t IsVariable(int32_t) override { return 0; }
    int32_t IsConstant(int32_t) override { return keyParameter == nullptr; }
    void GetParameters(pSQLParameterList& parameters) override;

    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return 0; }
    void CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {}
    int32_t GetRSType() override { return kRSNetFetch; }
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    void DoPrepare(SQLRSPrepareInfo& info) override;
    int32_t DoNumResultCols() override { return static_cast<int32_t>(descriptors.size()); }
    ColumnDescriptor* DoGetColumnDescriptor(int32_t column) override;
    SQLValueStore* DoGetValueStoreAddr(int32_t column) override;
    void DoSetMaxRows(int32_t) override {}
    void DoExec() override;
    int32_t DoFetch() override;
    int32_t DoSkipRows(int32_t rows) override;
    void DoBreak() override;
    void Print() override;

private:
    void BuildIndex();
    /// The rows of one execution, in table order.
    std::vector<int32_t> Selection() const;

    std::vector<ColumnDescriptor> descriptors;
    std::vector<SQLRow> rows;
    SQLRow current;

    std::optional<int32_t> keyColumn;
    SQLParameter* keyParameter = nullptr;
    std::unordered_multimap<std::string, int32_t> index;

    std::vector<int32_t> selected;
    size_t position = 0;
    bool executing = false;
    int32_t fetchesThisExecution = 0;

    /// Throws the failure set for `call`, once.
    void FailIfAsked(Call call);

    std::exception_ptr failures[4];
    std::optional<SQLException> fetch_failure;
    int32_t fetch_failure_at = 0;

    std::unique_ptr<SQLDatabaseInstance> database = std::make_unique<SQLDatabaseInstance>();
    int32_t executions = 0;
    int32_t fetches = 0;
    int32_t breaks = 0;
    mutable int32_t lookups = 0;
    int32_t session = 0;
    bool attached = false;
    int32_t bufferSize = 0;
    int64_t leafTimeOut = 0;
};

}  // namespace tarv::test
