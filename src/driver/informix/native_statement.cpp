#include "driver/informix/native_statement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "driver/agent/native_values.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/server/session.h"
#include "driver/informix/connections.h"
#include "driver/informix/errors.h"
#include "driver/informix/library.h"
#include "driver/informix/operations.h"
#include "driver/informix/records.h"
#include "driver/informix/values.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Informix holds the lowest 32-bit integer as NULL.
constexpr int32_t kLowestInteger = std::numeric_limits<int32_t>::min() + 1;
constexpr int32_t kLongestVaryingText = 255;
constexpr int32_t kTimeValueSize = 24;
constexpr int32_t kLongestRaw = 32767;
constexpr int32_t kSecondsPerDay = 86400;

/// The shape of the binding no longer fits the value.
[[noreturn]] void reprepare() {
    throw SQLExReprepareRequested("SQLRSInformixStmt::CopyParameters: change in length or type of parameter detected");
}

/// A failure of the database, with its message.
[[noreturn]] void database_error() {
    throw SQLException("QP999", dbs_errno, "[Informix]" + inf_last_message());
}

/// The locale's bytes per character in the database, for multibyte columns while the CLB setting is on.
int32_t locale_factor(const ColumnDescriptor& descriptor) {
    return nat_locale_factor(descriptor.multibyte && !TSSis_utft());
}

void copy_string(const SQLValueStore& value, const esql::DescriptorEntry& entry) {
    std::string_view text = value.GetBytes();
    if (text.empty()) text = " ";
    if (entry.length < static_cast<int32_t>(text.size()) + 1) reprepare();
    if (text.find(static_cast<char>(kNatMultibyteLead)) == std::string_view::npos) {
        std::memcpy(entry.data, text.data(), text.size());
        entry.data[text.size()] = '\0';
        return;
    }
    ConversionControl control{
        .source_length = static_cast<int32_t>(text.size()), .capacity = entry.length - 1, .options = kConvertStopAtNul};
    const int32_t converted = CirvantTssToNative(text.data(), entry.data, &control);
    if (converted < 0) {
        throw nat_value_error(std::string("Conversion to ") + (TSSis_utft() ? "Unicode" : "native RDBMS") + " failed" +
                              nat_conversion_cause(converted));
    }
    entry.data[std::min(converted, entry.length - 1)] = '\0';
}

void copy_date(al_daynum day, const esql::DescriptorEntry& entry) {
    if (day < 1) day = kNoDay;
    if (day > kLastDay) day = kLastDay;
    const std::optional<int32_t> date = inf_date_from_days(day);
    if (!date) throw nat_value_error("Cannot convert date " + std::to_string(day) + " to informix date");
    nat_store(entry, *date);
}

void copy_timestamp(int64_t seconds, const esql::DescriptorEntry& entry) {
    seconds = std::clamp<int64_t>(seconds, 0, kNatLargestTime);
    const std::optional<std::string> text = inf_utc_to_text(seconds);
    if (!text) {
        throw nat_value_error("UTC conversion: Bad UTC time format, can't convert (" + std::to_string(seconds) + ")");
    }
    esql::DateTime value{};
    value.qualifier = esql::kYearToSecond;
    if (esql_calls.esql_text_to_datetime(text->c_str(), &value) < 0) {
        throw nat_value_error("UTC conversion: Bad UTC time format, can't convert (" + std::to_string(seconds) + ")");
    }
    nat_store(entry, value);
}

/// "[-]D H:M:S" of whole seconds.
std::string interval_text(int64_t seconds) {
    const int64_t size = seconds < 0 ? -seconds : seconds;
    const int64_t days = size / kSecondsPerDay;
    return formatted("%s%lld %lld:%lld:%lld", seconds < 0 ? "-" : "", static_cast<long long>(days),
                     static_cast<long long>(size / 3600 - days * 24),
                     static_cast<long long>(size / 60 - size / 3600 * 60), static_cast<long long>(size % 60));
}

void copy_interval(int64_t seconds, const esql::DescriptorEntry& entry) {
    esql::Interval value{};
    value.qualifier = esql::kDay9ToSecond;
    const std::string text = interval_text(seconds);
    if (esql_calls.esql_text_to_interval(text.c_str(), &value) < 0) {
        throw nat_value_error("Interval '" + text + "' is not valid");
    }
    nat_store(entry, value);
}

void copy_raw(const SQLValueStore& value, const esql::DescriptorEntry& entry) {
    const std::string text = inf_raw_encode(value.GetBytes());
    if (entry.length < static_cast<int32_t>(text.size()) + 1) reprepare();
    text.copy(entry.data, text.size());
    entry.data[text.size()] = '\0';
}

/// The value type that binds as `type` when its binding fits whatever the value's size.
int32_t fixed_host_type(int32_t type) {
    switch (type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return esql::kHostInteger;
        case QUARL_REAL: return esql::kHostDouble;
        case QUARL_TIMESTAMP: return esql::kHostDateTime;
        case QUARL_INTERVAL_SECONDS: return esql::kHostInterval;
        default: return 0;
    }
}

int64_t fetched_seconds(const esql::DescriptorEntry& entry) {
    char text[64] = {};
    const auto value = nat_load<esql::DateTime>(entry);
    esql_calls.esql_datetime_to_text(&value, text, sizeof text);
    const std::optional<int64_t> seconds = inf_text_to_utc(text);
    if (!seconds || *seconds < 0 || *seconds > kNatLargestTime) {
        throw nat_value_error(std::string("Timestamp '") + text + "' is out of range");
    }
    return *seconds;
}

int64_t fetched_interval(const esql::DescriptorEntry& entry) {
    char text[64] = {};
    const auto value = nat_load<esql::Interval>(entry);
    esql_calls.esql_interval_to_text(&value, text, sizeof text);
    const char* at = text;
    while (*at == ' ') ++at;
    const bool negative = *at == '-';
    if (negative) ++at;
    long long days = 0, hours = 0, minutes = 0, seconds = 0;
    if (std::sscanf(at, "%lld %lld:%lld:%lld", &days, &hours, &minutes, &seconds) != 4) {
        throw nat_value_error(std::string("Interval '") + text + "' is not valid");
    }
    const int64_t whole = days * kSecondsPerDay + hours * 3600 + minutes * 60 + seconds;
    return negative ? -whole : whole;
}

/// The RAW text form back to bytes; characters outside the form are passed over.
std::string fetched_raw(const char* text) {
    static constexpr std::string_view kAlphabet = "+/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string digits;
    for (const char* at = text; *at; ++at) {
        if (kAlphabet.find(*at) != std::string_view::npos) digits += *at;
    }
    // Four characters to three bytes, and a last group of two or three to one or two.
    std::string bytes(std::min<size_t>(digits.size() * 3 / 4, kLongestRaw), '\0');
    inf_raw_decode(digits, bytes);
    return bytes;
}

}  // namespace

void SQLRSInformixStmt::HostList::bind(std::span<SQLNatBindEntry> binds) {
    entries.assign(binds.size(), esql::DescriptorEntry{});
    indicators.assign(binds.size(), 0);
    for (size_t i = 0; i < binds.size(); ++i) {
        esql::DescriptorEntry& entry = entries[i];
        entry.type = static_cast<int16_t>(binds[i].type);
        entry.length = binds[i].size;
        entry.data = binds[i].data;
        entry.indicator = &indicators[i];
    }
}

const esql::Descriptor* SQLRSInformixStmt::HostList::get() {
    descriptor.count = static_cast<int32_t>(entries.size());
    descriptor.entries = entries.data();
    return &descriptor;
}

SQLRSInformixStmt::SQLRSInformixStmt(inf_session& session) : session_(session) {
    // Both names come from the connection's one pair of numbers, so that no other statement has them. The statement
    // takes the statement number also without the prepare cache: the layer's cursors and commands name their
    // statements by that counter then too, and a statement named by the cursor number could take the name of one of
    // theirs that is still prepared.
    NameNumbers& names = inf_names_of(session);
    statement_ = names.next_statement();
    cursor_ = names.next_cursor();
}

SQLRSInformixStmt::~SQLRSInformixStmt() {
    SwitchConnection();
    inf_free(statement_, cursor_, kInfFreeBoth);
}

/// A failed switch leaves the current connection unknown, so that the next operation tries again; the statement goes
/// on, and what the database then refuses is reported by the operation that meets it.
void SQLRSInformixStmt::SwitchConnection() const {
    static_cast<void>(inf_use_session_connection(session_));
}

void SQLRSInformixStmt::Prepare(const char* text) {
    SwitchConnection();
    if (inf_prepare(statement_, text, 0) < 0) database_error();
    if (inf_declare(statement_, cursor_, kInfWithHold) < 0) database_error();
}

int32_t SQLRSInformixStmt::Exec() {
    if (parameters) CopyParameters();
    SwitchConnection();
    if (inf_open(cursor_, inputs_.get(), kInfUsingDescriptor) < 0) throw SQLExQDMError(dbs_errno);
    return 0;
}

int32_t SQLRSInformixStmt::Fetch() {
    SwitchConnection();
    if (inf_fetch(cursor_, outputs_.get(), 0) < 0) {
        // The end of the rows is no error, and leaves no number for the request to answer.
        if (dbs_errno == E_QDM_END_OF_FILE || dbs_errno == E_QDM_NO_RECORD) return dbs_errno = 0;
        database_error();
    }
    CopyColumns();
    return 1;
}

void SQLRSInformixStmt::Close() {
    SwitchConnection();
    if (inf_close(cursor_) < 0) throw SQLExQDMError(dbs_errno);
}

void SQLRSInformixStmt::GetBindType(const ColumnDescriptor& descriptor, int32_t, int32_t& type, int32_t& size) {
    switch (descriptor.type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: type = esql::kHostInteger, size = 4; return;
        case QUARL_REAL: type = esql::kHostDouble, size = 8; return;
        case QUARL_STRING:
            type = descriptor.length < kLongestVaryingText ? esql::kHostVaryingText : esql::kHostText;
            size = descriptor.length * locale_factor(descriptor) + 1;
            return;
        case QUARL_TIMESTAMP: type = esql::kHostDateTime, size = kTimeValueSize; return;
        case QUARL_INTERVAL_SECONDS: type = esql::kHostInterval, size = kTimeValueSize; return;
        case QUARL_RAW: type = esql::kHostText, size = (descriptor.length + 2) / 3 * 4 + 1; return;
        default:
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %s",
                               std::string(sql_type_name(descriptor.type)).c_str());
    }
}

int32_t SQLRSInformixStmt::AlignBindOffset(int32_t type, bool multibyte, int32_t offset) {
    const bool aligned = type == esql::kHostInteger || type == esql::kHostDouble || type == esql::kHostDateTime ||
                         type == esql::kHostInterval;
    return aligned ? SQLRSNatStmt::AlignBindOffset(type, multibyte, offset) : 0;
}

void SQLRSInformixStmt::BindOutputColumns(std::span<SQLNatBindEntry> entries) {
    outputs_.bind(entries);
    // A time value takes its column's own qualifier and the size of its type.
    for (esql::DescriptorEntry& entry : outputs_.entries) {
        if (entry.type == esql::kHostDateTime || entry.type == esql::kHostInterval) {
            std::memset(entry.data, 0, kTimeValueSize);
            entry.length = 0;
        }
    }
}

void SQLRSInformixStmt::BindInput(std::span<SQLNatBindEntry> entries) {
    inputs_.bind(entries);
}

void SQLRSInformixStmt::CopyParameters() {
    const std::vector<SQLParameter*>& list = *parameters;
    try {
        if (inputs_.entries.size() != list.size()) reprepare();
        for (size_t i = 0; i < list.size(); ++i) {
            const SQLValueStore& value = list[i]->GetValueStore();
            const esql::DescriptorEntry& entry = inputs_.entries[i];
            if (value.IsNullValue()) {
                inputs_.indicators[i] = -1;
                continue;
            }
            inputs_.indicators[i] = 0;
            const int32_t fixed = fixed_host_type(value.GetType());
            if (fixed != 0 && fixed != entry.type) reprepare();
            switch (value.GetType()) {
                case QUARL_INTEGER: nat_store(entry, std::max(value.GetInteger(), kLowestInteger)); break;
                case QUARL_REAL: nat_store(entry, value.GetReal()); break;
                case QUARL_STRING:
                    if (entry.type != esql::kHostVaryingText && entry.type != esql::kHostText) reprepare();
                    copy_string(value, entry);
                    break;
                case QUARL_DATE: copy_date(value.GetDate(), entry); break;
                case QUARL_TIMESTAMP: copy_timestamp(value.GetTimestamp(), entry); break;
                case QUARL_INTERVAL_DAYS: nat_store(entry, value.GetIntervalDays()); break;
                case QUARL_INTERVAL_SECONDS: copy_interval(value.GetIntervalSeconds(), entry); break;
                case QUARL_RAW:
                    if (entry.type != esql::kHostText) reprepare();
                    copy_raw(value, entry);
                    break;
                default:
                    sql_internal_error(__FILE__, __LINE__, "Unexpected type %s",
                                       std::string(sql_type_name(value.GetType())).c_str());
            }
        }
    } catch (const SQLExReprepareRequested&) {
        inputs_.entries.clear();
        inputs_.indicators.clear();
        DropParameterBinds();
        throw;
    }
}

void SQLRSInformixStmt::CopyColumns() {
    ForEachColumnEntry([&](size_t j, const ColumnDescriptor& descriptor, SQLValueStore& value) {
        const esql::DescriptorEntry& entry = outputs_.entries.at(j);
        if (outputs_.indicators[j] < 0) {
            value.SetNull();
            return;
        }
        switch (descriptor.type) {
            case QUARL_INTEGER: value.SetInteger(nat_load<int32_t>(entry)); break;
            case QUARL_INTERVAL_DAYS: value.SetIntervalDays(nat_load<int32_t>(entry)); break;
            case QUARL_REAL: value.SetReal(nat_load<double>(entry)); break;
            case QUARL_DATE: value.SetDate(inf_date_to_days(nat_load<int32_t>(entry))); break;
            case QUARL_STRING: {
                const auto length = static_cast<int32_t>(strnlen(entry.data, static_cast<size_t>(entry.length)));
                if (descriptor.multibyte) {
                    value.NativeToTSS(entry.data, length, descriptor.length * locale_factor(descriptor));
                } else {
                    value.SetString(entry.data, length);
                    if (descriptor.length_kind == kLengthFixed && length < descriptor.length) {
                        value.PadWithSpaces(descriptor.length - length);
                    }
                }
                break;
            }
            case QUARL_TIMESTAMP: value.SetTimestamp(fetched_seconds(entry)); break;
            case QUARL_INTERVAL_SECONDS: value.SetIntervalSeconds(fetched_interval(entry)); break;
            case QUARL_RAW: value.SetRaw(fetched_raw(entry.data)); break;
            case QUARL_ML_STRING:
            case QUARL_BLOB:
                sql_internal_error(__FILE__, __LINE__, "Unexpected type %s",
                                   std::string(sql_type_name(descriptor.type)).c_str());
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", descriptor.type);
        }
    });
}

std::unique_ptr<SQLRSNatStmt> inf_make_native_statement(dbs_session& session) {
    if (!session.layer_data) throw SQLExQDMError(E_QDM_ILLEGAL_STATE);
    return std::make_unique<SQLRSInformixStmt>(static_cast<inf_session&>(*session.layer_data));
}

}  // namespace tarv::driver
