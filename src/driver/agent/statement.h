// A statement of the SQL agent: the tree that the client's Prepare packet describes, the parameters that it binds,
// and the packing of its fetched rows into result-set answers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "driver/agent/tree_builder.h"
#include "sql/exec/exec_tree.h"
#include "sql/wire/token_string.h"
#include "sql/wire/value_store.h"

namespace tarv::driver {

/// Owns the rebuilt tree of one client statement (a row-source tree for a query, a set delete or set update tree
/// otherwise) with its parameters, and forwards the row-source operations to it. Every failure is an SQLException.
class SQLNetAgentStatement {
public:
    /// Builds the tree from the rest of the Prepare packet at the read position of `tokens`.
    SQLNetAgentStatement(int32_t prepare_value, SQLTokenString& tokens);
    ~SQLNetAgentStatement();
    SQLNetAgentStatement(const SQLNetAgentStatement&) = delete;
    SQLNetAgentStatement& operator=(const SQLNetAgentStatement&) = delete;

    /// Replaces the tree by its simplified form, tracing both under the execution-tree flags.
    void Optimize();
    /// Prepares the tree with the prepare value, the statement id and the network mark.
    void Prepare(int32_t statement_id);
    /// Stores `value` in the parameter of `id` when its type suits it ("QP010" otherwise). An id that the tree does
    /// not refer to is refused with "QP511".
    void BindParam(int32_t id, const SQLValueStore& value);

    bool HasResult() const { return hasResult; }
    int32_t GetPrepareValue() const { return prepareValue; }

    void Attach(int32_t session) { tree->Attach(session); }
    /// A parameter that no BindParams has given a value is NULL of its type.
    int32_t Exec();
    int32_t Fetch() { return tree->Fetch(); }
    int32_t SkipRows(int32_t rows) { return tree->SkipRows(rows); }
    void Break() { tree->Break(); }
    void Close() { tree->Close(); }
    void SetTimeOut(int64_t deadline) { tree->SetTimeOut(deadline); }
    void SetMaxRows(int32_t rows) { tree->SetMaxRows(rows); }
    int32_t NumResultCols() { return tree->NumResultCols(); }
    ColumnDescriptor* GetColumnDescriptor(int32_t column) { return tree->GetColumnDescriptor(column); }
    SQLValueStore* GetValueStoreAddr(int32_t column) { return tree->GetValueStoreAddr(column); }

private:
    int32_t prepareValue;
    bool hasResult = true;
    SQLAgentParameterTable parameters;
    std::unique_ptr<SQLExecTree> tree;
};

/// The fetched rows of one result-set answer, packed: per row a memory item of two-bit change codes, four columns a
/// byte and the first in the two highest bits (1 NULL, 2 a value follows, 3 the same as in the previous row), then
/// the payloads of the columns with code 2. The first row of an answer carries every value that is not NULL.
class SQLNetworkRowSet {
public:
    explicit SQLNetworkRowSet(int32_t columns);
    SQLNetworkRowSet(const SQLNetworkRowSet&) = delete;
    SQLNetworkRowSet& operator=(const SQLNetworkRowSet&) = delete;

    /// Empty; the next row is the first of an answer.
    void Reset();
    /// Packs the current values of the columns. A text or raw value over 65,535 bytes is refused with "22001" and
    /// leaves the row set as it was.
    void AddRow(std::span<SQLValueStore* const> values);
    const SQLTokenString& Bytes() const { return bytes; }
    std::string_view Content() const { return bytes.GetContent(); }
    void Log() const { bytes.Log(); }

private:
    /// A column's value in the previous row: a whole number of the type (INTEGER, DATE or INTERVAL DAYS), a NULL of
    /// such a type, or a value of another type, which its previous-row store holds.
    struct Held {
        int32_t type;
        int32_t number;  // of a whole number; of a value in its store, the change code it was packed with
    };
    static constexpr int32_t kHeldNull = -1;
    static constexpr int32_t kHeldInStore = -2;

    /// Packs one value of a type other than the whole numbers behind the row's codes and returns its code.
    uint8_t PackValue(const SQLValueStore& value, uint32_t column);

    int32_t columnCount;
    bool firstRow = true;
    SQLTokenString bytes;
    std::vector<Held> heldRows;  // two rows: the previous one and the one being packed, which change places
    Held* held;
    Held* next;
    std::vector<SQLValueStore> previous;
};

/// Whether two values are the same for the row packing: both NULL, or of one type with the same bytes.
bool sql_same_value(const SQLValueStore& left, const SQLValueStore& right);

}  // namespace tarv::driver
