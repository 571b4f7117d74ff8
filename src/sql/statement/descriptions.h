// What a prepared statement tells its caller about itself: its type, its parameters, its result columns with their
// descriptors and select targets, the tables that a "*" item selects, and where an execution delivers each column.
// The statement's description operations answer through this; they change nothing but the diagnostic records, and
// every refusal is one record and the result -1, leaving the outputs untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan/parse/tree_data.h"
#include "sql/statement/parameter_entries.h"
#include "sql/statement/statement_state.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

class SQLExecTree;
class SQLValueStore;

class SQLStatementDescription {
public:
    /// Takes what the prepared statement's tree data answers: the statement type, the result descriptors (which it
    /// reads in place while the statement holds that prepared statement) and shared references to the select
    /// targets and the select-star tables.
    void Attach(const SQLVTreeData& data);
    /// Forgets the prepared statement; its shared lists are released with their last reference.
    void Detach();

    /// Of an UPDATE or DELETE 0.
    int32_t ResultColumns() const;
    SQLVTreeData::StatementType StatementType() const { return statement_type_; }
    const std::shared_ptr<SQLVTNamedItems>& SelectTargets() const { return select_targets_; }
    const std::shared_ptr<SQLSelectStarTables>& SelectStarTables() const { return select_star_tables_; }

    // SQLStatement's operations of the same names. Parameter and column numbers count from 0.

    int32_t NumParameters(const SQLStatementCall& call, const SQLParameterEntries& parameters, int32_t* count) const;
    /// The name is null for a positional parameter; it stays valid until the entries are rebuilt.
    int32_t GetParameterName(const SQLStatementCall& call, const SQLParameterEntries& parameters, int32_t number,
                             const char** name, int32_t* type) const;
    /// 0 query, 1 UPDATE, 2 DELETE.
    int32_t GetStatementType(const SQLStatementCall& call, int32_t* type) const;
    int32_t NumResultCols(const SQLStatementCall& call, int32_t* count) const;
    int32_t GetColumnDescriptor(const SQLStatementCall& call, int32_t column,
                                const ColumnDescriptor** descriptor) const;
    int32_t GetResultColParameterName(const SQLStatementCall& call, int32_t column, const char** name,
                                      int32_t* derived) const;
    /// Null when no item selects a table's every column.
    int32_t GetSelectStarTables(const SQLStatementCall& call, const SQLSelectStarTables** tables) const;
    /// `tree` is the current execution tree; the store is valid until the next execution.
    int32_t GetValueStoreAddr(const SQLStatementCall& call, SQLExecTree* tree, int32_t column,
                              SQLValueStore** store) const;

private:
    /// The sequence check of `operation` for the states that it accepts; false after adding its record.
    static bool InState(const SQLStatementCall& call, const char* operation, bool soft_closed_too);
    /// The "07005" and "HYS01" checks of a column operation; false after adding the record.
    bool ColumnChecked(const SQLStatementCall& call, const char* operation, const char* column_word,
                       int32_t column) const;

    SQLVTreeData::StatementType statement_type_ = SQLVTreeData::kSelect;
    const std::vector<ColumnDescriptor>* descriptors_ = nullptr;
    std::shared_ptr<SQLVTNamedItems> select_targets_;
    std::shared_ptr<SQLSelectStarTables> select_star_tables_;
};

}  // namespace tarv
