#include <algorithm>

#include "env/texts/data_languages.h"
#include "programs/qdmvalidate/validate.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/client/extvar_conversion.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/multi_language.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kLongestShownRaw = 5000;
constexpr size_t kLongestExceptionText = 255;

int check_mandatory(const qpd_column& column, bool empty) {
    return empty && column.has(kColumnMandatory) ? kDomainFill : kDomainOk;
}

int check_multi_language(const qpd_column& column, const SQLValueStore& value, ColumnCheck& check) {
    const int32_t width = column.element_size() - 1;
    std::string stored;
    try {
        sql_convert_to_extvar(QDM_MULTI_LANGUAGE, width, column.dept, value, stored);
    } catch (const SQLException& exception) {
        check.message = exception.GetMessage().substr(0, kLongestExceptionText);
        return kDomainMultiLanguage;
    }
    const MlvStatus status = mlv_check_strict(stored, static_cast<size_t>(width), column.dept);
    if (status == kMlvOk) return kDomainOk;
    check.message = mlv_error_text(status);
    return kDomainMultiLanguage;
}

int check_element(const qpd_column& column, const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_INTEGER:
            switch (column.type) {
                case QDM_CHAR:
                case QDM_SHORT:
                case QDM_LONG:
                case QDM_ENUM: return c_dd_check_integer(column, value.GetInteger());
                default: return kDomainOk;
            }
        case QUARL_STRING: {
            if (column.type == QDM_STRING) return c_dd_check_string(column, value.GetBytes());
            std::string padded(value.GetBytes());
            const size_t length = static_cast<size_t>(std::max<int16_t>(column.domain->clen, 0));
            if (padded.size() < length) padded.resize(length, ' ');
            return c_dd_check_multibyte(column, padded);
        }
        case QUARL_REAL: return c_dd_check_real(column, value.GetReal());
        case QUARL_DATE: return check_mandatory(column, value.GetDate() == 0);
        case QUARL_TIMESTAMP: return check_mandatory(column, value.GetTimestamp() == 0);
        case QUARL_RAW: {
            const std::string_view bytes = value.GetBytes();
            return check_mandatory(column, bytes.find_first_not_of('\0') == std::string_view::npos);
        }
        case QUARL_ML_STRING: return kDomainOk;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected tye %d", value.GetType());
    }
}

std::string date_text(int32_t day) {
    const std::optional<CalendarDate> date = day >= 1 ? al_days_to_date(day) : std::nullopt;
    if (!date) return formatted("%d", day);
    return formatted("DATE '%d %04d-%02d-%02d'", day, date->year, date->month, date->day);
}

std::string timestamp_text(int64_t seconds) {
    const int64_t day = seconds >= 0 ? seconds / kSecondsPerDay + kUnixEpochDay : 0;
    const std::optional<CalendarDate> date = day >= 1 ? al_days_to_date(static_cast<al_daynum>(day)) : std::nullopt;
    if (!date) return formatted("%lld", static_cast<long long>(seconds));
    const int64_t time = seconds % kSecondsPerDay;
    return formatted("TIMESTAMP '%lld %04d-%02d-%02d %02d:%02d:%02d'", static_cast<long long>(seconds), date->year,
                     date->month, date->day, static_cast<int>(time / 3600), static_cast<int>(time / 60 % 60),
                     static_cast<int>(time % 60));
}

}  // namespace

int validate_check_value(const qpd_column& column, const SQLValueStore& value, ColumnCheck& check) {
    if (column.multi_language()) return check_multi_language(column, value, check);
    if (value.GetType() != QUARL_ARRAY) return check_element(column, value);
    for (int32_t i = 0; i < value.GetCount(); ++i) {
        if (const int code = check_element(column, value.GetElement(i)); code != kDomainOk) return code;
    }
    return kDomainOk;
}

bool validate_check_row(std::vector<ColumnCheck>& checks) {
    bool failed = false;
    for (ColumnCheck& check : checks) {
        check.errors = 0;
        if (check.mask == 0 || !check.value) continue;
        if ((check.mask & ColumnCheck::kMandatory) != 0 && check.value->IsEmpty()) {
            check.errors |= ColumnCheck::kEmpty;
            check.code = kDomainFill;
        }
        if ((check.mask & (ColumnCheck::kDomain | ColumnCheck::kMultiLanguage)) != 0) {
            const int code = validate_check_value(*check.column, *check.value, check);
            if (code == kDomainMultiLanguage) {
                check.errors |= ColumnCheck::kMultiLanguageError;
                check.code = code;
            } else if (code > kDomainFill) {
                check.errors |= ColumnCheck::kDomainError;
                check.code = code;
            }
        }
        failed |= check.errors != 0;
    }
    return failed;
}

std::string validate_value_text(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_INTEGER: return formatted("%d", value.GetInteger());
        case QUARL_STRING: return formatted("'%*s'", value.GetLength(), value.GetData());
        case QUARL_REAL: return formatted("%lf", value.GetReal());
        case QUARL_DATE: return date_text(value.GetDate());
        case QUARL_TIMESTAMP: return timestamp_text(value.GetTimestamp());
        case QUARL_RAW: {
            const std::string_view bytes = value.GetBytes();
            const std::string digits = hex_encode(bytes.substr(0, kLongestShownRaw));
            return formatted("'%*s'", value.GetLength(), digits.c_str());
        }
        case QUARL_ML_STRING: {
            const std::string header(value.GetLanguage());
            return formatted("'[%s]%*s'", header.c_str(), value.GetLength(), value.GetData());
        }
        case QUARL_ARRAY: {
            std::string text = "[";
            for (int32_t i = 0; i < value.GetCount(); ++i) {
                if (i > 0) text += ',';
                text += validate_value_text(value.GetElement(i));
            }
            return text + "]";
        }
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
    }
}

}  // namespace tarv
