#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sql/wire/column_descriptor.h"
#include "sql/wire/token_string.h"

// Decodes the rows of the SQL agent's result-set replies into a statement's value stores. A reply item is the token
// SQLNWTResultSet, the statement's id (bs4), the row count n (bs4) and n rows. A row is a memory item of 2-bit codes,
// four columns a byte and the first in the two highest bits (1 NULL, 2 a value follows, 3 the same as in the previous
// row, 0 kept as it is), then the value items of the columns with code 2, read as the column's type says: bs4 for
// INTEGER, DATE and INTERVAL DAYS; double for REAL; bs8 for TIMESTAMP and INTERVAL SECONDS; memory for STRING, RAW
// and BLOB; two memory items, the five-character language code and the text, for ML STRING. An array column has one
// value item per element.
//
// A reply that does not hold what it announces raises SQLExUnknownNetWorkToken.

namespace tarv {

class SQLValueStore;

class SQLNetworkRowSetRowExtractor {
public:
    /// The destinations are the statement's, not owned; array columns become arrays of their depth.
    SQLNetworkRowSetRowExtractor(std::span<SQLValueStore* const> destinations,
                                 std::span<const ColumnDescriptor* const> descriptors);

    /// Takes a result-set reply item, read from its start, and reads its row count.
    void StartResultSet(SQLTokenString item);
    /// Decodes the next row into the destinations: 1, or 0 when the item has no more. A row that the item does not
    /// hold whole raises SQLExUnknownNetWorkToken and empties the extractor.
    int32_t NextRow();
    /// Decodes up to `rows` rows; when that is all that is left, the extractor is emptied. Returns the rows skipped.
    int32_t SkipRows(int32_t rows);
    void Reset();

    int32_t RowsLeft() const { return row_count_ - rows_extracted_; }

private:
    /// What a row's decoding needs of a column's descriptor, worked out once for the statement: where its code
    /// stands in the row's indicator, and the type of a scalar whole number (INTEGER, DATE or INTERVAL DAYS), which
    /// is read in place, or 0 for a value of any other kind.
    struct Column {
        int32_t type;
        int32_t depth;
        int32_t whole_number_type;
        uint32_t code_byte;
        uint8_t code_shift;
    };

    static int32_t WholeNumberTypeOf(const ColumnDescriptor& column);
    void DecodeRow();
    void ReadValue(int32_t type, SQLValueStore& value);

    std::vector<SQLValueStore*> destinations_;
    std::vector<Column> columns_;
    size_t code_bytes_ = 0;  // of a row's indicator
    SQLTokenString reply_;
    int32_t row_count_ = 0;
    int32_t rows_extracted_ = 0;
};

}  // namespace tarv
