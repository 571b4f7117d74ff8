// Bound fields: the caller's own variables, in the machine's form, standing in for the columns of a row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "db/common/result.h"
#include "db/dictionary/table.h"

namespace tarv {

/// What a caller says about one variable. Texts are blank-padded, without a NUL.
struct FieldDescription {
    std::string_view name;  // "tttttnnn.column"
    ColumnType type = QDM_NO_TYPE;
    void* buffer = nullptr;
    uint16_t length = 0;  // of one element of a text; numbers have the size of their type
    uint16_t elements = 1;
};

struct dbc_field_desc {
    const qpd_column* column = nullptr;
    ColumnType type = QDM_NO_TYPE;
    uint16_t element_size = 0;
    std::span<char> variable;  // as many elements as both sides have
};

/// Fails with E_QDM_BAD_ADDRESS without a buffer, and with E_QDM_BAD_COLUMN for a name or type that does not fit.
DbStatus c_make_field_desc(dbc_field_desc& field, const qpd_table& table, const FieldDescription& description);

void c_field_to_row(const dbc_field_desc& field, Row row);
void c_row_to_field(const dbc_field_desc& field, ConstRow row);

}  // namespace tarv
