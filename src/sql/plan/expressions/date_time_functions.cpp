/*
 * Plans CONVERT_TZ and EXTRACT: checks their argument types, converts the arguments and creates
 * the evaluable functions. The arguments live in the function base class and are addressed by
 * position, so the order in which the constructors append them is binding. Cast changes arguments
 * in place and usually answers the function itself, but an EXTRACT can be replaced by a constant.
 */
#include "sql/plan/expressions/date_time_functions.h"

#include "sql/base/names.h"
#include "sql/exec/expressions/extract.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

SQLVTSCConvertTZ::SQLVTSCConvertTZ(SQLVTSCValueExprPtr timestamp, SQLVTSCValueExprPtr first_zone,
                                   SQLVTSCValueExprPtr second_zone) {
    // Positions 0, 1 and 2 are what Cast and CheckTypes rely on.
    AppendArgument(std::move(timestamp));
    AppendArgument(std::move(first_zone));
    AppendArgument(std::move(second_zone));
}

std::unique_ptr<SQLRSSCFunction> SQLVTSCConvertTZ::CreateRSFunction() const {
    return std::make_unique<SQLRSSCConvertTZ>();
}

SQLVTSCValueExprPtr SQLVTSCConvertTZ::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    sql_cast(Argument(0), QUARL_TIMESTAMP, 1);
    sql_cast(Argument(1), QUARL_STRING, 1);
    sql_cast(Argument(2), QUARL_STRING, 1);
    return self;
}

void SQLVTSCConvertTZ::CheckTypes() {
    // The arguments check themselves first, so an error inside a nested expression is reported
    // before one about this function's operands.
    for (int32_t n = 0; n < 3; ++n) Argument(n)->CheckTypes();
    const SQLVTTypeFlags timestamp = Argument(0)->GetTypeFlags();
    const SQLVTTypeFlags first_zone = Argument(1)->GetTypeFlags();
    const SQLVTTypeFlags second_zone = Argument(2)->GetTypeFlags();
    if (!timestamp.Contains(QUARL_TIMESTAMP))
        RaiseSyntaxError("42T32", "Invalid type for first operand of convert_tz function. Expected type TIMESTAMP");
    if (!first_zone.Contains(QUARL_STRING))
        RaiseSyntaxError("42T32", "Invalid type for second operand of convert_tz function. Expected type STRING");
    if (!second_zone.Contains(QUARL_STRING))
        RaiseSyntaxError("42T32", "Invalid type for third operand of convert_tz function. Expected type STRING");
}

SQLVTSCExtract::SQLVTSCExtract(int32_t field, SQLVTSCValueExprPtr argument) : field(field) {
    AppendArgument(std::move(argument));
}

std::unique_ptr<SQLRSSCFunction> SQLVTSCExtract::CreateRSFunction() const {
    return std::make_unique<SQLRSSCExtract>(field);
}

SQLVTSCValueExprPtr SQLVTSCExtract::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    const uint32_t target = sql_function_argument_type(Argument(0)->GetTypeFlags(), QUARL_TIMESTAMP);
    // A DATE has no time of day, so EXTRACT(HOUR FROM a date) needs no evaluation, while YEAR goes
    // on to the conversion below.
    if (target == QUARL_DATE && (field == kFieldHour || field == kFieldMinute || field == kFieldSecond)) {
        auto zero = std::make_unique<SQLVTSCIntegerConst>(0);
        // The constant takes over the source line of the EXTRACT, which is released together with
        // `self`.
        zero->lineNumber = lineNumber;
        return zero;
    }
    sql_cast(Argument(0), target, 1);
    return self;
}

void SQLVTSCExtract::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "EXTRACT(" << sql_datetime_field_name(field) << " FROM ";
    // Needs an argument: an EXTRACT built from a field alone, as CloneEmpty does, can't be dumped
    // until one is appended.
    GetArgument(0).Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

bool SQLVTSCExtract::EqualsFunction(const SQLVTSCFunction& other) const {
    // The base's test must stay first, because the downcast is valid only for another EXTRACT.
    return SQLVTSCFunction::EqualsFunction(other) && field == static_cast<const SQLVTSCExtract&>(other).field;
}

void SQLVTSCExtract::CheckTypes() {
    // One of the two types is enough.
    if (!CheckedArgumentTypes(0).Contains(QUARL_DATE | QUARL_TIMESTAMP))
        RaiseSyntaxError("42T32", "Invalid type for expression in EXTRACT function. Expected type DATE or TIMESTAMP");
}

}  // namespace tarv
