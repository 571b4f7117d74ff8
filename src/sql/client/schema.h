// The columns of one database table as the SQL engine sees them, built from the data dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

struct qpd_column;

/// The columns of a table in name order, without its combined columns, its two reference counters, "_compnr" and
/// "_dlock", and ending with a pseudo "rcd_utc" TIMESTAMP column when the table has none of its own; beside them the
/// combined columns (the table's pseudo columns) with the indexes of their kept components. Shared by counted
/// references; the dictionary records it points to outlive it.
class SQLSchema {
public:
    /// A combined column: its name and the indexes in the schema of its components, in the dictionary's order.
    struct PseudoColumn {
        std::string name;
        std::vector<int32_t> columns;
    };

    /// Throws SQLSchemaExNotExists when the dictionary has no such table.
    explicit SQLSchema(std::string_view table_name);

    int32_t GetNumCols() const { return static_cast<int32_t>(columns.size()); }
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const {
        return columns.at(static_cast<size_t>(column));
    }
    ColumnDescriptor& GetColumnDescriptor(int32_t column) { return columns.at(static_cast<size_t>(column)); }
    /// For the "rcd_utc" column that the schema added, one record shared by every schema that added it.
    const qpd_column* GetDictColumn(int32_t column) const { return dictColumns.at(static_cast<size_t>(column)); }
    bool HasOwnUtcColumn() const { return hasOwnUtcColumn; }
    /// The column of exactly that name; -1 when there is none.
    int32_t FindColumnIndex(std::string_view name) const;

    int32_t GetNumPseudoCols() const { return static_cast<int32_t>(pseudoColumns.size()); }
    const PseudoColumn& GetPseudoColumn(int32_t index) const { return pseudoColumns.at(static_cast<size_t>(index)); }
    /// The component indexes of the combined column of that name; null when there is none.
    const std::vector<int32_t>* FindColumn(std::string_view name) const;

    /// "Schema(" with each column's descriptor and each pseudo column, through the SQL trace logger while it is on.
    void Print() const;

    /// The drivers' build reads a table for one company, knows each column's base column and its own dictionary;
    /// the client's does not, and stops the engine when asked.
    [[noreturn]] static void FromCompany(std::string_view table_name, int32_t company);
    [[noreturn]] void GetDBSBaseColumn(int32_t column) const;
    [[noreturn]] void GetDBSDD() const;

private:
    std::vector<ColumnDescriptor> columns;
    std::vector<const qpd_column*> dictColumns;
    bool hasOwnUtcColumn = false;
    std::vector<PseudoColumn> pseudoColumns;
};

using SQLSchemaPtr = std::shared_ptr<SQLSchema>;
using SQLSchemaPtrList = std::vector<SQLSchemaPtr>;

/// The schema of a table from the process-wide schema cache, built on its first request and kept for the life of
/// the process; the cache holds a reference of its own. Names are compared byte by byte, so names that differ in
/// case are different tables. Throws SQLSchemaExNotExists for a table the dictionary does not have, and caches
/// nothing for it.
SQLSchemaPtr sql_schema_get(std::string_view table_name);
/// Forgets every cached schema, so that a changed dictionary is read again; the SQL layer's clean-up does so at the
/// end of the process.
void sql_schema_cache_clear();
/// How many schemas the cache has read from the dictionary since it was last cleared.
int32_t sql_schemas_built();
/// The cache's hits over its lookups since it was last cleared; 0 before the first lookup.
double sql_schema_cache_efficiency();

}  // namespace tarv
