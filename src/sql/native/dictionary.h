// What native SQL generation reads of a driver's table dictionary. The driver builds these from its own dictionary
// and hands them over through SQLNatTableSource; the runtime has none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/wire/column_descriptor.h"

namespace tarv {

class SQLRSNatValueExpr;

/// Bits of `SQLNatDBSColumn::flags`.
enum SQLNatColumnFlag : uint16_t {
    kNatColSplit = 0x0002,      // a long value over several DBMS columns
    kNatColPacked = 0x0004,     // an array held in several DBMS columns
    kNatColContinued = 0x0008,  // the next entry belongs to the same logical column
    kNatColMlf = 0x0200,        // multi-language
    kNatColCompressed = 0x4000,
};

/// Entry types that a split column is cut into by the character.
enum SQLNatEntryType : int32_t { kNatEntryFixedChar = 6, kNatEntryVarChar = 8 };

/// One DBMS column. The entries of one logical column stand one after the other in one array, each but the last
/// with `kNatColContinued`: such a run is a chain.
struct SQLNatDBSColumn {
    std::string name;     // the logical column's
    std::string db_name;  // the DBMS column's
    uint16_t flags = 0;
    int32_t type = 0;
    int16_t length = 0;
    const SQLNatDBSColumn* trin = nullptr;  // of a multi-language column's first entry: its translation indicator

    bool has(uint16_t bits) const { return (flags & bits) != 0; }
};

/// The entries of the chain that starts at `first`: 1 plus the number of consecutive entries, from the first, that
/// say that another follows.
int32_t sql_nat_chain_length(const SQLNatDBSColumn* first);

/// The text table that holds a table's multi-language columns in every further data language.
struct SQLNatTextTable {
    std::string name;
    std::string key_column;
    std::string language_column;
};

/// A table as the driver's schema describes it to native SQL generation: its columns in schema order (ending with
/// the pseudo column "rcd_utc" when the table has no record timestamp of its own), the first dictionary entry of each,
/// and what the database asks of the statements over it.
class SQLNatTableSource {
public:
    virtual ~SQLNatTableSource() = default;

    virtual int32_t GetNumCols() const = 0;
    virtual const ColumnDescriptor& GetColumnDescriptor(int32_t column) const = 0;
    virtual const SQLNatDBSColumn* GetDBSBaseColumn(int32_t column) const = 0;
    /// Null when the table has no multi-language columns.
    virtual const SQLNatTextTable* GetTextTable() const = 0;
    virtual bool HasOwnTimeStamp() const = 0;
    /// The dialect's timestamp constant 0, selected in place of a pseudo "rcd_utc".
    virtual std::shared_ptr<SQLRSNatValueExpr> CreateTimestampConst() const = 0;
    /// The server property cast_fixed_char_columns.
    virtual bool CastFixedCharColumns() const = 0;
    /// The text store mode: 2 is UTF-T, whose fixed characters cast to NCHAR.
    virtual int32_t TextStoreMode() const = 0;
};

using SQLNatTableSourcePtr = std::shared_ptr<const SQLNatTableSource>;

/// For each column of a table in schema order, the set of data languages that a simplified tree reads of it (bit i
/// for language i); a column beyond the end reads none.
using SQLNatLanguageUsage = std::vector<uint64_t>;

}  // namespace tarv
