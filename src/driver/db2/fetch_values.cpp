#include <algorithm>
#include <cmath>
#include <limits>

#include "driver/common/resources.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/multibyte.h"
#include "driver/db2/types.h"
#include "driver/db2/values.h"
#include "env/system/tools_version.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

/// A number that a float holds exactly was stored from one and comes back as it was. Any other was worked out by the
/// database, and is rounded to the digits that a float shows when the settings ask for that.
float as_float(double number) {
    const bool fits = std::abs(number) <= std::numeric_limits<float>::max();
    if (fits && static_cast<double>(static_cast<float>(number)) == number) return static_cast<float>(number);
    const bool rounds = dbs_settings().round_floats_if_cast_to_double && al_dt_version_flag3();
    return static_cast<float>(rounds ? al_round_double(number) : number);
}

al_daynum as_day(const DATE_STRUCT& date) {
    const al_daynum day = al_date_to_days(date.year, date.month, date.day);
    return day == 1 ? kNoDay : day;
}

int32_t as_seconds(const TIMESTAMP_STRUCT& time) {
    const int64_t days = al_date_to_days(time.year, time.month, time.day) - kUnixEpochDay;
    const int64_t seconds = days * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, INT32_MAX));
}

int illegal_type(const qdb_output& output) {
    dbs_errno = E_QDM_ILLEGAL_STATE;
    dbs_mesg_begin("Illegal condition");
    dbs_mesg_printf("\nIllegal Tarv type %d encountered in fill_DBS_type.", static_cast<int>(output.type()));
    return -1;
}

/// Every fetched value but a whole number comes through here, which takes a few instructions for the fixed types. Only
/// the types of varying length ask for the value's length.
template <class Length>
[[gnu::always_inline]] inline int fill_value(const qdb_output& output, const FetchedColumn& column, const char* value,
                                             Length length) {
    const auto fetched = [&] { return std::string_view(value, length()); };
    const auto target = [&] { return std::span<char>(output.data, static_cast<size_t>(column.size)); };
    switch (column.type) {
        case ValueType::kChar: *output.data = static_cast<char>(load_native<int16_t>(value)); return 0;
        case ValueType::kShort: store_big_endian(output.data, load_native<int16_t>(value)); return 0;
        case ValueType::kLong: store_big_endian(output.data, load_native<int32_t>(value)); return 0;
        case ValueType::kFloat: store_native(output.data, as_float(load_native<double>(value))); return 0;
        case ValueType::kDouble: store_native(output.data, load_native<double>(value)); return 0;
        case ValueType::kString: db2_store_string(target(), fetched()); return 0;
        case ValueType::kDate: store_big_endian(output.data, as_day(load_native<DATE_STRUCT>(value))); return 0;
        case ValueType::kTime:
            store_big_endian(output.data, as_seconds(load_native<TIMESTAMP_STRUCT>(value)));
            return 0;
        case ValueType::kRaw:
        case ValueType::kBlob: {
            const std::span<char> room = target();
            std::ranges::fill(room.subspan(fetched().copy(output.data, room.size())), '\0');
            return 0;
        }
        case ValueType::kTstring:
            return std::min(
                (TSSis_utft() ? db2_utf16_to_tss : db2_native_to_tss)({output.column, true}, fetched(), target()), 0);
        default: return illegal_type(output);
    }
}

}  // namespace

int fill_DBS_type(const qdb_output& output, std::string_view fetched) {
    return fill_value(output, {.type = output.type(), .size = output.size()}, fetched.data(),
                      [&] { return fetched.size(); });
}

std::vector<FetchedColumn> db2_fetched_columns(std::span<const qdb_output> outputs, const qdb_buffers& buffers) {
    std::vector<FetchedColumn> columns;
    columns.reserve(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        columns.push_back({outputs[i].type(), outputs[i].size(), db2_has_length(buffers.entries[i].db.type)});
    }
    return columns;
}

void db2_store_string(std::span<char> text, std::string_view fetched) {
    size_t length = 0;
    if (TSSis_utft()) {
        for (const size_t units = std::min(text.size(), fetched.size() / sizeof(char16_t)); length < units; ++length) {
            text[length] = static_cast<char>(load_native<char16_t>(&fetched[length * sizeof(char16_t)]));
        }
    } else {
        length = fetched.copy(text.data(), text.size());
    }
    std::ranges::fill(text.subspan(up_to_nul({text.data(), length}).size()), ' ');
}

int db2_store_fetched(qdb_output& output, const FetchedColumn& column, const qdb_buffer& buffer, int32_t row) {
    if (fill_value(output, column, buffer.value(row), [&] { return db2_fetched_length(column, buffer, row); }) == 0) {
        return 0;
    }
    output.state = ValueState::kError;
    dbs_mesg_end();
    return -1;
}

}  // namespace tarv::driver
