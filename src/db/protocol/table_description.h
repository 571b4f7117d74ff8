// DD_INFO_TABLE: a table's dictionary as a driver needs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/common/column_type.h"
#include "db/protocol/codec.h"

namespace tarv {

struct qpd_table;

/// `decode` checks only the form. Whether the numbers and offsets make sense is for the driver to find out.
struct TableDescription {
    /// Positions in `columns`.
    using Members = std::vector<uint16_t>;
    static constexpr uint16_t kUnknownColumn = 0xFFFF;

    struct Column {
        std::string name;   // without the table
        uint16_t size = 0;  // of all elements; with the language bytes of a multi-language column
        uint16_t offset = 0;
        uint8_t type = 0;  // a ColumnType
        uint16_t flags = 0;
        uint8_t dept = 0;
        uint8_t digv = 0;
        uint8_t diga = 0;
    };
    struct Combined {
        std::string name;
        Members members;
    };
    struct Index {
        uint8_t nr = 0;
        uint8_t dupl = 0;
        uint8_t active = 0;
        Members parts;
    };
    struct ReferenceIn {
        std::string f_name;
        ReferenceMode mode;
    };
    struct ReferenceOut {
        std::string from;
        std::string to;
        ReferenceMode mode;
    };
    /// Which of its counters some reference into the table relies on.
    enum Counter : uint16_t { kUpdateCounterUsed = 1, kDeleteCounterUsed = 2 };

    TableName table;
    Compnr compnr = 0;
    uint16_t counters = 0;
    std::vector<Column> columns;     // those in the database, by offset
    std::vector<Combined> combined;  // those that reference a table or are the primary key
    std::vector<Index> indexes;
    std::optional<std::vector<Members>> column_groups;
    std::vector<ReferenceIn> references_in;  // those that cascade, nullify or are restricted by lookup
    std::vector<ReferenceOut> references_out;
};

struct DdInfoTableRequest {
    static constexpr dbc_request_type kType = DD_INFO_TABLE;
    using Answer = PlainAnswer;
    int32_t s_id = 0;
    TableDescription description;
};

/// A column that is not in the database is logged. In a combined column or an index it becomes kUnknownColumn; in a
/// column group it makes the description fail, with E_QDM_ILLEGAL_STATE.
std::optional<TableDescription> describe_table(const qpd_table& table, Compnr compnr, bool with_references);

}  // namespace tarv
