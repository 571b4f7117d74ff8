// Tables with their columns, indexes and references. The records are plain data that may lie in shared memory. They
// are never changed or freed, so callers keep pointers to them, and compare them by address.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "db/common/column_type.h"
#include "db/common/names.h"
#include "db/common/row.h"
#include "db/dictionary/domain.h"

namespace tarv {

struct qpd_column;
struct qpd_table;

using ColumnList = std::span<const qpd_column* const>;
using ColumnVector = std::vector<const qpd_column*>;

struct qpd_column {
    FixedString<kFieldNameLength + 1> name;  // "tttttnnn.column"
    ColumnType type = QDM_NO_TYPE;
    uint8_t dept = 1;  // array elements, or data languages
    uint16_t flags = 0;
    uint16_t offset = 0;                 // in the internal row; of a combined column: its first child's
    uint16_t size = 0;                   // of all elements or language slots together
    const qpd_domain* domain = nullptr;  // none for a combined column
    ColumnList children;                 // of a combined column

    std::string_view name_proper() const { return column_name_proper(name); }
    bool has(ColumnFlag flag) const { return (flags & flag) != 0; }
    bool combined() const { return type == QDM_COMBINED; }
    bool multi_language() const { return has(kColumnMultiLanguage); }
    /// Whether the database record holds it.
    bool stored() const { return !combined() && !has(kColumnInactive); }
    /// The bytes of one element. A language slot is its text and then the language byte.
    uint16_t element_size() const { return size / dept; }

    /// The column's bytes in a row, for reading and for writing.
    std::string_view value(ConstRow row) const { return as_text(row.subspan(offset, size)); }
    Row place(Row row) const { return row.subspan(offset, size); }
};

struct qpd_index {
    ColumnList parts;
    uint8_t nr = 0;
    uint8_t active = 0;
    uint8_t dupl = 0;  // not 0: duplicates are allowed
};
inline constexpr int kPrimaryIndex = 1;

/// A reference that a column of this table makes.
struct qpd_ref_from {
    const qpd_column* column = nullptr;
    const qpd_table* table = nullptr;
    FixedString<kFieldNameLength + 1> from;  // the column's full name
    FixedString<kFieldNameLength> to;        // begins with the name of the referenced table
    FixedString<13> err;
    ReferenceMode flag;
};

/// A column of another table that references this one.
struct qpd_ref_to {
    FixedString<kFieldNameLength> f_name;
    ReferenceMode flag;
};

/// A stretch of the internal row.
struct ColumnRange {
    uint16_t offset = 0;
    uint16_t length = 0;
    bool operator==(const ColumnRange&) const = default;
};

struct qpd_table {
    TableName name;
    DictionaryVersion mode = DictionaryVersion::kPlain;
    bool has_multi_language = false;
    bool has_blob = false;
    uint16_t real_len = 0;  // the record: up to the end of the last active column
    uint16_t int_len = 0;   // the record and its trailer

    std::span<const qpd_column> columns;         // sorted by name proper; with _dlock, _compnr and each _index<n>
    ColumnList stored_columns;                   // neither combined nor inactive, by offset
    std::span<const qpd_index> indexes;          // in file order
    std::span<const qpd_ref_from> from_refs;     // sorted by the column's name proper
    std::span<const qpd_ref_to> to_refs;         // in file order
    std::span<const ColumnList> column_groups;   // without an L section: none
    std::span<const ColumnRange> column_ranges;  // the A section's columns, else the stored ones less the counters
    ColumnList s_columns;
    ConstRow default_row;  // at least int_len bytes; more when inactive columns follow the record

    const qpd_column* primary_key_column = nullptr;
    const qpd_column* refcntu_column = nullptr;
    const qpd_column* refcntd_column = nullptr;
    const qpd_column* rcd_utc_column = nullptr;
    FixedString<13> header_u;  // the restriction text for updates
    FixedString<13> header_d;  // and for deletes
};

/// `name` is the name proper, without the table.
const qpd_column* qpd_find_column(const qpd_table& table, std::string_view name);
const qpd_index* qpd_find_index(const qpd_table& table, int nr);
/// Empty when the table has no such index.
ColumnList qpd_index_parts(const qpd_table& table, int nr);

inline TableName qpd_table_name_of(const qpd_column& column) {
    return qpd_copy_table_name(column.name);
}

/// The name under which drivers know this version of the table.
TableName driver_table_name(const qpd_table& table);

/// The row's trailer: the pseudo columns _dlock and _compnr.
inline int32_t c_row_dlock_id(const qpd_table& table, ConstRow row) {
    return get_integer(QDM_LONG, row.subspan(table.real_len));
}
inline void c_set_row_dlock_id(const qpd_table& table, Row row, int32_t id) {
    put_integer(QDM_LONG, row.subspan(table.real_len), id);
}
inline Compnr c_row_compnr(const qpd_table& table, ConstRow row) {
    return static_cast<Compnr>(get_integer(QDM_SHORT, row.subspan(table.real_len + kTrailerCompnrOffset)));
}
inline void c_set_row_compnr(const qpd_table& table, Row row, Compnr compnr) {
    put_integer(QDM_SHORT, row.subspan(table.real_len + kTrailerCompnrOffset), compnr);
}

}  // namespace tarv
