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

void SQLOutputCol::ConvertElements() {
    const bool null = *nullIndicator == ValueState::kNull;
    int32_t offset = 0;
    for (int32_t i = 0; i < elementCount; ++i) {
        SQLValueStore& element = value.GetElement(i);
        if (null) {
            element.SetNull();
            continue;
        }
        ConvertElement(element, data + offset);
        offset += itemLength;
    }
}

void SQLOutputCol::ConvertElement(SQLValueStore& target, const char* element) const {
    switch (frameworkType) {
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
        case ValueType::kTstring: ConvertString(target, element); return;
        case ValueType::kDate: target.SetDate(load_big_endian<int32_t>(element)); return;
        case ValueType::kTime: target.SetTimestamp(load_big_endian<int32_t>(element)); return;
        case ValueType::kRaw: target.SetRaw(element, itemLength); return;
        case ValueType::kBlob: target.SetBlob(element, itemLength); return;
        default: break;
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(frameworkType));
}

void SQLOutputCol::ConvertString(SQLValueStore& target, const char* element) const {
    const bool multi_language = descriptor.type == QUARL_ML_STRING;
    const char* text = multi_language ? element + kLanguageHeaderLength : element;
    const int32_t length = multi_language ? itemLength - kLanguageHeaderLength : itemLength;
    const int32_t limit = descriptor.length;
    CutText taken{length, limit};
    if (sql_clb_setting() != 0 && descriptor.multibyte) taken = cut_to_characters(text, length, limit);
    if (multi_language) {
        target.SetMLString(element, text, taken.bytes);
    } else {
        target.SetString(text, taken.bytes);
    }
    if (taken.characters < limit) target.PadWithSpaces(limit - taken.characters);
}

void SQLOutputCol::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLOutputCol( ";
    descriptor.Print();
    if (log.GetFlags() != 0) log << " )";
}

}  // namespace tarv::driver
