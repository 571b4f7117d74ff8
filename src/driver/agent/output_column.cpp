#include "driver/agent/output_column.h"

#include "driver/agent/character_cut.h"
#include "driver/agent/column_ids.h"
#include "driver/common/resources.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "util/bytes.h"
#include "util/numbers.h"

namespace tarv::driver {

SQLOutputCol::SQLOutputCol(int32_t type, int32_t length, int32_t depth, int32_t multibyte)
    : descriptor("", type, length, multibyte != 0, kLengthFixed, kColumnMaybeNullable, depth) {}

SQLOutputCol::SQLOutputCol(const SQLOutputCol& other)
    : descriptor(other.descriptor),
      nullIndicator(other.nullIndicator),
      elementCount(other.elementCount),
      itemLength(other.itemLength),
      frameworkType(other.frameworkType),
      data(other.data) {}

namespace {

void convert_string(const SQLOutputCol& column, SQLValueStore& target, const char* element) {
    const bool multi_language = column.descriptor.type == QUARL_ML_STRING;
    const char* text = multi_language ? element + kLanguageHeaderLength : element;
    const int32_t length = multi_language ? column.itemLength - kLanguageHeaderLength : column.itemLength;
    const int32_t limit = column.descriptor.length;
    CutText taken{length, limit};
    if (sql_clb_setting() != 0 && column.descriptor.multibyte) taken = cut_to_characters(text, length, limit);
    if (multi_language) {
        target.SetMLString(element, text, taken.bytes);
    } else {
        target.SetString(text, taken.bytes);
    }
    if (taken.characters < limit) target.PadWithSpaces(limit - taken.characters);
}

[[gnu::always_inline]] inline void convert_element(const SQLOutputCol& column, SQLValueStore& target,
                                                   const char* element) {
    switch (column.frameworkType) {
        case ValueType::kChar: target.SetInteger(static_cast<unsigned char>(*element)); return;
        case ValueType::kShort: target.SetInteger(load_big_endian<int16_t>(element)); return;
        case ValueType::kLong: target.SetInteger(load_big_endian<int32_t>(element)); return;
        case ValueType::kFloat: {
            const double widened = load_native<float>(element);
            target.SetReal(dbs_settings().round_floats_if_cast_to_double != 0 ? al_round_double(widened) : widened);
            return;
        }
        case ValueType::kDouble: target.SetReal(load_native<double>(element)); return;
        case ValueType::kString:
        case ValueType::kTstring: convert_string(column, target, element); return;
        case ValueType::kDate: target.SetDate(load_big_endian<int32_t>(element)); return;
        case ValueType::kTime: target.SetTimestamp(load_big_endian<int32_t>(element)); return;
        case ValueType::kRaw: target.SetRaw(element, column.itemLength); return;
        case ValueType::kBlob: target.SetBlob(element, column.itemLength); return;
        default: break;
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(column.frameworkType));
}

void convert_elements(SQLOutputCol& column) {
    const bool null = *column.nullIndicator == ValueState::kNull;
    int32_t offset = 0;
    for (int32_t i = 0; i < column.elementCount; ++i) {
        SQLValueStore& element = column.value.GetElement(i);
        if (null) {
            element.SetNull();
            continue;
        }
        convert_element(column, element, column.data + offset);
        offset += column.itemLength;
    }
}

/// Each column of each fetched row comes through here, so the loop over a row's columns has it inline.
[[gnu::always_inline]] inline void convert(SQLOutputCol& column) {
    if (column.elementCount > 1) return convert_elements(column);
    if (*column.nullIndicator == ValueState::kNull) return column.value.SetNull();
    // Whole numbers, the most common column, without the jump of the switch.
    if (column.frameworkType == ValueType::kLong) return column.value.SetInteger(load_big_endian<int32_t>(column.data));
    convert_element(column, column.value, column.data);
}

}  // namespace

void SQLOutputCol::Convert() {
    convert(*this);
}

void sql_convert_row(const pSQLOutputColList& columns) {
    for (const auto& column : columns) convert(*column);
}

SQLWholeNumberRow sql_whole_number_row(const pSQLOutputColList& columns) {
    SQLWholeNumberRow row;
    for (const auto& column : columns) {
        if (column->elementCount != 1 || column->frameworkType != ValueType::kLong) return {};
        row.push_back({column->nullIndicator, column->data, &column->value});
    }
    return row;
}

void SQLOutputCol::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLOutputCol( ";
    descriptor.Print();
    if (log.GetFlags() != 0) log << " )";
}

}  // namespace tarv::driver
