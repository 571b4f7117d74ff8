/*
 * Converts the value of a single argument to a target type at run time, choosing the conversion by
 * the type the value actually has. Evaluate handles NULL first and then passes string, integer,
 * date and timestamp values to a helper or copies them, leaving the outcome in result_.
 * Conversions that cannot be done and values that do not fit raise an SQLException instead of
 * being cut or clamped. The target type, length and fixed flag also drive the descriptor, the
 * comparison and the trace text.
 */
#include "sql/exec/expressions/cast.h"

#include <cstdio>
#include <limits>

#include "env/time/dates.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "util/calendar.h"

namespace tarv {
namespace {

[[noreturn]] void raise_cast_error(const std::string& message) {
    throw SQLException("42I91", kConversionErrorNative, message);
}

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/// Leading white space, one sign, decimal digits, then only blanks; the value must fit 32 bits.
std::optional<int32_t> parse_integer(std::string_view text) {
    size_t position = 0;
    while (position < text.size() && is_white_space(text[position])) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    int64_t value = 0;
    size_t digits = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position, ++digits) {
        value = value * 10 + (text[position] - '0');
        // The limit is one above the largest 32-bit value, so the digits of -2147483648 get
        // through before the sign is applied; an unsigned 2147483648 is refused further down.
        // Stopping here also keeps a long run of digits from overflowing the 64-bit value.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    // The digit count refuses an empty text or a lone sign, which would otherwise pass as 0.
    if (digits == 0 || value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
        return std::nullopt;
    }
    // Only spaces may follow the digits, although other white space may lead: a tab before 12 is
    // accepted, a tab after it is not.
    for (; position < text.size(); ++position) {
        if (text[position] != ' ') {
            return std::nullopt;
        }
    }
    return static_cast<int32_t>(value);
}

std::string date_text(al_daynum day) {
    std::optional<CalendarDate> date = al_days_to_date(day);
    // A day number without a calendar date is shown as '0000-00-00', so an error message can still
    // be built for it.
    CalendarDate shown = date.value_or(CalendarDate{0, 0, 0});
    char text[48];
    std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", shown.year, shown.month, shown.day);
    return text;
}

}  // namespace

// Serves both the trace and the error messages. Length and `fixed` matter only for QUARL_STRING;
// other types give their bare name.
std::string sql_cast_type_text(int32_t type, int32_t length, int32_t fixed) {
    if (type == QUARL_STRING) {
        char text[32];
        std::snprintf(text, sizeof text, fixed ? "CHAR(%d)" : "VARCHAR(%d)", length);
        return text;
    }
    return std::string(sql_type_name(type));
}

SQLRSSCCast::SQLRSSCCast(int32_t target_type, int32_t target_length, int32_t fixed)
    : target_type_(target_type), target_length_(target_length), fixed_(fixed) {}

void SQLRSSCCast::Accept(SQLVisitor& visitor) {
    if (visitor.WantsCastOperand()) {
        AcceptArguments(visitor);
    }
    visitor.Visit(*this);
}

ColumnDescriptor SQLRSSCCast::GetColumnDescriptor() const {
    // Depth, multibyte flag and nullability pass through from the argument, as a cast changes
    // neither the shape nor whether a value is NULL. Length kind 1 goes with a fixed length, 3
    // with a varying one.
    ColumnDescriptor argument = arguments_.at(0)->GetColumnDescriptor();
    return sql_expression_descriptor(target_type_, target_length_, argument.depth, argument.multibyte,
                                     argument.nullable, fixed_ ? 1 : 3);
}

void SQLRSSCCast::Evaluate() {
    if (EvaluateArgumentIsNull(0)) {
        result_.SetNull();
        return;
    }
    const SQLValueStore& value = *argument_values_[0];
    int32_t source_type = value.GetType();
    if (source_type == QUARL_STRING && target_type_ == QUARL_INTEGER) {
        CastToInteger(sql_value_bytes(value));
    } else if (source_type == QUARL_INTEGER && target_type_ == QUARL_STRING) {
        CastToString(value.GetInteger());
    } else if (source_type == QUARL_TIMESTAMP && target_type_ == QUARL_DATE) {
        CastToDate(value.GetTimestamp());
    } else if (source_type == QUARL_DATE && target_type_ == QUARL_TIMESTAMP) {
        // Strings are kept out of this plain copy because they still need the length check and
        // padding below.
        CastToTimestamp(value.GetInteger());
    } else if (source_type == target_type_ && source_type != QUARL_STRING) {
        result_.Assign(value);
    } else if (source_type == QUARL_STRING) {
        std::string_view text = sql_value_bytes(value);
        // Length 0 means no limit. "abcdef" cast to VARCHAR(5) raises an error and is not
        // shortened, while "abc" cast to CHAR(5) is stored and padded with two spaces.
        if (target_length_ != 0 && text.size() > static_cast<size_t>(target_length_)) {
            raise_cast_error("cast(): Cast as " + sql_cast_type_text(target_type_, target_length_, fixed_) +
                             " : target string too short");
        }
        result_.Assign(value);
        if (fixed_ && text.size() < static_cast<size_t>(target_length_)) {
            result_.PadWithSpaces(target_length_ - static_cast<int32_t>(text.size()));
        }
    } else {
        raise_cast_error("cast(): Cannot cast type " + std::string(sql_type_name(source_type)) + " to type " +
                         std::string(sql_type_name(target_type_)));
    }
}

void SQLRSSCCast::CastToInteger(std::string_view text) {
    std::optional<int32_t> value = parse_integer(text);
    if (!value) {
        raise_cast_error("cast() as integer: Invalid string or value out of range");
    }
    result_.SetInteger(*value);
}

void SQLRSSCCast::CastToString(int32_t value) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 are
    // enough. The text is built first because its length decides the outcome: 12345 does not fit
    // VARCHAR(3), and 42 as CHAR(5) gets three spaces.
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", value);
    if (target_length_ != 0 && target_length_ < length) {
        raise_cast_error("cast(): Cast as " + sql_cast_type_text(target_type_, target_length_, fixed_) +
                         " : target string too short");
    }
    result_.SetString(text, length);
    if (fixed_ && target_length_ > length) {
        result_.PadWithSpaces(target_length_ - length);
    }
}

void SQLRSSCCast::CastToDate(int64_t timestamp) {
    // A time value counts seconds in 32 bits, as the calendar conversions of the runtime do.
    if (timestamp < 0 || timestamp > std::numeric_limits<int32_t>::max()) {
        raise_cast_error("cast(): Timestamp is out of range in cast as date");
    }
    // The division drops the time of day: timestamps 0 to kSecondsPerDay - 1 give kUnixEpochDay,
    // and kSecondsPerDay gives the day after. Negative values, which division would round towards
    // zero, were refused above.
    result_.SetDate(static_cast<al_daynum>(kUnixEpochDay + timestamp / kSecondsPerDay));
}

void SQLRSSCCast::CastToTimestamp(int32_t day) {
    std::optional<CalendarDate> date = al_days_to_date(day);
    // `time` stays empty when the day has no calendar date, when its year is before 1970 or when
    // the conversion itself fails, so one check covers all three.
    std::optional<int64_t> time;
    if (date && date->year >= 1970) {
        time = al_date_to_time(date->year, date->month, date->day);
    }
    if (!time) {
        raise_cast_error("cast(): Date " + date_text(day) + " is out of range in cast as timestamp");
    }
    result_.SetTimestamp(*time);
}

bool SQLRSSCCast::EqualsCast(const SQLRSSCCast& other) const {
    // Length and fixed flag count as well as the type, so casts of the same argument to CHAR(5)
    // and VARCHAR(5) are not equal.
    return EqualsFunction(other) && target_type_ == other.target_type_ && target_length_ == other.target_length_ &&
           fixed_ == other.fixed_;
}

void SQLRSSCCast::Print() const {
    sql_trace("CAST(");
    arguments_.at(0)->Print();
    sql_trace(" AS ");
    sql_trace(sql_cast_type_text(target_type_, target_length_, fixed_));
    sql_trace(")");
}

SQLValueExprPtr SQLRSSCCast::Clone(SQLCloneContext context) const {
    // The constructor takes only the target, so the argument has to be added to the copy
    // separately.
    auto copy = std::make_unique<SQLRSSCCast>(target_type_, target_length_, fixed_);
    CloneArguments(*copy, context);
    return copy;
}

}  // namespace tarv
