/*
 * Moves values between the bytes of table rows, the qp_value operands of a query and the rows of a
 * result set. Reading goes through define_operand, which interprets bytes by column type, and
 * build_key does the reverse for key values. Toward a set, qs_straight_columns first marks the
 * columns whose bytes can be taken unchanged, and qs_pack_values uses those marks for each row.
 * The state of a value (loaded, cleared, unreferenced or NULL) is translated along with it in both
 * directions.
 */
#include "driver/framework/query/column_values.h"

#include <algorithm>
#include <limits>

#include "driver/framework/dictionary/columns.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using enum QpResult;

// 127 and not 255, on purpose: the limit to which key values of a one-byte column are clamped.
constexpr int32_t kMaxChar = 127;
// Far below the largest IEEE single, about 3.4e38, so a clamped number cannot overflow when it is
// narrowed.
constexpr double kMaxFloat = 9.999999999999e31;

/// The name that messages give the storage of a type.
const char* storage_name(ValueType type) {
    // Names the form in which a value is stored, so dates and times appear as LONG, like plain
    // integers.
    switch (type) {
        case ValueType::kChar: return "CHAR";
        case ValueType::kShort: return "SHORT";
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return "LONG";
        case ValueType::kFloat: return "FLOAT";
        case ValueType::kDouble: return "DOUBLE";
        default: return "STRING";
    }
}

// Relies on the order of the enumeration, with the numeric types lying from kChar to kDouble.
// Dates and times are outside that range and are tested by themselves.
bool is_number(ValueType type) {
    return (type >= ValueType::kChar && type <= ValueType::kDouble) || type == ValueType::kDate ||
           type == ValueType::kTime;
}

// Integer columns take the truncated number, held within their limits: 300 becomes 127 in a
// one-byte column, -5 becomes 0 there, and 40000 becomes 32767 in a short. The real types use the
// number as given, and only kFloat limits it. Longs, dates and times share the default.
void put_number(ValueType type, double number, Row bytes) {
    using Short = std::numeric_limits<int16_t>;
    const int32_t integer = qp_truncate(number);
    switch (type) {
        case ValueType::kChar: return put_integer(QDM_CHAR, bytes, std::clamp(integer, 0, kMaxChar));
        case ValueType::kShort:
            return put_integer(QDM_SHORT, bytes, std::clamp<int32_t>(integer, Short::min(), Short::max()));
        case ValueType::kFloat: return put_real(QDM_FLOAT, bytes, std::clamp(number, -kMaxFloat, kMaxFloat));
        case ValueType::kDouble: return put_real(QDM_DOUBLE, bytes, number);
        default: return put_integer(QDM_LONG, bytes, integer);
    }
}

RdsState stored_state(ValueState state) {
    switch (state) {
        case ValueState::kLoaded: return RdsState::kValue;
        case ValueState::kCleared: return RdsState::kClear;
        case ValueState::kUnreferenced: return RdsState::kUnref;
        // An error is stored as NULL too, so loaded_state cannot bring it back.
        default: return RdsState::kNull;
    }
}

ValueState loaded_state(RdsState state) {
    switch (state) {
        case RdsState::kValue: return ValueState::kLoaded;
        case RdsState::kClear: return ValueState::kCleared;
        case RdsState::kUnref: return ValueState::kUnreferenced;
        default: return ValueState::kNull;
    }
}

// All types from kText on count as one kind, whereas two numbers must have exactly the same type.
// A short and a long need a conversion even though both are integers.
bool has_same_kind(const rds_column& a, const rds_column& b) {
    return a.type == b.type || (a.type >= RdsType::kText && b.type >= RdsType::kText);
}

bool has_same_bytes(const rds_column& a, const rds_column& b) {
    return a.length() == b.length() && has_same_kind(a, b);
}

// Excludes repeated columns, because the conversion through a double handles a single number.
bool is_one_number(const rds_column& column) {
    return column.dept == 1 && column.type < RdsType::kText;
}

}  // namespace

// Takes exactly the bytes of one value. Raw data keeps its full length, while a text stops at the
// first NUL, so "ab" in a field of ten bytes gives two characters. The text is a view of these
// bytes and not a copy, so they must outlive the value.
std::optional<qp_value> define_operand(const dbs_column& column, ConstRow bytes) {
    const auto decimals = static_cast<uint8_t>(column.digits);
    const ValueType type = dbs_col_value_type(column);
    switch (type) {
        case ValueType::kChar: return qp_value::of(get_integer(QDM_CHAR, bytes));
        case ValueType::kShort: return qp_value::of(get_integer(QDM_SHORT, bytes));
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return qp_value::of(get_integer(QDM_LONG, bytes));
        case ValueType::kFloat: return qp_value::of(qp_double{get_real(QDM_FLOAT, bytes), decimals});
        case ValueType::kDouble: return qp_value::of(qp_double{get_real(QDM_DOUBLE, bytes), decimals});
        case ValueType::kRaw: return qp_value::of(as_text(bytes));
        case ValueType::kString:
        case ValueType::kTstring: return qp_value::of(up_to_nul(as_text(bytes)));
        default: qp_error("Undefined type %d in define_operand\n", static_cast<int>(type)); return std::nullopt;
    }
}

QpResult qp_load_column_use(const qps_column& use, qp_value& value) {
    // An array has no single value. Its elements are read through qp_array_index with an index of
    // 1 or more.
    if (use.column && use.column->has(kColArray)) {
        qp_error("Wrong operation on array field '%s'\n", use.column->name.c_str());
        return kError;
    }
    if (use.state != ValueState::kLoaded) {
        // A value that is not loaded reads as NULL and still counts as success; its bytes are not
        // looked at.
        value = qp_value::null();
    } else if (use.function <= QpFunction::kMax) {
        // Up to kMax the result has the column's own type, so a column must be present. The
        // results of later functions are read by the layout of the use instead.
        const auto defined = define_operand(*use.column, ConstRow(use.value).first(dbs_col_value_size(*use.column)));
        if (!defined) return kError;
        value = *defined;
    } else {
        value = rds_value_from_row(use.layout, use.value);
        if (use.column && is_floating(use.column->type)) value.real.diga = static_cast<uint8_t>(use.column->digits);
    }
    return kYes;
}

QpResult qp_array_index(const qps_column& use, int32_t index, qp_value& value) {
    // Index 0 stands for a use without an index, so elements count from 1. On an array column this
    // call reports an error.
    if (index == 0) return qp_load_column_use(use, value);
    const dbs_column& column = *use.column;
    if (!column.has(kColArray)) {
        qp_error("Indexing not allowed for '%s' (arrays only)\n", column.name.c_str());
    } else if (index < 0) {
        qp_error("Indexing only > 0 (= %d)\n", index);
    } else if (const auto element = dbs_col_element_pos(column, index)) {
        const ConstRow bytes = ConstRow(use.value).subspan(element->offset, element->size);
        // Tested after the index has been checked, so a wrong index is an error even when the
        // array is NULL.
        if (use.state != ValueState::kLoaded) {
            value = qp_value::null();
            return kYes;
        }
        const auto defined = define_operand(column, bytes);
        if (!defined) return kError;
        value = *defined;
        return kYes;
    } else {
        qp_error("Error in indexing: col %s index %d\n", column.name.c_str(), index);
    }
    // Reached from each of the branches that only report a message.
    return kError;
}

bool build_key(const qp_value& value, const dbs_column& column, Row bytes) {
    const ValueType type = dbs_col_value_type(column);
    if (!is_number(type) && !is_text(type) && type != ValueType::kRaw) {
        // Writing nothing would hand the database whatever the buffer held.
        const std::string text = formatted("Unimplemented type in build_key %d", static_cast<int>(type));
        log_mesg("build_key", 0, "%s", text.c_str());
        qp_error("%s", text.c_str());
        return false;
    }
    // Numbers and texts are not converted into each other here. On a mismatch the message goes to
    // the log and to the query, and `bytes` is left as it was.
    if (is_number(type) ? !value.is_number() : value.kind != QpCode::kString) {
        const std::string text = formatted("Wrong QPoperand type %d assigned to %s (column %s)", to_int(value.kind),
                                           storage_name(type), column.name.c_str());
        log_mesg("build_key", 0, "%s", text.c_str());
        qp_error("%s", text.c_str());
        return false;
    }
    if (is_number(type)) {
        // Integers also pass through a double, which holds every 32-bit integer exactly.
        put_number(type, get_dbl_value(value).value, bytes);
    } else {
        // Raw keys are filled up with NULs and text keys with blanks: "ab" in a four-byte text
        // column gets two blanks behind it.
        put_text(bytes, value.text, type == ValueType::kRaw ? '\0' : ' ');
    }
    return true;
}

// Accepts the two cases that qs_copy_value can store, identical bytes or one number converted to
// another. Test it before copying, since the copy itself does not check.
bool qs_value_fits(const qps_column& use, const rds_column& column) {
    return has_same_bytes(use.layout, column) || (is_one_number(use.layout) && is_one_number(column));
}

void qs_copy_value(const qps_column& use, rds_column& column, Row row) {
    column.state = stored_state(use.state);
    if (column.state != RdsState::kValue) {
        fill_unref(column, row, ' ');
    } else if (has_same_bytes(use.layout, column)) {
        // As many bytes are copied as the value has, so it must not be longer than the column.
        use.value.copy(row.data() + column.offset, use.value.size());
    } else {
        // What is left must be a pair of single numbers, which are converted through a double.
        rds_put_double(column, row, rds_column_as_double(use.layout, use.value));
    }
}

// Fills one mark per use, comparing it with the column at the same position, so `columns` must be
// at least as long as `uses`. The marks depend on types and lengths alone and serve many rows, but
// must be made again when either list changes.
void qs_straight_columns(std::span<const qps_column* const> uses, std::span<const rds_column> columns,
                         std::vector<uint8_t>& straight) {
    straight.resize(uses.size());
    for (size_t number = 0; number < uses.size(); ++number) {
        const qps_column& use = *uses[number];
        const rds_column& column = columns[number];
        const size_t length = column.length();
        // The view's actual size is compared besides the layout's length, because the packer is
        // handed the view itself.
        straight[number] =
            use.value.size() == length && use.layout.length() == length && has_same_kind(use.layout, column);
    }
}

// Builds one packed row. `straight` must come from qs_straight_columns for the same uses and the
// columns of this set. `row` is working space for converted values, laid out by the column
// offsets.
ConstRow qs_pack_values(std::span<const qps_column* const> uses, std::span<const uint8_t> straight, Row row,
                        qp_rds& set) {
    RdsRowPacker packer(set);
    rds_column* const columns = packer.columns();
    for (size_t number = 0; number < uses.size(); ++number) {
        const qps_column& use = *uses[number];
        rds_column& column = columns[number];
        column.state = stored_state(use.state);
        if (column.state != RdsState::kValue) {
            // A column without a value contributes no bytes; the state set just before tells what
            // it is.
            packer.column(number, {});
        } else if (straight[number]) {
            packer.column(number, use.value);
        } else {
            // The converted number is written at the column's offset in `row` and handed to the
            // packer from there.
            qs_copy_value(use, column, row);
            packer.column(number, as_text(column.bytes(row)));
        }
    }
    return packer.finish();
}

// The bytes are copied whatever the state is, so a reader must look at `use.state` first, as
// qp_load_column_use does.
void qs_load_value(qps_column& use, const rds_column& column, ConstRow row) {
    use.state = loaded_state(column.state);
    copy_bytes(column.bytes(row), use.value);
}

}  // namespace tarv::driver
