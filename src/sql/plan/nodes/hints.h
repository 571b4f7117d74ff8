// What the parser reads in a statement's hint clause: the statement hints and the index hints of tables.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sql/exec/hints.h"
#include "sql/plan/object.h"

namespace tarv {

/// An index hint for one table, as written: the table's name (the hint's line is the name's) and the record. A
/// table that accepts the hint takes the record over.
class SQLVTIndexHint : public SQLVTObject {
public:
    SQLVTIndexHint(std::string table_name, std::unique_ptr<SQLIndexHint> hint);

    const std::string& GetTableName() const { return table_name; }
    /// Null once a table has taken the record.
    const SQLIndexHint* GetHint() const { return hint.get(); }
    std::unique_ptr<SQLIndexHint> ReleaseHint() { return std::move(hint); }

private:
    std::string table_name;
    std::unique_ptr<SQLIndexHint> hint;
};

using SQLVTIndexHintList = std::list<SQLVTIndexHint>;

/// One hint clause while the parser reads it. When the query is complete the statement hints move to the plan node
/// that the clause belongs to and the multi-join hands the index hints to their tables; whatever is left dies with
/// the object.
class SQLVTHints : public SQLVTObject {
public:
    SQLVTHints();

    /// Adds a hint for the table named `table_name` (the hint takes `line`) over the index numbers as written.
    /// More than SQLIndexHint::kMaxIndexes numbers raise 42I43 "Maximum number of index hints per table (4)
    /// exceeded" at `line`.
    void AddIndexHint(std::string table_name, int32_t line, std::span<const int8_t> indexes, SQLIndexHint::Order order);
    SQLVTIndexHintList& GetIndexHints() { return index_hints; }
    /// The statement hints, null once released.
    SQLHints* GetHints() { return hints.get(); }
    /// Hands the statement hints over; the object keeps none.
    std::unique_ptr<SQLHints> ReleaseHints() { return std::move(hints); }

private:
    SQLVTIndexHintList index_hints;
    std::unique_ptr<SQLHints> hints;
};

/// The hint clause that the grammar's actions act on while it is read, or null.
SQLVTHints* sql_current_hints();
void sql_set_current_hints(SQLVTHints* hints);

// The statement hints of the current hint clause, for the grammar's actions; as the SQLHints operations of the same
// names. Outside a hint clause they stop the engine.
void sql_hints_set_array_fetching(int32_t enabled);
int32_t sql_hints_get_array_fetching(int32_t& enabled);
void sql_hints_set_array_fetching_size(int32_t size);
int32_t sql_hints_get_array_fetching_size(int32_t& size);
void sql_hints_set_buffer_size(int32_t size);
int32_t sql_hints_get_buffer_size(int32_t& size);
void sql_hints_set_ordered();
int32_t sql_hints_is_ordered();
void sql_hints_set_string(const char* text);
int32_t sql_hints_get_string(const char*& text);
void sql_hints_set_row_mode(int32_t first);
int32_t sql_hints_get_row_mode(int32_t& first);
void sql_hints_set_no_hints();
int32_t sql_hints_is_no_hints();

}  // namespace tarv
