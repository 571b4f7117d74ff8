// One prepared statement of the database's own SQL, with its parameter and column bindings: the form in which a
// native fetch runs its query. A database's class supplies the calls; the layout of the bindings is shared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sql/wire/column_descriptor.h"

namespace tarv {
class SQLParameter;
class SQLValueStore;
}  // namespace tarv

namespace tarv::driver {

struct dbs_session;

/// One value in a bind buffer: its data, the database's bind type and byte size, and its length cell (the byte length,
/// or -1 for NULL) and indicator cell, both in the same buffer.
struct SQLNatBindEntry {
    char* data = nullptr;
    int32_t type = 0;
    int32_t size = 0;
    int32_t* length = nullptr;
    int32_t* indicator = nullptr;
};

enum SQLNatBindDirection : int32_t { kBindParameter = 0, kBindColumn = 1 };

/// Called in this order: Prepare, BindParameters when the text has markers, BindColumns, Exec, Fetch until 0, Close.
/// Errors are SQLExceptions; Exec raises SQLExReprepareRequested when a parameter no longer fits its binding, after
/// which the caller prepares, binds the parameters and executes again.
class SQLRSNatStmt {
public:
    SQLRSNatStmt() = default;
    SQLRSNatStmt(const SQLRSNatStmt&) = delete;
    SQLRSNatStmt& operator=(const SQLRSNatStmt&) = delete;
    virtual ~SQLRSNatStmt() = default;

    virtual void Prepare(const char* text) = 0;
    /// 0 on success.
    virtual int32_t Exec() = 0;
    /// 1 when a row is in the bound value stores, 0 when none is left.
    virtual int32_t Fetch() = 0;
    virtual void Close() = 0;

    /// Keeps the list, which must outlive the statement; lays out one entry per parameter on the first call, or
    /// again after the entries were dropped.
    virtual void BindParameters(const std::vector<SQLParameter*>& parameters);
    /// Keeps both lists; an array column has one entry per element, whose value is that element of its store. Lays
    /// out the entries on the first call only.
    virtual void BindColumns(const std::vector<ColumnDescriptor>& columns, const std::vector<SQLValueStore*>& values);

    /// The database's bind type and byte size of a value so described.
    virtual void GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size);
    /// The padding before a value of the bind type at `offset`: values start on multiples of 8.
    virtual int32_t AlignBindOffset(int32_t type, bool multibyte, int32_t offset);
    virtual void BindOutputColumns(std::span<SQLNatBindEntry> entries);
    virtual void BindInput(std::span<SQLNatBindEntry> entries);

protected:
    /// The parameter entries go; the next BindParameters lays them out again.
    void DropParameterBinds();
    /// The value store of column entry `entry`.
    SQLValueStore& ColumnValue(size_t entry) const;
    /// Calls `copy(entry, descriptor, value)` for each column entry in binding order: the entry's index, the
    /// description of its column and the entry's value store.
    template <class Copy>
    void ForEachColumnEntry(Copy&& copy) const {
        size_t entry = 0;
        for (const ColumnDescriptor& descriptor : *columns) {
            for (int32_t element = 0; element < std::max(descriptor.depth, 1); ++element, ++entry) {
                copy(entry, descriptor, ColumnValue(entry));
            }
        }
    }

    const std::vector<SQLParameter*>* parameters = nullptr;
    const std::vector<ColumnDescriptor>* columns = nullptr;
    std::vector<SQLNatBindEntry> parameterBinds;
    std::unique_ptr<char[]> parameterBuffer;
    std::vector<SQLNatBindEntry> columnBinds;
    std::unique_ptr<char[]> columnBuffer;
    /// For each column entry: its value store and, for an array column, the element; -1 for a scalar.
    std::vector<std::pair<SQLValueStore*, int32_t>> columnValues;

private:
    std::unique_ptr<char[]> LayOut(std::span<const ColumnDescriptor> described, int32_t direction,
                                   std::vector<SQLNatBindEntry>& entries);
};

/// Makes the database's statement on a session's connection; the program plugs in its database's.
using SQLNatStatementMaker = std::unique_ptr<SQLRSNatStmt> (*)(dbs_session& session);
void sql_nat_set_statement_maker(SQLNatStatementMaker maker);
/// Stops the engine while no maker is plugged in.
std::unique_ptr<SQLRSNatStmt> sql_nat_make_statement(dbs_session& session);

}  // namespace tarv::driver
