/*
 * Turns data dictionary entries into the column schemas that the SQL engine sees, and keeps them
 * in a process-wide cache. A miss in sql_schema_get_dd loads the dictionary, describes its visible
 * columns and stores the result under the table name. sql_schema_get only reads that cache, so a
 * table must have been loaded through sql_schema_get_dd before it can be found by name alone. A
 * schema holds two parallel lists, descriptors and dictionary columns, in which one index means
 * the same column.
 */
#include "driver/agent/schema.h"

#include <string>

#include "db/common/errors.h"
#include "driver/common/errors.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/dictionary/columns.h"
#include "env/texts/data_languages.h"
#include "sql/base/hash_table.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "text/locale.h"
#include "util/process_state.h"

namespace tarv::driver {

namespace {

constexpr std::string_view kPseudoTimeStamp = "rcd_utc";

/// The source that the schema's internal errors name.
constexpr const char* kSchemaSource = "\\db\\lib\\sql\\schema\\sqlschemaserver";

// Integer widths collapse into one SQL type, as do both floating types and both string types. The
// string distinction would be lost here, so descriptor_of passes it on as a separate flag. A type
// outside the list raises an internal error.
int32_t sql_type_of(ValueType type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong: return QUARL_INTEGER;
        case ValueType::kFloat:
        case ValueType::kDouble: return QUARL_REAL;
        case ValueType::kString:
        case ValueType::kTstring: return QUARL_STRING;
        case ValueType::kDate: return QUARL_DATE;
        case ValueType::kRaw: return QUARL_RAW;
        case ValueType::kTime: return QUARL_TIMESTAMP;
        case ValueType::kBlob: return QUARL_BLOB;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(type));
    }
}

// The row id and the two reference counters are the driver's own; translation indicators belong to the
// multi-language column before them.
bool is_hidden(const dbs_dd& dd, const dbs_column& column) {
    // The first three tests compare addresses, so the argument must be the dictionary's own column
    // object; a copy would not be recognised as hidden.
    return &column == dd.uuid || &column == dd.refcntd || &column == dd.refcntu || column.has(kColTrin);
}

ColumnDescriptor descriptor_of(const dbs_column& column) {
    const ColumnShape shape = dbs_col_type_info(column);
    // Only strings and raw data carry a length; every other type reports 0.
    const bool sized =
        shape.type == ValueType::kString || shape.type == ValueType::kRaw || shape.type == ValueType::kTstring;
    int32_t length = sized ? shape.size : 0;
    // With the setting on, the stored size of a kTstring is divided by the locale's database
    // factor: a size of 120 with a factor of 4 is reported as 30. Plain strings and raw data keep
    // their stored size.
    if (shape.type == ValueType::kTstring && sql_clb_setting() != 0) length /= current_locale().database_factor;
    const bool multi_language = column.has(kColMlf);
    // A multi-language column overrides both the type and the element count: it has one element
    // per data language, whatever depth its dictionary shape gives.
    return ColumnDescriptor(column.name.str(), multi_language ? QUARL_ML_STRING : sql_type_of(shape.type), length,
                            shape.type == ValueType::kTstring, kLengthFixed, kColumnNotNullable,
                            multi_language ? al_lang_count() : shape.depth);
}

// Made once for the process, from the column-name prefix that the database layer has set by then.
const dbs_column& pseudo_time_stamp_record() {
    // The record must be static because schemas keep its address in their column lists. The prefix
    // is read on the first call, and a later change to it has no effect.
    static const dbs_column record = [] {
        dbs_column column;
        column.name = kPseudoTimeStamp;
        column.db_name = dbs_properties().column_prefix + std::string(kPseudoTimeStamp);
        column.flags = kColBase;
        return column;
    }();
    return record;
}

struct SchemaCache {
    SQLHashTable<std::string, SQLSchemaPtr, SQLStringCrc32Hash> schemas{100};
};

/// Its schemas point into the dictionaries of one environment's attach: another environment starts with none.
SchemaCache& schema_cache() {
    static SchemaCache& cache = forgettable(*new SchemaCache);
    return cache;
}

}  // namespace

dbs_dd* sql_get_dd(std::string_view table_name, int32_t compnr) {
    // Cleared first, so that an error left by an earlier call is not taken for this one's. After a
    // null answer dbs_errno is always nonzero, with E_QDM_ILLEGAL_STATE filling in when the lookup
    // set no reason.
    dbs_errno = 0;
    dbs_dd* dd = dbs_dd_get(table_name, compnr);
    if (dd == nullptr && dbs_errno == 0) dbs_errno = E_QDM_ILLEGAL_STATE;
    return dd;
}

std::shared_ptr<SQLSchema> SQLSchema::SQLSchemaFromDD(std::string_view table_name, int32_t compnr) {
    const dbs_dd* dd = sql_get_dd(table_name, compnr);
    if (dd == nullptr) throw SQLSchemaExNotExists(table_name);
    std::shared_ptr<SQLSchema> schema(new SQLSchema());
    schema->dd = dd;
    // The base columns stand in name order, as the client numbers them; the parts and elements that continue a
    // column are no base columns.
    for (const dbs_column* column : dd->base) {
        // Skipping happens before either list grows, which keeps their indexes equal. Column
        // numbers therefore count visible columns only.
        if (is_hidden(*dd, *column)) continue;
        schema->columns.push_back(descriptor_of(*column));
        schema->dictColumns.push_back(column);
    }
    schema->ownTimeStamp = dd->rcd_utc != nullptr;
    // A table without its own rcd_utc gets a pseudo column at the end, so the numbers of the real
    // columns do not shift: with three visible columns it becomes index 3.
    if (!schema->ownTimeStamp) {
        schema->columns.emplace_back(std::string(kPseudoTimeStamp), QUARL_TIMESTAMP, 0, false, kLengthFixed,
                                     kColumnNotNullable, 1);
        schema->dictColumns.push_back(&pseudo_time_stamp_record());
    }
    return schema;
}

// Answers the zero-based position by a linear search with an exact name match. An unknown name
// does not yield -1 but ends in an internal error.
int32_t SQLSchema::FindColumnIndex(std::string_view name) const {
    for (int32_t column = 0; column < GetNumCols(); ++column)
        if (columns[static_cast<size_t>(column)].name == name) return column;
    sql_internal_error(kSchemaSource, __LINE__, "Column name %.*s not found", static_cast<int>(name.size()),
                       name.data());
}

void SQLSchema::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    // With no log flags set, the walk over the columns is skipped altogether.
    if (log.GetFlags() == 0) return;
    log << "Schema(" << sql_indent << sql_endl;
    for (const ColumnDescriptor& descriptor : columns) {
        descriptor.Print();
        log << sql_endl;
    }
    log << sql_unindent << ")" << sql_endl;
}

// Always raises an internal error; sql_schema_get relies on this not returning, since it has no
// value to answer after a cache miss.
void SQLSchema::FromName(std::string_view) {
    sql_internal_error(kSchemaSource, __LINE__, "SQLSchema::SQLSchema(TableName) not implemented in server code");
}

void SQLSchema::GetPseudoColByName(std::string_view) const {
    sql_internal_error(kSchemaSource, __LINE__, "SQLSchema::GetPseudoColByName (server) not implemented");
}

void SQLSchema::GetPseudoCol(int32_t) const {
    sql_internal_error(kSchemaSource, __LINE__, "SQLSchema::GetPseudoCol (server) not implemented");
}

void SQLSchema::GetDDColumn(int32_t) const {
    sql_internal_error(kSchemaSource, __LINE__, "SQLSchema::GetDDColumn not implemented in server code");
}

SQLSchemaPtr sql_schema_get_dd(std::string_view table_name, int32_t compnr) {
    SchemaCache& cache = schema_cache();
    std::string key(table_name);
    // Find reports a miss by throwing, so the empty handler simply falls through to the load
    // below.
    try {
        return cache.schemas.Find(key);
    } catch (const HashExNotExists&) {
    }
    // If the table does not exist, this throws before the insert; no failure is cached and the
    // next call asks the dictionary again.
    SQLSchemaPtr schema = SQLSchema::SQLSchemaFromDD(table_name, compnr);
    cache.schemas.Insert(key, schema);
    return schema;
}

SQLSchemaPtr sql_schema_get(std::string_view table_name) {
    try {
        return schema_cache().schemas.Find(std::string(table_name));
    } catch (const HashExNotExists&) {
    }
    SQLSchema::FromName(table_name);
}

void sql_schema_cache_clear() {
    // Assigning a fresh cache drops every entry but keeps the cache object itself, so the
    // reference held in schema_cache stays valid.
    schema_cache() = SchemaCache();
}

}  // namespace tarv::driver
