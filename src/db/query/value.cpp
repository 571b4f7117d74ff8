/*
 * Compares and converts the values that expressions compute with. do_compare() picks the way by
 * the kinds of its operands: two integers as they are, an integer with a real or two reals through
 * get_dbl_value() and rounding, two texts by collation, or byte by byte when one of them holds a
 * zero. The orders come out as -1, 0 or 1, so callers can test them directly. No values are kept
 * between calls; what goes out besides the result is a query error, a line on stderr or a trace
 * line.
 */
#include "db/query/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "db/query/diagnostics.h"
#include "text/collation.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr uint8_t kIntegerDecimals = 6;

template <class T>
int three_way(T a, T b) {
    return (a > b) - (a < b);
}

/// Only the value of a raw column can hold a zero byte.
bool either_is_raw(std::string_view a, std::string_view b) {
    return a.find('\0') != std::string_view::npos || b.find('\0') != std::string_view::npos;
}

/// The shorter value is padded with zeros.
int compare_raw(std::string_view a, std::string_view b) {
    // The length is given because a view made from the literal alone would end at the zero and be
    // empty.
    constexpr std::string_view kPadding("\0", 1);
    return three_way(trim_right(a, kPadding), trim_right(b, kPadding));
}

int compare_texts(std::string_view a, std::string_view b) {
    // One zero byte in either text takes both out of collation.
    const int order = either_is_raw(a, b) ? compare_raw(a, b) : qp_collate(a, b);
    if (qp_tracing(kQpTraceDetails)) {
        // A view need not end in a zero, so "%s" needs copies; they are made only while tracing.
        qp_log(0, "CmpStr '%s' and '%s' ret %d\n", std::string(a).c_str(), std::string(b).c_str(), order);
    }
    return order;
}

int compare_integers(int32_t a, int32_t b) {
    const int order = three_way(a, b);
    if (qp_tracing(kQpTraceDetails)) qp_log(0, "CmpLng %d and %d ret %d\n", a, b, order);
    return order;
}

int compare_reals(qp_double a, qp_double b) {
    // The default of 255 decimals gives way to any smaller number: 255 against 2 compares at 2.
    const int decimals = std::min(a.diga, b.diga);
    const int order = qp_compare_rounded(decimals, a.value, b.value);
    if (qp_tracing(kQpTraceDetails)) qp_log(0, "CmpDbl %f and %f diga %d ret %d\n", a.value, b.value, decimals, order);
    return order;
}

}  // namespace

QpType qp_type_class(QpType detail) {
    switch (detail) {
        case QpType::kInteger:
        case QpType::kReal: return QpType::kNumber;
        case QpType::kMultibyteText:
        case QpType::kByteText: return QpType::kString;
        default: return detail;
    }
}

const char* qp_value_kind_name(QpType type_class) {
    switch (type_class) {
        case QpType::kString: return "[STRING]";
        case QpType::kNumber: return "[NUMBER]";
        case QpType::kUnknown: return "[UNKNOWN]";
        case QpType::kCombined: return "[COMBINED]";
        default: return "??";
    }
}

int32_t qp_truncate(double value) {
    using Limits = std::numeric_limits<int32_t>;
    // NaN is tested first because the clamp lets it through and its cast is undefined. Clamping
    // comes before the cast for the same reason: 3e9 gives 2147483647, and -2.9 gives -2.
    return std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

int32_t get_bs4_value(const qp_value& value) {
    if (value.kind == QpCode::kLong) return value.integer;
    if (value.kind == QpCode::kDouble) return qp_truncate(value.real.value);
    qp_error("Illegal type %d for get_bs4_value", to_int(value.kind));
    return -1;
}

qp_double get_dbl_value(const qp_value& value) {
    if (value.kind == QpCode::kLong) return {static_cast<double>(value.integer), kIntegerDecimals};
    if (value.kind == QpCode::kDouble) return value.real;
    qp_error("Illegal type %d for get_dbl_value", to_int(value.kind));
    return {-1.0};
}

int qp_compare_rounded(int decimals, double a, double b) {
    // Equal values skip the rounding, equal infinities included.
    if (a == b) return 0;
    if (decimals < 0) decimals = kIntegerDecimals;
    // At 2 decimals 1.004 and 1.0 both become 1.00 and give 0; at 3 decimals they give 1.
    return three_way(al_round_dec(a, decimals), al_round_dec(b, decimals));
}

int qp_collate(std::string_view a, std::string_view b) {
    return three_way(TSSmbs_collate(a, b), 0);
}

int qp_collate_len(std::string_view a, std::string_view b, size_t length) {
    // substr() stops at the end of a text, so a length beyond it does no harm.
    return qp_collate(a.substr(0, length), b.substr(0, length));
}

int qp_compare_strings_len(std::string_view a, std::string_view b, size_t length) {
    const int order = qp_collate_len(a, b, length);
    if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, "CmpStr '%s' and '%s' len %zu ret %d\n", std::string(a).c_str(), std::string(b).c_str(), length,
               order);
    }
    return order;
}

bool qp_str_equal_padded(std::string_view a, std::string_view b) {
    // Equality here is stricter than qp_collate() giving 0, since texts with different bytes may
    // collate as equal. Raw values lose their trailing zeros, other texts their trailing blanks.
    return either_is_raw(a, b) ? compare_raw(a, b) == 0 : without_trailing_blanks(a) == without_trailing_blanks(b);
}

int do_compare(const qp_value& a, const qp_value& b) {
    if (a.kind == QpCode::kLong && b.kind == QpCode::kLong) return compare_integers(a.integer, b.integer);
    if (a.is_number()) return compare_reals(get_dbl_value(a), get_dbl_value(b));
    if (a.kind == QpCode::kString && b.kind == QpCode::kString) return compare_texts(a.text, b.text);
    // Names the kind that does not fit: that of the second operand when the first is a text.
    std::fprintf(stderr, "Illegal type in do_compare %d\n", to_int(a.kind == QpCode::kString ? b.kind : a.kind));
    return -1;
}

}  // namespace tarv
