/*
 * Turns the dictionary's description of a table into the column list that SQL works with, and
 * caches the result by table name. sql_schema_get is the way in: it answers from the cache or
 * builds a schema, which reads the dictionary once in its constructor. Ordinary columns get a
 * descriptor and a dictionary record under the same index. Combined and index columns become
 * pseudo columns, which are lists of such indexes. The schemas point into the dictionary's
 * records, so those must outlive them.
 */
#include "sql/client/schema.h"

#include <algorithm>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"
#include "sql/base/hash_table.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "text/store_mode.h"

namespace tarv {

namespace {

// Many stored types share one SQL type. QDM_TIME becomes a TIMESTAMP and not a time of day, and a
// type that is not listed stops with an internal error.
int32_t sql_type_of(const qpd_column& column) {
    switch (column.type) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_ENUM:
        case QDM_BSET: return QUARL_INTEGER;
        case QDM_FLOAT:
        case QDM_DOUBLE: return QUARL_REAL;
        case QDM_STRING:
        case QDM_MBSTRING: return QUARL_STRING;
        case QDM_DATE: return QUARL_DATE;
        case QDM_TIME: return QUARL_TIMESTAMP;
        case QDM_RAW: return QUARL_RAW;
        case QDM_BLOB: return QUARL_BLOB;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(column.type));
    }
}

// The bytes that one character takes in the multibyte store.
int32_t store_bytes_per_character() {
    return TSSmbstore_mode_cached() == StoreMode::kUtfT ? TSSutft_factor() : 1;
}

ColumnDescriptor descriptor_of(const qpd_column& column) {
    // A depth of 0 counts as one element, which also keeps the division below from dividing by
    // zero. A column of 40 bytes with depth 4 has elements of 10 bytes.
    int32_t depth = column.dept == 0 ? 1 : column.dept;
    int32_t element_length = column.size / depth;
    ColumnDescriptor descriptor(std::string(column.name_proper()), sql_type_of(column), element_length,
                                column.type == QDM_MBSTRING, kLengthFixed, kColumnNotNullable, depth);
    if (column.multi_language()) {
        descriptor.type = QUARL_ML_STRING;
        // One byte of each element is not counted as text, so an element of 31 bytes gives a
        // length of 30.
        descriptor.length = element_length - 1;
    } else if (column.type == QDM_MBSTRING && sql_clb_setting() != 0) {
        // With this setting on, the length counts characters instead of bytes: 40 bytes at 4 bytes
        // per character give 10.
        descriptor.length = element_length / store_bytes_per_character();
    }
    return descriptor;
}

// Decides which columns a statement can see by name. Combined and index columns are left out here
// because the constructor lists them as pseudo columns. The two reference counters are recognised
// by address, so the column must be the table's own record and not a copy.
bool is_kept(const qpd_table& table, const qpd_column& column) {
    if (column.combined() || column.has(kColumnIndex)) return false;
    if (&column == table.refcntu_column || &column == table.refcntd_column) return false;
    std::string_view name = column.name_proper();
    return name != "_compnr" && name != "_dlock";
}

// The dictionary record of the "rcd_utc" column that a schema adds to a table without one: a TIMESTAMP of four bytes,
// one element and no flags, shared by every such schema. Its name has no table part, since no table owns it.
const qpd_column& added_rcd_utc_record() {
    // Schemas keep the address of this record, so it has to stay in one place for the whole run. A
    // static local does that and is filled only once.
    static const qpd_column record = [] {
        qpd_column column;
        column.name = std::string(kTableNameLength, ' ') + ".rcd_utc";
        column.type = QDM_TIME;
        column.dept = 1;
        column.size = 4;
        return column;
    }();
    return record;
}

// The cache's size: room for this many tables before its chains grow long.
constexpr int32_t kExpectedTables = 100;

struct SchemaCache {
    SQLHashTable<std::string, SQLSchemaPtr, SQLStringCrc32Hash> schemas{kExpectedTables};
    int32_t built = 0;
};

SchemaCache& schema_cache() {
    static SchemaCache cache;
    return cache;
}

}  // namespace

SQLSchema::SQLSchema(std::string_view table_name) {
    const qpd_table* table = qpd_get_table(table_name);
    if (table == nullptr) throw SQLSchemaExNotExists(table_name);
    std::vector<const qpd_column*> kept;
    for (const qpd_column* column : qpd_sorted_columns(*table))
        if (is_kept(*table, *column)) kept.push_back(column);
    // Sorting by name makes the column indexes independent of the dictionary's order.
    // SQLETNetUpdate takes such indexes as its column ids.
    std::sort(kept.begin(), kept.end(),
              [](const qpd_column* a, const qpd_column* b) { return a->name_proper() < b->name_proper(); });
    for (const qpd_column* column : kept) {
        columns.push_back(descriptor_of(*column));
        dictColumns.push_back(column);
    }
    hasOwnUtcColumn = table->rcd_utc_column != nullptr;
    // The added column goes behind the sorted ones, so the indexes of the others do not move. The
    // list as a whole is then no longer in name order, and a binary search would not work on it.
    if (!hasOwnUtcColumn) {
        columns.push_back(descriptor_of(added_rcd_utc_record()));
        dictColumns.push_back(&added_rcd_utc_record());
    }
    for (const qpd_column& column : table->columns) {
        if (!column.combined() && !column.has(kColumnIndex)) continue;
        PseudoColumn pseudo{std::string(column.name_proper()), {}};
        for (const qpd_column* component : column.children) {
            // A position in kept is also the column's index in the schema, because both lists were
            // filled in the same order. Components that are not kept are skipped: a combined
            // column of _compnr and the column at index 3 gives just 3.
            auto found = std::find(kept.begin(), kept.end(), component);
            if (found != kept.end()) pseudo.columns.push_back(static_cast<int32_t>(found - kept.begin()));
        }
        pseudoColumns.push_back(std::move(pseudo));
    }
}

// Finds ordinary columns only, by exact name, and answers -1 for a pseudo column or an unknown
// name.
int32_t SQLSchema::FindColumnIndex(std::string_view name) const {
    for (int32_t column = 0; column < GetNumCols(); ++column)
        if (columns[static_cast<size_t>(column)].name == name) return column;
    return -1;
}

// Finds pseudo columns only, so null may also mean that the name is an ordinary column. The
// pointer leads into the schema and is valid only as long as the schema lives.
const std::vector<int32_t>* SQLSchema::FindColumn(std::string_view name) const {
    for (const PseudoColumn& pseudo : pseudoColumns)
        if (pseudo.name == name) return &pseudo.columns;
    return nullptr;
}

void SQLSchema::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "Schema(" << sql_indent << sql_endl;
    for (int32_t column = 0; column < GetNumCols(); ++column) {
        log << column << ": ";
        columns[static_cast<size_t>(column)].Print();
        log << sql_endl;
    }
    for (const PseudoColumn& pseudo : pseudoColumns) {
        log << "PseudoCol(\"" << pseudo.name << "\", ColIds: ";
        for (int32_t component : pseudo.columns) log << component << " ";
        log << ")" << sql_endl;
    }
    log << sql_unindent << ")" << sql_endl;
}

void SQLSchema::FromCompany(std::string_view, int32_t) {
    sql_internal_error(__FILE__, __LINE__, "SQLSchema::SQLSchema(TableName,Compnr) not implemented in client code");
}

void SQLSchema::GetDBSBaseColumn(int32_t) const {
    sql_internal_error(__FILE__, __LINE__, "SQLSchema::GetDBSBaseColumn not implemented in client code");
}

void SQLSchema::GetDBSDD() const {
    sql_internal_error(__FILE__, __LINE__, "SQLSchema::GetDBSDD not implemented in client code");
}

SQLSchemaPtr sql_schema_get(std::string_view table_name) {
    SchemaCache& cache = schema_cache();
    std::string key(table_name);
    try {
        // The table reports a miss by an exception, which is the normal path for the first use of
        // a name.
        return cache.schemas.Find(key);
    } catch (const HashExNotExists&) {
    }
    // If the table does not exist, the constructor throws before the count and the insertion, so a
    // failed name is not remembered and is looked up again next time.
    auto schema = std::make_shared<SQLSchema>(table_name);
    ++cache.built;
    cache.schemas.Insert(key, schema);
    return schema;
}

void sql_schema_cache_clear() {
    // Replaces the cache as a whole, so the count of built schemas starts again from 0 too. A
    // schema that a statement still holds lives on through its shared pointer.
    schema_cache() = SchemaCache();
}

int32_t sql_schemas_built() {
    return schema_cache().built;
}

double sql_schema_cache_efficiency() {
    return schema_cache().schemas.HitRatio();
}

}  // namespace tarv
