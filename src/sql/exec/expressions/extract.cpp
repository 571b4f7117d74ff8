/*
 * Takes one calendar or clock field out of a DATE or TIMESTAMP as an INTEGER. Evaluation breaks
 * the argument into all six fields at once and then picks the one chosen at construction. That
 * field is not an argument, so comparing, printing and cloning handle it separately.
 */
#include "sql/exec/expressions/extract.h"

#include <limits>

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "util/calendar.h"

namespace tarv {
namespace {

struct DateTimeFields {
    CalendarDate date;
    // The zeros stand for a DATE, which has no time of day: its hour, minute and second are 0.
    int32_t hour = 0, minute = 0, second = 0;
};

[[noreturn]] void raise_extract_error(const char* message) {
    throw SQLException("42I91", kConversionErrorNative, message);
}

DateTimeFields fields_of(const SQLValueStore& value) {
    DateTimeFields fields;
    if (value.GetType() == QUARL_DATE) {
        std::optional<CalendarDate> date = al_days_to_date(value.GetInteger());
        if (!date) {
            raise_extract_error("extract(): Date is out of range");
        }
        fields.date = *date;
        return fields;
    }
    if (value.GetType() != QUARL_TIMESTAMP) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
    }
    // A time value counts seconds in 32 bits, as the calendar conversions of the runtime do.
    int64_t seconds = value.GetTimestamp();
    // Accepts 0 to 2147483647. The division below therefore yields at most 24855 days after the
    // epoch, and the remainder is never negative.
    if (seconds < 0 || seconds > std::numeric_limits<int32_t>::max()) {
        raise_extract_error("extract(): Timestamp is out of range");
    }
    // The result is used without a test because the range check above keeps the day near the
    // epoch.
    fields.date = *al_days_to_date(static_cast<al_daynum>(kUnixEpochDay + seconds / kSecondsPerDay));
    // For 90061 seconds the day advances by 1 and 3661 remain: hour 1, minute 61 % 60 = 1, second
    // 1.
    auto of_day = static_cast<int32_t>(seconds % kSecondsPerDay);
    fields.hour = of_day / 3600;
    fields.minute = of_day / 60 % 60;
    fields.second = of_day % 60;
    return fields;
}

}  // namespace

SQLRSSCExtract::SQLRSSCExtract(int32_t field) : field_(field) {}

void SQLRSSCExtract::Accept(SQLVisitor& visitor) {
    // The argument is visited before the node itself.
    AcceptArguments(visitor);
    visitor.Visit(*this);
}

ColumnDescriptor SQLRSSCExtract::GetColumnDescriptor() const {
    // The result can be NULL just as the argument can.
    return sql_expression_descriptor(QUARL_INTEGER, 0, 1, false, arguments_.at(0)->GetColumnDescriptor().nullable, 1);
}

void SQLRSSCExtract::Evaluate() {
    // This call also evaluates the argument, so its value may be read only afterwards.
    if (EvaluateArgumentIsNull(0)) {
        result_.SetNull();
        return;
    }
    DateTimeFields fields = fields_of(*argument_values_[0]);
    switch (field_) {
        case kFieldYear: result_.SetInteger(fields.date.year); return;
        case kFieldMonth: result_.SetInteger(fields.date.month); return;
        case kFieldDay: result_.SetInteger(fields.date.day); return;
        case kFieldHour: result_.SetInteger(fields.hour); return;
        case kFieldMinute: result_.SetInteger(fields.minute); return;
        case kFieldSecond: result_.SetInteger(fields.second); return;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected date time field %d", field_);
    }
}

bool SQLRSSCExtract::EqualsExtract(const SQLRSSCExtract& other) const {
    // Without the field comparison, the YEAR and the MONTH of the same column would count as
    // equal.
    return EqualsFunction(other) && field_ == other.field_;
}

void SQLRSSCExtract::Print() const {
    sql_trace("EXTRACT(");
    sql_trace(sql_datetime_field_name(field_));
    sql_trace(" FROM ");
    arguments_.at(0)->Print();
    sql_trace(")");
}

SQLValueExprPtr SQLRSSCExtract::Clone(SQLCloneContext context) const {
    auto copy = std::make_unique<SQLRSSCExtract>(field_);
    // The constructor sets only the field; the copy has no argument until this call.
    CloneArguments(*copy, context);
    return copy;
}

}  // namespace tarv
