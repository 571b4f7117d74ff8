#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "env/time/time_zone.h"
#include "sql/base/logger.h"
#include "sql/wire/value_store.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {

namespace {

/// Printable ASCII as it stands, every other byte as \x and two upper-case digits.
std::string escaped_bytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E)
            text += c;
        else
            text += formatted("\\x%02X", byte);
    }
    return text;
}

std::string date_text(int32_t day_number) {
    std::optional<CalendarDate> date = day_number >= 1 ? al_days_to_date(day_number) : std::nullopt;
    if (!date) return "Invalid";
    return formatted("%04d/%02d/%02d", date->year, date->month, date->day);
}

/// The calendar time of the low 32 bits, taken as signed seconds since 1970, in the runtime's zone "GMT" (or by the C
/// library in stand-alone mode).
std::string time_text(int64_t timestamp) {
    const auto seconds = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(timestamp)));
    if (seconds < 0)
        return "????"
               "/??"
               "/??"
               " ??:??:??";
    const std::tm time = tz_gmtime(seconds);
    return formatted("%04d/%02d/%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour,
                     time.tm_min, time.tm_sec);
}

}  // namespace

void SQLValueStore::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    if (IsNullValue()) {
        log << "NULL";
        return;
    }
    switch (type_) {
        case QUARL_UNDEFINED: log << "<Undefined>"; break;
        case QUARL_INTEGER: log << "Int:" << GetInteger(); break;
        case QUARL_STRING: log << "Str(" << length_ << "):'" << escaped_bytes(GetBytes()) << "'"; break;
        case QUARL_REAL: log << "Real:" << GetReal(); break;
        case QUARL_DATE: log << "Date:" << GetDate() << "<" << date_text(GetDate()) << ">"; break;
        case QUARL_TIMESTAMP: log << "Time:" << GetTimestamp() << "<" << time_text(GetTimestamp()) << ">"; break;
        case QUARL_INTERVAL_DAYS: log << "IntDays:" << GetIntervalDays(); break;
        case QUARL_INTERVAL_SECONDS: log << "IntSecs:" << GetIntervalSeconds(); break;
        case QUARL_ARRAY:
            log << "Arr:[";
            for (int32_t i = 0; i < length_; ++i) {
                if (i > 0) log << ",";
                log << i << ":";
                GetElement(i).Print();
            }
            log << "]";
            break;
        case QUARL_RAW: log << "Raw:" << sql_bytes_to_hex(GetBytes()); break;
        case QUARL_ML_STRING: log << "MLStr(" << length_ << "):[" << GetLanguage() << "]'" << GetBytes() << "'"; break;
        case QUARL_BLOB: log << "Blob:" << escaped_bytes(GetBytes()); break;
        default: log << "?:???"; break;
    }
}

}  // namespace tarv
