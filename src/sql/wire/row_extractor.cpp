/*
 * Turns a result-set reply into column values, row by row, writing into stores that the statement
 * owns and that must outlive the extractor. The constructor works out each column's place in the
 * row indicator; StartResultSet then takes a reply, and NextRow or SkipRows consume it in order,
 * each row starting where the last one ended. Because a row may leave a column out, the stores
 * carry values from one row to the next. A failure while reading empties the reply, so RowsLeft
 * falls to 0.
 */
#include "sql/wire/row_extractor.h"

#include <cstdio>
#include <utility>

#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"
#include "util/bytes.h"

namespace tarv {

namespace {

/// The source that the engine's internal errors of the extractor name.
constexpr const char* kSource = "db\\lib\\sql\\network\\sqlnetworkrowsetrowextractor";

constexpr int32_t kLanguageCodeSize = 5;

/// The 2-bit codes of the row indicator.
enum ColumnCode : uint8_t { kKept = 0, kNull = 1, kValue = 2, kSameAsBefore = 3 };

[[noreturn]] void bad_reply(const char* what, int32_t number) {
    char text[120];
    std::snprintf(text, sizeof text, what, number);
    throw SQLExUnknownNetWorkToken(text);
}

int32_t length_of(std::string_view bytes) {
    return static_cast<int32_t>(bytes.size());
}

}  // namespace

SQLNetworkRowSetRowExtractor::SQLNetworkRowSetRowExtractor(std::span<SQLValueStore* const> destinations,
                                                           std::span<const ColumnDescriptor* const> descriptors)
    : destinations_(destinations.begin(), destinations.end()) {
    if (destinations.size() != descriptors.size())
        sql_internal_error(kSource, __LINE__, "Unexpected column count %zu for %zu descriptors", destinations.size(),
                           descriptors.size());
    for (size_t c = 0; c < descriptors.size(); ++c) {
        const ColumnDescriptor& column = *descriptors[c];
        switch (column.type) {
            case QUARL_INTEGER:
            case QUARL_DATE:
            case QUARL_INTERVAL_DAYS:
            case QUARL_REAL:
            case QUARL_TIMESTAMP:
            case QUARL_INTERVAL_SECONDS:
            case QUARL_STRING:
            case QUARL_RAW:
            case QUARL_BLOB:
            case QUARL_ML_STRING: break;
            default: sql_internal_error(kSource, __LINE__, "Unexpected type %d", column.type);
        }
        // Column 5, for example, gets code_byte 1 and code_shift 4: the second pair from the top
        // of the second byte.
        columns_.push_back({column.type, column.depth, WholeNumberTypeOf(column), static_cast<uint32_t>(c / 4),
                            static_cast<uint8_t>(6 - 2 * (c % 4))});
        // Arrays are sized once here, as decoding writes their elements through GetElement without
        // setting the depth again.
        if (column.depth > 1) destinations_[c]->SetArray(column.depth);
    }
    // Rounds up to whole bytes: 4 columns need 1, 5 need 2.
    code_bytes_ = (descriptors.size() + 3) / 4;
}

// An array of whole numbers yields 0 as well, which sends it through the element loop instead of
// the single in-place read.
int32_t SQLNetworkRowSetRowExtractor::WholeNumberTypeOf(const ColumnDescriptor& column) {
    if (column.depth > 1) return 0;
    switch (column.type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return column.type;
        default: return 0;
    }
}

void SQLNetworkRowSetRowExtractor::StartResultSet(SQLTokenString item) {
    reply_ = std::move(item);
    reply_.SetPosition(0);
    row_count_ = 0;
    rows_extracted_ = 0;
    try {
        if (const int16_t token = reply_.GetToken(); token != SQLNWTResultSet)
            bad_reply("Result set expected, token %d found", token);
        (void)reply_.GetBs4();
        // The statement's id stands before the count and is read only to step over it. A count of
        // 0 is valid and makes NextRow return 0 at once.
        const int32_t rows = reply_.GetBs4();
        if (rows < 0) bad_reply("Result set of %d rows", rows);
        row_count_ = rows;
    } catch (...) {
        Reset();
        throw;
    }
}

void SQLNetworkRowSetRowExtractor::Reset() {
    reply_.Reset();
    row_count_ = 0;
    rows_extracted_ = 0;
}

// No default is needed, since the constructor has refused other types. INTEGER, DATE and INTERVAL
// DAYS come here only as array elements; their scalars are read in DecodeRow.
void SQLNetworkRowSetRowExtractor::ReadValue(int32_t type, SQLValueStore& value) {
    switch (type) {
        case QUARL_INTEGER: return value.SetInteger(reply_.GetBs4());
        case QUARL_DATE: return value.SetDate(reply_.GetBs4());
        case QUARL_INTERVAL_DAYS: return value.SetIntervalDays(reply_.GetBs4());
        case QUARL_REAL: return value.SetReal(reply_.GetDouble());
        case QUARL_TIMESTAMP: return value.SetTimestamp(reply_.GetBs8());
        case QUARL_INTERVAL_SECONDS: return value.SetIntervalSeconds(reply_.GetBs8());
        case QUARL_STRING: {
            const std::string_view text = reply_.GetMemory();
            return value.SetString(text.data(), length_of(text));
        }
        case QUARL_RAW: {
            const std::string_view bytes = reply_.GetMemory();
            return value.SetRaw(bytes.data(), length_of(bytes));
        }
        case QUARL_BLOB: {
            const std::string_view bytes = reply_.GetMemory();
            return value.SetBlob(bytes.data(), length_of(bytes));
        }
        case QUARL_ML_STRING: {
            const std::string_view language = reply_.GetMemory();
            if (language.size() != kLanguageCodeSize) bad_reply("Language code of %d bytes", length_of(language));
            const std::string_view text = reply_.GetMemory();
            return value.SetMLString(language.data(), text.data(), length_of(text));
        }
    }
}

int32_t SQLNetworkRowSetRowExtractor::NextRow() {
    if (rows_extracted_ >= row_count_) return 0;
    try {
        DecodeRow();
    } catch (...) {
        // The rest of a reply that breaks off in a row cannot be told apart from the rows it announced.
        Reset();
        throw;
    }
    // Counted only once the row has decoded whole. When a row breaks off, the columns already read
    // keep their new values.
    ++rows_extracted_;
    return 1;
}

void SQLNetworkRowSetRowExtractor::DecodeRow() {
    const std::string_view codes = reply_.GetMemory();
    // The exact size also keeps each code_byte used below within the indicator.
    if (codes.size() != code_bytes_) bad_reply("Row indicator of %d bytes", length_of(codes));
    // Whole numbers are read here from a cursor of the row's own, checked as the token string checks an item; any
    // other value through the token string. Kept apart from the members, which every value stored might otherwise
    // change for the compiler.
    const uint8_t* const buffer = reply_.GetBuffer();
    const uint8_t* const end = buffer + reply_.GetLength();
    const uint8_t* at = buffer + reply_.GetPosition();
    const Column* const column_end = columns_.data() + columns_.size();
    SQLValueStore* const* destination_at = destinations_.data();
    const auto* const code_at = reinterpret_cast<const uint8_t*>(codes.data());
    for (const Column* column = columns_.data(); column != column_end; ++column, ++destination_at) {
        // An indicator byte 0x9C is 10 01 11 00: a value for the first column, NULL for the
        // second, same as before for the third, and the fourth kept.
        const auto code = static_cast<uint8_t>((code_at[column->code_byte] >> column->code_shift) & 3);
        // Codes 0 and 3 have no value item and need no work, as the store still holds what was
        // last written to it.
        if (code != kNull && code != kValue) continue;
        SQLValueStore& value = **destination_at;
        if (code == kValue && column->whole_number_type != 0) {
            constexpr int32_t kItem = kTokenItemHead + 4;
            // The room left is tested before the tag, so that `at` is not read beyond the end.
            if (end - at < kItem || *at != SQLNWTbs4) {
                reply_.SetPosition(static_cast<int32_t>(at - buffer));
                (void)reply_.GetBs4();  // which refuses the item
            }
            value.SetWholeNumber(column->whole_number_type, load_little_endian<int32_t>(at + kTokenItemHead));
            at += kItem;
            continue;
        }
        if (code == kNull && column->depth <= 1) {
            value.SetNull();
            continue;
        }
        // The token string reads from its own position, so the cursor is handed over here and
        // taken back after the value.
        reply_.SetPosition(static_cast<int32_t>(at - buffer));
        if (column->depth > 1) {
            for (int32_t e = 0; e < column->depth; ++e) {
                if (code == kNull) {
                    value.GetElement(e).SetNull();
                } else {
                    ReadValue(column->type, value.GetElement(e));
                }
            }
        } else {
            ReadValue(column->type, value);
        }
        at = buffer + reply_.GetPosition();
    }
    reply_.SetPosition(static_cast<int32_t>(at - buffer));
}

int32_t SQLNetworkRowSetRowExtractor::SkipRows(int32_t rows) {
    if (rows <= 0) return 0;
    const int32_t left = RowsLeft();
    if (rows >= left) {
        Reset();
        return left;
    }
    // Skipped rows are decoded, not stepped over, because a later row's code 3 refers to the
    // values they store. With 10 rows left, skipping 3 leaves 7, while skipping 10 drops the reply
    // undecoded and returns 10.
    for (int32_t i = 0; i < rows; ++i) NextRow();
    return rows;
}

}  // namespace tarv
