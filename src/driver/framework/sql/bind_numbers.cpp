#include "driver/framework/sql/bind_numbers.h"

#include <algorithm>
#include <cmath>

#include "util/bytes.h"

namespace tarv::driver {
namespace {

bool has(const qdb_var& variable, uint32_t flag) {
    return (variable.flags & flag) != 0;
}

double number_in_row(const qdb_var& variable) {
    switch (variable.type()) {
        case ValueType::kChar: return static_cast<uint8_t>(*variable.value);
        case ValueType::kShort: return load_big_endian<int16_t>(variable.value);
        case ValueType::kFloat: return load_native<float>(variable.value);
        case ValueType::kDouble: return load_native<double>(variable.value);
        default: return load_big_endian<int32_t>(variable.value);
    }
}

}  // namespace

double qdb_var_number(const qdb_var& variable) {
    if (!has(variable, kBindNative)) return number_in_row(variable);
    const bool is_double =
        is_floating(variable.type()) ? !has(variable, kBindHeldAsLong) : has(variable, kBindHeldAsDouble);
    return is_double ? load_native<double>(variable.value) : load_native<int32_t>(variable.value);
}

double qdb_bind_number(const qdb_var& variable, double low, double high) {
    if (variable.range != BindRange::kRecord) return variable.range == BindRange::kLow ? low : high;
    const double number = qdb_var_number(variable);
    return has(variable, kBindClamped) ? std::clamp(number, low, high) : number;
}

int32_t qdb_bind_integer(const qdb_var& variable, double low, double high) {
    const double number = qdb_bind_number(variable, low, high);
    return std::isnan(number) ? 0 : static_cast<int32_t>(std::clamp<double>(number, INT32_MIN, INT32_MAX));
}

}  // namespace tarv::driver
