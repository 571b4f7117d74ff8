/*
 * Reinterprets a timestamp's wall-clock reading from one time zone in another. Evaluation splits
 * the timestamp into calendar fields, reads those as local time in the source zone to find the
 * real instant, then takes the target zone's local time for that instant and packs it back into a
 * timestamp. The runtime's current zone is shared state that changes on the way, so a guard object
 * restores it.
 */
#include <string>

#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/expressions/function.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {
namespace {

constexpr size_t kMaximumZoneName = 50;

[[noreturn]] void raise_conversion_error(const std::string& message) {
    throw SQLException("42I91", kConversionErrorNative, message);
}

std::string zone_name_of(const SQLValueStore& value) {
    std::string_view name = sql_value_bytes(value);
    // The limit applies before trailing blanks are cut, so 48 letters and 3 blanks are refused.
    if (name.size() > kMaximumZoneName) {
        raise_conversion_error("convert_tz(): Timezone name too long");
    }
    size_t end = name.find_last_not_of(' ');
    return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

void check_zone(const SQLValueStore& value, const std::string& name) {
    // Tests the untrimmed bytes: an empty argument skips the check, whereas one of blanks only is
    // checked as an empty name.
    if (!sql_value_bytes(value).empty() && !tz_is_valid_zone(name)) {
        raise_conversion_error("convert_tz(): Timezone name '" + name + "' is invalid");
    }
}

/// Gives the runtime's current zone back on every way out of the conversion.
class SavedZone {
public:
    SavedZone() : name_(tz_zone_name()) {}
    ~SavedZone() { tz_set_zone_name(name_); }
    SavedZone(const SavedZone&) = delete;
    SavedZone& operator=(const SavedZone&) = delete;

private:
    std::string name_;
};

}  // namespace

ColumnDescriptor SQLRSSCConvertTZ::GetColumnDescriptor() const {
    int32_t nullable = kNeverNull;
    for (const SQLValueExprRef& argument : arguments_) {
        nullable = sql_nullability_or(nullable, argument->GetColumnDescriptor().nullable);
    }
    return sql_expression_descriptor(QUARL_TIMESTAMP, 0, 1, false, nullable, 1);
}

void SQLRSSCConvertTZ::Evaluate() {
    for (int32_t n = 0; n < 3; ++n) {
        if (EvaluateArgumentIsNull(n)) {
            result_.SetNull();
            return;
        }
    }
    int64_t timestamp = argument_values_[0]->GetTimestamp();
    std::string source = zone_name_of(*argument_values_[1]);
    std::string target = zone_name_of(*argument_values_[2]);
    int64_t converted = 0;
    {
        // Must exist before the first zone change, so that the errors raised below also restore
        // the zone.
        SavedZone saved;
        check_zone(*argument_values_[1], source);
        tz_set_zone_name(source);
        std::tm fields = tz_gmtime(timestamp);
        // A negative value leaves it to the conversion to decide whether daylight saving time
        // applies.
        fields.tm_isdst = -1;
        std::optional<int64_t> time = tz_mktime(fields);
        if (!time) {
            raise_conversion_error("convert_tz(): Time conversion error");
        }
        check_zone(*argument_values_[2], target);
        tz_set_zone_name(target);
        std::tm local = tz_localtime(*time);
        // Packs local fields as if they were UTC: 12:00 in a zone at UTC+1 is 11:00 UTC, which
        // gives 09:00 for a target at UTC-2.
        converted = tz_timegm(local).value_or(-1);
    }
    result_.SetTimestamp(converted);
}

SQLValueExprPtr SQLRSSCConvertTZ::Clone(SQLCloneContext context) const {
    auto copy = std::make_unique<SQLRSSCConvertTZ>();
    CloneArguments(*copy, context);
    return copy;
}

}  // namespace tarv
