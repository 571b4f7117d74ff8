// The columns of a table as the SQL engine sees them, built in the driver from its own table dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/framework/dictionary/dictionary.h"
#include "sql/base/exceptions.h"
#include "sql/wire/column_descriptor.h"

namespace tarv::driver {

/// The driver's dictionary of the table for the company. Null with `dbs_errno` set: 513 when the client has to send
/// it first, 215 when nothing said why.
dbs_dd* sql_get_dd(std::string_view table_name, int32_t compnr);

/// A table's columns in the order that the client's schema gives them (by name), without the reference counters, the
/// row id and the translation indicators, and ending with a pseudo "rcd_utc" TIMESTAMP column when the table has no
/// row time stamp of its own. Beside each descriptor stands the dictionary column behind it. Shared by counted
/// references; the dictionary outlives it.
class SQLSchema {
public:
    /// Throws SQLSchemaExNotExists, with `dbs_errno` set, when the driver has no dictionary of the table for the
    /// company.
    static std::shared_ptr<SQLSchema> SQLSchemaFromDD(std::string_view table_name, int32_t compnr);

    int32_t GetNumCols() const { return static_cast<int32_t>(columns.size()); }
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const {
        return columns.at(static_cast<size_t>(column));
    }
    /// The table's first database column of the client column; for the pseudo "rcd_utc", a record of the process
    /// whose database name is the column-name prefix and "rcd_utc", and whose flags are 0x40.
    const dbs_column* GetDBSBaseColumn(int32_t column) const { return dictColumns.at(static_cast<size_t>(column)); }
    /// The dictionary that the schema was built from.
    const dbs_dd& GetDBSDD() const { return *dd; }
    /// False when the schema added the pseudo "rcd_utc" as its last column.
    bool HasOwnTimeStamp() const { return ownTimeStamp; }
    /// The first column of exactly that name. A name that no column has stops the driver.
    int32_t FindColumnIndex(std::string_view name) const;

    /// "Schema(" with each column's descriptor, through the SQL trace logger while any of its flags is on.
    void Print() const;

    /// What only the client's build knows stops the driver.
    [[noreturn]] static void FromName(std::string_view table_name);
    [[noreturn]] void GetPseudoColByName(std::string_view name) const;
    [[noreturn]] void GetPseudoCol(int32_t index) const;
    [[noreturn]] void GetDDColumn(int32_t column) const;

private:
    SQLSchema() = default;

    std::vector<ColumnDescriptor> columns;
    std::vector<const dbs_column*> dictColumns;
    const dbs_dd* dd = nullptr;
    bool ownTimeStamp = false;
};

using SQLSchemaPtr = std::shared_ptr<const SQLSchema>;

/// The schema of the table from the process's schema cache, built for the company on its first request and then kept
/// under the name alone. Throws what SQLSchema::SQLSchemaFromDD throws, and caches nothing then.
SQLSchemaPtr sql_schema_get_dd(std::string_view table_name, int32_t compnr);
/// The cached schema of the name; one that is not cached stops the driver, which cannot build a schema without a
/// company.
SQLSchemaPtr sql_schema_get(std::string_view table_name);
/// Forgets every cached schema; the dictionaries they point to must be forgotten with them.
void sql_schema_cache_clear();

}  // namespace tarv::driver
