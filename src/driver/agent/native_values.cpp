#include "driver/agent/native_values.h"

#include <algorithm>

#include "db/common/errors.h"
#include "sql/base/settings.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {

SQLException nat_value_error(std::string message) {
    return SQLException("QP999", E_QDM_OUT_OF_RANGE, std::move(message));
}

const char* nat_conversion_cause(int32_t result) {
    switch (result) {
        case kReplacementUsed: return "; Replacement character used";
        case kBufferOverflow: return "; Buffer overflow";
        case kIllegalSequence: return "; Illegal sequence";
        default: return "";
    }
}

void nat_check_timestamp(int64_t seconds) {
    if (seconds < 0 || seconds > kNatLargestTime) {
        throw nat_value_error("Timestamp value " + std::to_string(seconds) + " not in valid range 0 - " +
                              std::to_string(kNatLargestTime));
    }
}

int64_t nat_fetched_seconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    const bool fields_fit = year >= 1970 && month >= 1 && month <= 12 && day >= 1 &&
                            day <= days_in_month(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
                            second >= 0 && second < 60;
    if (fields_fit) {
        const int64_t days = al_date_to_days(year, month, day) - kUnixEpochDay;
        const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
        if (seconds <= kNatLargestTime) return seconds;
    }
    throw nat_value_error(
        formatted("Timestamp '%d/%d/%d %d:%d:%d' is out of range", year, month, day, hour, minute, second));
}

int32_t nat_locale_factor(bool multibyte) {
    return multibyte && sql_clb_setting() ? std::max(current_locale().database_factor, 1) : 1;
}

}  // namespace tarv::driver
