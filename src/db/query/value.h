// The values that expressions compute with, and how they compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/query/operators.h"

namespace tarv {

struct qp_rds;

/// The decimals of a constant: as many as there are.
inline constexpr uint8_t kAllDecimals = 255;

struct qp_double {
    double value = 0;
    uint8_t diga = kAllDecimals;  // the number of decimals that count in a comparison
    uint8_t rnd = 1;
};

/// A value that borrows its text or its set. `kind` tells which member counts: it is kString, kLong,
/// kDouble, kSet, kNull, or kNone for no value yet.
struct qp_value {
    QpCode kind = QpCode::kNone;
    int32_t integer = 0;
    qp_double real;
    std::string_view text;
    qp_rds* set = nullptr;

    static qp_value of(int32_t integer) { return {QpCode::kLong, integer, {}, {}, nullptr}; }
    static qp_value of(qp_double real) { return {QpCode::kDouble, 0, real, {}, nullptr}; }
    static qp_value of(std::string_view text) { return {QpCode::kString, 0, {}, text, nullptr}; }
    static qp_value of(qp_rds& set) { return {QpCode::kSet, 0, {}, {}, &set}; }
    static qp_value null() { return {QpCode::kNull, 0, {}, {}, nullptr}; }

    bool is_null() const { return kind == QpCode::kNull; }
    bool is_number() const { return kind == QpCode::kLong || kind == QpCode::kDouble; }
};

/// A value that owns its text: a constant, a host variable, the result of a subquery.
class qp_variable {
public:
    qp_variable() = default;
    explicit qp_variable(const qp_value& value) { assign(value); }

    void assign(const qp_value& value) {
        text_.assign(value.text);
        value_ = value;
        value_.text = {};
    }

    /// A text that `write` puts into the variable's own string, which keeps its room.
    template <class Write>
    void write_text(Write&& write) {
        text_.clear();
        write(text_);
        value_ = qp_value::of(std::string_view());
    }

    void append(std::string_view text) { text_ += text; }

    QpCode kind() const { return value_.kind; }

    /// The text is valid until the next assignment.
    qp_value value() const {
        qp_value value = value_;
        value.text = text_;
        return value;
    }

private:
    qp_value value_;
    std::string text_;
};

/// The type of an expression. The first five are also the classes that qp_type_class() folds into.
enum class QpType : uint8_t {
    kNone = 0,
    kIllegal = 1,
    kString = 2,
    kNumber = 3,
    kUnknown = 4,
    kCombined = 5,
    kInteger = 6,
    kReal = 7,
    kMultibyteText = 8,
    kByteText = 9,
};

/// Folds the two kinds of number into kNumber and the two kinds of text into kString.
QpType qp_type_class(QpType detail);

/// "[STRING]", "[NUMBER]", "[UNKNOWN]", "[COMBINED]" or "??".
const char* qp_value_kind_name(QpType type_class);

/// A number as an integer, a real being truncated. Any other kind is a query error and gives -1.
int32_t get_bs4_value(const qp_value& value);

/// A number as a real; an integer has six decimals. Any other kind is a query error and gives -1.0.
qp_double get_dbl_value(const qp_value& value);

/// Truncates, and stops at the ends of the 32-bit range.
int32_t qp_truncate(double value);

/// The kind in which two numbers of these kinds combine.
constexpr QpCode qp_common_kind(QpCode a, QpCode b) {
    return a == b ? a : QpCode::kDouble;
}

/// Compares two reals, each rounded to `decimals` (six when negative). Gives -1, 0 or 1.
int qp_compare_rounded(int decimals, double a, double b);

/// Collates two texts, the shorter one padded with blanks. Gives -1, 0 or 1.
int qp_collate(std::string_view a, std::string_view b);

/// As qp_collate() over at most `length` bytes of each text; the first traces the comparison as qp_collate's
/// callers do.
int qp_compare_strings_len(std::string_view a, std::string_view b, size_t length);
int qp_collate_len(std::string_view a, std::string_view b, size_t length);

/// Whether two texts have the same bytes, trailing blanks apart.
bool qp_str_equal_padded(std::string_view a, std::string_view b);

/// Compares two texts or two numbers: reals at the smaller of their numbers of decimals. Gives -1, 0 or 1.
int do_compare(const qp_value& a, const qp_value& b);

}  // namespace tarv
