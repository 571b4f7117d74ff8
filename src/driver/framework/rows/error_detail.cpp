/*
 * Holds what is known about the current failure and turns it into what the client receives. Code
 * that detects a failure leaves a text or insists on the error; `tolerates` and
 * `record_error_detail` read that later, and `clear_detail_text` must run between actions or the
 * old state would affect the next one. The rest formats key values for the messages.
 */
#include "driver/framework/rows/error_detail.h"

#include <utility>
#include <vector>

#include "db/common/row_action.h"
#include "driver/common/errors.h"
#include "driver/common/value_format.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/server/server.h"
#include "env/time/time_zone.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxDetailText = 2047;

// `reported` sends the text even to a client that asked for the bare number; `insisted` makes
// `tolerates` refuse every failure until the state is cleared.
struct DetailText {
    std::string text;
    bool reported = false;
    bool insisted = false;
};

DetailText& detail_text() {
    static DetailText detail;
    return detail;
}

// The raw number comes first, so that it can be read even when it is no valid date: day 0 gives "0
// : < MIN_DATE (1)".
std::string format_date(al_daynum day) {
    if (day > kLastDay) return formatted("%d :  > MAX_DATE (%d)", day, kLastDay);
    if (day < 1) return formatted("%d : < MIN_DATE (%d)", day, 1);
    const std::optional<CalendarDate> date = al_days_to_date(day);
    if (!date) return formatted("%d : Conversion Error", day);
    return formatted("%d : '%d/%d/%d'", day, date->day, date->month, date->year);
}

std::string format_time(int32_t seconds) {
    constexpr int kYearBase = 1900;
    if (seconds < 0) return formatted("%d : < MIN_TIME (%d)", seconds, 0);
    // `std::tm` counts months from 0 and years from 1900, so `tm_mon` 0 and `tm_year` 70 print as
    // 1/1970.
    const std::tm time = tz_gmtime(seconds);
    return formatted("%d : [%.2d:%.2d:%.2d %d/%d/%d]", seconds, time.tm_hour, time.tm_min, time.tm_sec, time.tm_mday,
                     time.tm_mon + 1, time.tm_year + kYearBase);
}

std::string format_key_value(ConstRow value, ValueType type) {
    switch (type) {
        case ValueType::kChar: return std::to_string(get_integer(QDM_CHAR, value));
        case ValueType::kShort: return std::to_string(get_integer(QDM_SHORT, value));
        case ValueType::kLong: return std::to_string(get_integer(QDM_LONG, value));
        case ValueType::kFloat: return formatted("%f", get_real(QDM_FLOAT, value));
        case ValueType::kDouble: return formatted("%f", get_real(QDM_DOUBLE, value));
        case ValueType::kString:
        case ValueType::kTstring: return std::string(up_to_nul(as_text(value)));
        case ValueType::kDate: return format_date(get_integer(QDM_DATE, value));
        case ValueType::kTime: return format_time(get_integer(QDM_TIME, value));
        case ValueType::kRaw: return dbs_format_hex(as_text(value));
        default: return {};
    }
}

}  // namespace

bool tolerates(DbStatus status, uint32_t flags) {
    // A success is not tolerated either, as there is nothing to forgive; callers test the status
    // first.
    if (status || detail_text().insisted) return false;
    const int32_t error = status.error();
    const bool tolerated = (error == E_QDM_DUPLICATE && (flags & kIgnoreDuplicate)) ||
                           (error == E_QDM_NO_RECORD && (flags & kIgnoreNoRecord)) ||
                           (error == E_QDM_ROW_CHANGED && (flags & kIgnoreRowChanged));
    if (tolerated) static_cast<void>(dbs_tolerated());
    return tolerated;
}

int insist_on_error() {
    detail_text().insisted = true;
    return -1;
}

void clear_detail_text() {
    detail_text() = {};
}

// A longer text is cut off without notice.
void set_detail_text(std::string_view text) {
    detail_text().text = text.substr(0, kMaxDetailText);
}

void report_detail_text(std::string_view text) {
    set_detail_text(text);
    detail_text().reported = true;
}

DbStatus record_error_detail(const dbs_dd& dd, uint32_t flags, DbStatus failure) {
    UpdateError& detail = dbs_get_server().detail_error;
    const auto compnr = static_cast<Compnr>(dd.log_compnr);
    // A database error is described whatever the flags say, with its own number and no text.
    if (failure.error() == E_QDM_DATABASE_DETAIL) {
        detail = {dbs_detail_errno, dd.name, compnr, {}};
    } else {
        const bool caller_waits = (flags & kFlushMask) != 0;
        // With a kFlushMask bit, a failure that has only a `set_detail_text` text goes back as its
        // bare number. After `report_detail_text` it is described, but without a company.
        if (caller_waits && !detail_text().reported) return failure;
        detail = {failure.error(), dd.name, caller_waits ? kNoCompnr : compnr, detail_text().text};
    }
    return DbFailure{E_QDM_BUFFERED_UPDATE};
}

std::string format_key_values(ColumnList columns, ConstRow row, char separator) {
    std::vector<std::string> values;
    for (const dbs_column* column : columns) {
        // Columns without kColBase are left out altogether, while a value of an unknown type still
        // takes its place as an empty string.
        if (!column->has(kColBase)) continue;
        values.push_back(format_key_value(row.subspan(column->offset, dbs_col_size(*column)), column->type));
    }
    return join(values, std::string_view(&separator, 1));
}

}  // namespace tarv::driver
