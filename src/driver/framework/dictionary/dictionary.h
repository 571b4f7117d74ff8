#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/column_type.h"
#include "db/common/names.h"
#include "driver/common/value_type.h"
#include "driver/framework/layer_data.h"

// The driver's description of a table: how the client's row image is laid out and which database columns hold it.
// What is the same for every company is a `TableLayout`: plain data that never changes once built, and that may lie in
// shared memory. A `dbs_dd` adds what belongs to one company number.

namespace tarv::driver {

inline constexpr int kPrimaryIndex = 1;
inline constexpr int kUuidSize = 22;

/// Has room for the longest database name: a prefix, an added column's name and a part number.
using ColumnName = FixedString<15>;

enum DbsColumnFlag : uint16_t {
    kColArray = 0x0001,       // an element of an array, or a compressed array
    kColSplit = 0x0002,       // a part of a value that is too long for one database column
    kColCompressed = 0x0004,  // a whole array, held as raw bytes
    kColContinued = 0x0008,   // another part or element of the same client column follows
    kColBase = 0x0040,        // the first database column of a client column
    kColMlf = 0x0200,         // multi-language
    kColTrin = 0x0400,        // the translation indicator of a multi-language column
    kColCdf = 0x0800,         // defined by the customer
    kColAudit = 0x1000,
    kColKey = 0x2000,  // part of the primary key
    kColBinary = 0x4000,
};

/// One database column. The parts and elements of a client column follow each other in `TableLayout::columns`.
struct dbs_column {
    ColumnName name;  // the client's name, shared by all parts
    ColumnName db_name;
    ValueType type = ValueType::kNone;
    ValueType el_type = ValueType::kNone;  // of an array's elements
    uint8_t c_type = 0;                    // the client's type code
    uint8_t depth = 0;                     // elements of an array; languages of a multi-language column
    int16_t digits = 0;
    uint16_t flags = 0;
    int32_t size = 0;
    int32_t offset = 0;
    /// An array element: its number, from 1. A compressed array: the size of one element. A multi-language column: the
    /// size of the value in one language; in the row each language's value is followed by an indicator byte.
    int32_t element = 0;
    int32_t db_size = 0;  // these two are the database layer's
    int32_t db_type = 0;
    const dbs_column* mlf_shadow = nullptr;  // the counterpart in the shadow table, or from there in the base table
    const dbs_column* mlf_trin = nullptr;    // the translation indicator, or from there the column it belongs to

    /// Whether any of `bits` is set.
    bool has(uint16_t bits) const { return (flags & bits) != 0; }
};

using ColumnList = std::span<const dbs_column* const>;

enum IndexStatus : uint8_t {
    kIndexDefined = 0x01,
    kIndexNamed = 0x04,  // added by the driver, and known by `custdef_name`
    kIndexHasMlf = 0x08,
};

struct dbs_index {
    ColumnList parts;  // every database column of every key column
    ColumnName custdef_name;
    int32_t opt = 0;
    uint8_t number = 0;
    bool dupl = false;
    uint8_t status = 0;

    bool has(uint8_t bits) const { return (status & bits) != 0; }
};

struct dbs_combined {
    ColumnName name;
    ColumnList parts;  // base columns
};

struct dbs_relation {
    ColumnList parts;
};

enum ReferenceFault : uint8_t { kDegreeMismatch = 0x01, kFromNotFound = 0x02, kToNotFound = 0x04 };

/// One end of a reference: a column or a combined field.
struct ReferenceEnd {
    TableName table;
    ColumnName column;
    ColumnList parts;  // its base columns; empty until the end is resolved
};

struct dbs_dd;

/// A reference from a child table to the primary key of a parent. The end in the table that lists it is
/// resolved from the start; see references.h for the other.
struct dbs_reference {
    ReferenceEnd from;
    ReferenceEnd to;
    dbs_dd* dd = nullptr;  // the other table, once its end has been looked up
    ReferenceMode attr;
    bool incoming = false;  // listed by the parent
    uint8_t corrupt = 0;

    const ReferenceEnd& far_end() const { return incoming ? from : to; }
};

/// Bits of `TableLayout::ref_mode`: which counters guard the table's rows.
enum CounterMode : uint8_t { kCountsUpdates = 0x01, kCountsDeletes = 0x02 };

struct TableLayout {
    TableName name;  // a capital first letter marks the new definition of a table that is to be altered
    uint8_t ref_mode = 0;
    int32_t row_len = 0;         // of the client's row image
    int32_t row_len_server = 0;  // with the uuid column and the translation indicators that the driver adds
    int32_t n_mlf = 0;           // multi-language columns

    std::span<const dbs_column> columns;  // in row order
    ColumnList base;                      // the base columns, sorted by name
    ColumnList conversions;               // the floating-point base columns, when the client's format is foreign
    std::span<const dbs_combined> combined;
    std::span<const dbs_relation> relations;

    const dbs_column* refcntd = nullptr;  // these two are null only in a shadow table
    const dbs_column* refcntu = nullptr;
    const dbs_column* rcd_utc = nullptr;
    const dbs_column* uuid = nullptr;  // in tables with BLOB or multi-language columns
    const dbs_column* lang = nullptr;  // in shadow tables

    // What a `dbs_dd` starts its own lists from.
    std::span<const dbs_index> index_definitions;
    std::span<const dbs_reference> refs_in_definitions;
    std::span<const dbs_reference> refs_out_definitions;
    const TableLayout* shadow_layout = nullptr;
};

/// How far the dictionaries at the other ends of a table's references are known to be loaded.
enum ReferenceState : uint8_t {
    REFERENCES_COMPLETE = 1,
    REFERENCES_COMPLETE_FOR_UPDATE = 2,
    ASKED_ALL_REFERENCES = 4,
};

/// One table in one logical company. It comes from `dbs_dd_get`, and stays where it is until the server detaches.
struct dbs_dd : TableLayout {
    std::string key;  // the name and the logical company number in three digits
    int log_compnr = 0;
    int phys_compnr = 0;
    std::vector<int16_t> compnrs;  // the logical companies that are mapped onto `phys_compnr`
    std::string phys_name;         // the database's name for the table, set by the layer
    int32_t idxopt = 0;
    /// The layout that every company of the table starts from. The dictionary's own differs from it where the layer
    /// made the columns of its company its own (`dbs_dd_own_columns`).
    const TableLayout* common_layout = nullptr;

    std::vector<dbs_index> indexes;
    std::vector<dbs_reference> refs_in;   // of other tables to this one
    std::vector<dbs_reference> refs_out;  // of this table to others
    uint8_t reference_state = 0;

    /// The table that holds the further languages of the multi-language columns; from there, the base table.
    dbs_dd* shadow = nullptr;
    std::unique_ptr<LayerData> layer_data;

    bool is_shadow() const { return lang != nullptr; }
};

/// The name and the company number in three digits.
std::string dbs_dd_key(std::string_view name, int compnr);

// Each gives null when there is none.
const dbs_column* dbs_dd_find_column(const TableLayout& table, std::string_view name);
const dbs_combined* dbs_dd_find_combined(const TableLayout& table, std::string_view name);
const dbs_index* dbs_dd_find_index(const dbs_dd& dd, int number);

}  // namespace tarv::driver
