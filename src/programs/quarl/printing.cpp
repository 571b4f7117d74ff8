// The result layout: headings, rows, values, BLOBs and diagnostic records.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "db/client/client.h"
#include "env/texts/data_languages.h"
#include "env/time/zone.h"
#include "programs/quarl/console.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"
#include "text/conversion.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kRealWidth = 17;
constexpr int kNumberWidth = 10;
constexpr int kTimestampWidth = 19;
constexpr int kIntervalSecondsWidth = 16;
constexpr int kMLHeader = 7;    // "[" the language code "]"
constexpr int kBlobExtra = 23;  // "BLOB(" the reference " size " the size ") "
constexpr int kBlobFileExtra = 44;
constexpr int kLanguageCode = 5;
constexpr size_t kBlobPiece = 2048;
constexpr int kMessageBuffer = 200;
constexpr int64_t kLastTimestamp = 2147483647;

int base_type(const ColumnDescriptor& column) {
    return column.type & ~QUARL_ARRAY;
}

const tz_state& gmt() {
    static const tz_state zone = [] {
        if (std::optional<tz_state> loaded = tz_load("GMT")) return *std::move(loaded);
        return tz_parse("GMT").value_or(tz_state{});
    }();
    return zone;
}

}  // namespace

std::string sql_console_format_real(double value) {
    if (!std::isfinite(value)) return formatted("%17g", value);
    // 17 significant digits and the decimal exponent.
    std::array<char, 40> scientific{};
    std::snprintf(scientific.data(), scientific.size(), "%.16e", value);
    const char* text = scientific.data();
    std::string out;
    if (*text == '-') {
        out += '-';
        ++text;
    }
    std::string digits(1, text[0]);
    digits.append(text + 2, 16);
    int e = std::atoi(std::strchr(text, 'e') + 1) + 1;
    std::string exponent;
    if (e < -3 || e > kRealWidth - static_cast<int>(out.size())) {
        exponent = formatted("e%+d", e - 1);
        e = 1;
    }
    const size_t room = static_cast<size_t>(kRealWidth) - exponent.size();
    size_t next = 0;
    if (e < 1) {
        out += '.';
        out.append(static_cast<size_t>(-e), '0');
    } else {
        const size_t written = out.size();
        out.append(digits, 0, static_cast<size_t>(e));
        next = static_cast<size_t>(e);
        if (static_cast<size_t>(e) + written < room) out += '.';
    }
    while (out.size() < room) out += next < digits.size() ? digits[next++] : '0';
    out.resize(std::min(out.size(), room));
    return out + exponent;
}

void SQLConsole::PrintHeader(std::span<const ColumnDescriptor* const> columns) {
    std::string names;
    std::string dashes;
    bool first = true;
    for (const ColumnDescriptor* column : columns) {
        const int elements = std::max(column->depth, 1);
        for (int element = 0; element < elements; ++element) {
            if (!std::exchange(first, false)) {
                names += ' ';
                dashes += ' ';
            }
            int width = 0;
            switch (base_type(*column)) {
                case QUARL_INTEGER:
                case QUARL_DATE:
                case QUARL_INTERVAL_DAYS: width = kNumberWidth; break;
                case QUARL_STRING: width = column->length; break;
                case QUARL_REAL: width = kRealWidth; break;
                case QUARL_TIMESTAMP: width = kTimestampWidth; break;
                case QUARL_INTERVAL_SECONDS: width = kIntervalSecondsWidth; break;
                case QUARL_RAW: width = 2 * column->length; break;
                case QUARL_ML_STRING: width = column->length + kMLHeader; break;
                case QUARL_BLOB:
                    width = column->length + (blob_directory_.empty() ? kBlobExtra : kBlobFileExtra);
                    break;
                default:
                    Error("Error: unknown column type %d\n", column->type);
                    Error("Error: unknown column type %d\n", column->type);
                    continue;
            }
            const std::string& name = column->name;
            if (base_type(*column) == QUARL_STRING && width < 0) {
                // A computed text has no length: its whole name, in at least one position, and no dashes.
                names += formatted("%-*.*s", width, width, name.c_str());
                continue;
            }
            width = std::max(width, 0);
            if (base_type(*column) == QUARL_ML_STRING && static_cast<int>(name.size()) < width) {
                const int room = width - static_cast<int>(name.size()) - 1;
                const std::string_view code = al_lang_code(element);
                names += formatted("%s(%.*s", name.c_str(), room, std::string(code).c_str());
                if (room > kLanguageCode) names += formatted("%-*s", room - kLanguageCode, ")");
            } else {
                names += formatted("%-*.*s", width, width, name.c_str());
            }
            dashes.append(static_cast<size_t>(width), '-');
        }
    }
    OutputText(names + "\n");
    OutputText(dashes + "\n");
}

void SQLConsole::PrintRow(std::span<const ColumnDescriptor* const> columns, std::span<SQLValueStore* const> values) {
    for (size_t column = 0; column < columns.size(); ++column) {
        if (column > 0) OutputText(" ");
        PrintValue(*columns[column], *values[column]);
    }
    OutputText("\n");
}

void SQLConsole::PrintValue(const ColumnDescriptor& column, const SQLValueStore& value) {
    if (value.GetType() != QUARL_ARRAY) {
        PrintElement(column, value);
        return;
    }
    for (int32_t element = 0; element < value.GetCount(); ++element) {
        if (element > 0) OutputText(" ");
        PrintElement(column, value.GetElement(element));
    }
}

void SQLConsole::PrintElement(const ColumnDescriptor& column, const SQLValueStore& value) {
    const bool present = !value.IsNull();
    const int32_t length = column.length;
    switch (base_type(column)) {
        case QUARL_INTEGER:
            if (present) {
                Output("%-10d", value.GetInteger());
            } else {
                Output("%10s", "");
            }
            break;
        case QUARL_STRING:
            if (present) {
                PrintString(value.GetData(), value.GetLength());
            } else if (length != -1) {
                Output("%*s", length, "");
            }
            break;
        case QUARL_REAL:
            if (present) {
                const double real = value.GetType() == QUARL_INTEGER ? value.GetInteger() : value.GetReal();
                Output("%17s", sql_console_format_real(real).c_str());
            } else {
                Output("%17s", "");
            }
            break;
        case QUARL_DATE: {
            const int32_t day = present ? value.GetDate() : 0;
            const std::optional<CalendarDate> date = day > 0 ? al_days_to_date(day) : std::nullopt;
            if (day == 0) {
                Output("%10s", "");
            } else if (date) {
                Output("%04d/%02d/%02d", date->year, date->month, date->day);
            } else {
                Error("Error: Invalid date %d\n", day);
                Output("?\?\?\?/?\?/?\?");
            }
            break;
        }
        case QUARL_TIMESTAMP:
            if (!present) {
                Output("%19s", "");
            } else if (const int64_t seconds = value.GetTimestamp(); seconds >= 0 && seconds <= kLastTimestamp) {
                const std::tm time = tz_timesub(seconds, 0, gmt());
                Output("%04d/%02d/%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                       time.tm_hour, time.tm_min, time.tm_sec);
            } else {
                Error("Error: Invalid timestamp %lld\n", static_cast<long long>(seconds));
                Output("?\?\?\?/?\?/?\? ?\?:?\?:?\?");
            }
            break;
        case QUARL_INTERVAL_DAYS:
            if (present) {
                Output("%10d", value.GetIntervalDays());
            } else {
                Output("%10s", "");
            }
            break;
        case QUARL_INTERVAL_SECONDS:
            if (present) {
                const int64_t seconds = value.GetIntervalSeconds();
                const uint64_t magnitude = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : seconds;
                const std::string text =
                    formatted("%s%sd %02d:%02d:%02d", seconds < 0 ? "-" : "",
                              sql_ltoa(static_cast<int64_t>(magnitude / kSecondsPerDay)).c_str(),
                              static_cast<int>(magnitude % kSecondsPerDay / 3600),
                              static_cast<int>(magnitude % 3600 / 60), static_cast<int>(magnitude % 60));
                Output("%16s", text.c_str());
            } else {
                Output("%16s", "");
            }
            break;
        case QUARL_RAW:
            if (present) {
                OutputText(sql_bytes_to_hex(value.GetBytes()));
            } else if (length != -1) {
                Output("%*s", 2 * length, "");
            }
            break;
        case QUARL_ML_STRING:
            if (present) {
                Output("[%.*s]", kLanguageCode, std::string(value.GetLanguage()).c_str());
                PrintString(value.GetData(), value.GetLength());
            } else if (length != -1) {
                Output(" %*s %*s", kLanguageCode, "", length, "");
            }
            break;
        case QUARL_BLOB:
            if (present) {
                PrintBlob(value);
            } else {
                Output("%*s", length + kBlobExtra, "");
            }
            break;
        default: Error("Error: Unknown type %d\n", column.type); break;
    }
}

void SQLConsole::PrintString(const char* text, int32_t length) {
    std::string converted;
    std::string_view bytes(text, static_cast<size_t>(std::max(length, 0)));
    if (encoding_ == Encoding::kUtf8) {
        converted = tss_to_utf8(bytes, 0).text;
        bytes = converted;
    }
    if (!hex_) {
        OutputText(bytes);
        return;
    }
    std::string out;
    for (size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x9B) {
            // The escape and the bytes of the character that it introduces.
            const size_t end = std::min(at + 4, bytes.size());
            for (; at < end; ++at) out += formatted("\\x%x", static_cast<unsigned char>(bytes[at]));
            --at;
        } else if (byte >= 0x20 && byte <= 0x7F) {
            out += static_cast<char>(byte);
        } else {
            out += formatted("\\x%x", byte);
        }
    }
    OutputText(out);
}

void SQLConsole::PrintBlob(const SQLValueStore& value) {
    const std::string reference(value.GetBytes());
    const int32_t session = CurrentSession();
    BlobTransfer measure{BlobLocator(reference), 0, Row{}, 0};
    const int32_t size = c_open_cursor(session, kBlobSize, measure) == 0 ? measure.size : 0;
    const int reference_length = static_cast<int>(reference.size());
    if (blob_directory_.empty()) {
        Output("BLOB(%.*s size %10d) ", reference_length, reference.c_str(), size);
        return;
    }
    const int32_t number = blob_counter_++;
    const std::string path = formatted("%s/%08d.data", blob_directory_.c_str(), number);
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) {
        Output("BLOB(%.*s size %10d file %s open error %d) ", reference_length, reference.c_str(), size, path.c_str(),
               errno);
        return;
    }
    std::array<char, kBlobPiece> piece{};
    for (BlobTransfer transfer{BlobLocator(reference), 1, piece, 0};;) {
        transfer.size = 0;
        if (c_open_cursor(session, kBlobRead, transfer) != 0 || transfer.size <= 0) break;
        if (transfer.offset + transfer.size > size + 1) break;
        std::fwrite(piece.data(), 1, static_cast<size_t>(transfer.size), file);
        transfer.offset += transfer.size;
    }
    std::fclose(file);
    Output("BLOB(%.*s size %10d file seq nr %08d) ", reference_length, reference.c_str(), size, number);
}

void SQLConsole::PrintDiagnostics(const SQLStatement& statement) {
    failed_ = true;
    for (int16_t record = 1;; ++record) {
        char state[6] = {};
        int32_t native = 0;
        char message[kMessageBuffer] = {};
        int16_t message_length = 0;
        int32_t line = 0;
        if (statement.GetDiagRec(record, state, &native, message, kMessageBuffer, &message_length, &line) !=
            kSQLSuccess)
            break;
        std::string text = formatted("SqlState=%s, '%s', NativeError=%d", state, message, native);
        if (line != 0) text += formatted(", Line=%d", line);
        Error("%s\n", text.c_str());
    }
}

}  // namespace tarv
