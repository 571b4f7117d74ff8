#include "sql/base/logger.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "sql/base/names.h"
#include "sql/base/settings.h"
#include "util/hex.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

struct TraceLevelFlags {
    int32_t level_bit;
    int32_t flags;
};

constexpr TraceLevelFlags kTraceLevelFlags[] = {{0x10, 0x3c}, {0x800, 0x103}, {0x4000, 0x80}};

/// Never destroyed: exit handlers still trace.
std::unique_ptr<SQLLogger>& own_logger() {
    static std::unique_ptr<SQLLogger>& logger = *new std::unique_ptr<SQLLogger>;
    return logger;
}

void (*&trace_start())() {
    static void (*start)() = nullptr;
    return start;
}

}  // namespace

void sql_set_trace_start(void (*start)()) {
    trace_start() = start;
}

int32_t sql_trace_flags() {
    int32_t flags = sql_resource_tarv_sql_trace();
    int32_t level = sql_resource_tt_sql_trace();
    if (level > 0) {
        for (const auto& row : kTraceLevelFlags)
            if ((level & row.level_bit) != 0) flags |= row.flags;
    }
    return flags;
}

void sql_log_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

SQLLogger::SQLLogger() : flags_(sql_trace_flags()) {
    if (flags_ != 0 && trace_start()) trace_start()();
}

void SQLLogger::ForgetWithTheEnvironment() {
    [[maybe_unused]] static const bool registered = [] {
        on_forget_process_state([] {
            if (current_ == own_logger().get()) current_ = nullptr;
        });
        return true;
    }();
}

SQLLogger& SQLLogger::Install() {
    ForgetWithTheEnvironment();
    if (own_logger()) {
        own_logger()->flags_ = sql_trace_flags();
    } else {
        own_logger() = std::make_unique<SQLLogger>();
    }
    current_ = own_logger().get();
    return *current_;
}

void SQLLogger::ResetFlags() {
    Instance().flags_ = sql_trace_flags();
}

void setSQLLogger(SQLLogger* logger) {
    SQLLogger::ForgetWithTheEnvironment();
    SQLLogger::current_ = logger;
}

void SQLLogger::WritePendingIndent() {
    if (!at_line_start_) return;
    sql_log_printf("%*s", level_ * 3, "");
    at_line_start_ = false;
}

void SQLLogger::Indent() {
    ++level_;
}

int32_t SQLLogger::Unindent() {
    if (level_ > 0) --level_;
    return level_;
}

void SQLLogger::ResetIndent() {
    level_ = 0;
}

void SQLLogger::NewLine() {
    WriteString("\n");
    at_line_start_ = true;
}

void SQLLogger::WritePointer(const void* pointer) {
    WritePendingIndent();
    sql_log_printf("%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
}

void SQLLogger::WriteTruthValue(int32_t value) {
    WriteString(sql_truth_value_name(value));
}

void SQLLogger::WriteBool(int32_t value) {
    WriteString(value == 1 ? "True" : "False");
}

void SQLLogger::WriteInt64(int64_t value) {
    WriteString(sql_ltoa(value));
}

void SQLLogger::WriteDouble(double value) {
    WritePendingIndent();
    sql_log_printf("%lf", value);
}

void SQLLogger::WriteLong(int32_t value) {
    WritePendingIndent();
    sql_log_printf("%d", value);
}

void SQLLogger::WriteInt(int32_t value) {
    WritePendingIndent();
    sql_log_printf("%d", value);
}

void SQLLogger::WriteUnsigned(int32_t value) {
    WritePendingIndent();
    sql_log_printf("%d", value);
}

void SQLLogger::WriteString(std::string_view text) {
    WritePendingIndent();
    sql_log_printf("%.*s", static_cast<int>(text.size()), text.data());
}

std::string sql_quarl_type_name(int32_t type) {
    switch (type) {
        case QUARL_UNDEFINED: return "QUARL_UNDEFINED";
        case QUARL_INTEGER: return "QUARL_INTEGER";
        case QUARL_STRING: return "QUARL_STRING";
        case QUARL_REAL: return "QUARL_REAL";
        case QUARL_DATE: return "QUARL_DATE";
        case QUARL_TIMESTAMP: return "QUARL_TIMESTAMP";
        case QUARL_INTERVAL_DAYS: return "QUARL_INTERVAL_DAYS";
        case QUARL_INTERVAL_SECONDS: return "QUARL_INTERVAL_SECONDS";
        case QUARL_ARRAY: return "QUARL_ARRAY";
        case QUARL_RAW: return "QUARL_RAW";
        case QUARL_ML_STRING: return "QUARL_ML_STRING";
        case QUARL_BLOB: return "QUARL_BLOB";
        default: return formatted("Unknown type %d", type);
    }
}

std::string sql_itoa(int32_t value) {
    return sql_ltoa(value);
}

std::string sql_ltoa(int64_t value) {
    return std::to_string(value);
}

std::string sql_bytes_to_hex(std::string_view bytes) {
    constexpr size_t kMaxHexBytes = 5000;
    return hex_encode(bytes.substr(0, kMaxHexBytes));
}

bool sql_hex_to_bytes(std::string_view digits, char* out) {
    if (!std::ranges::all_of(digits, [](char digit) { return std::isxdigit(static_cast<unsigned char>(digit)) != 0; }))
        return false;
    return al_hex_to_bytes({out, (digits.size() + 1) / 2}, digits);
}

}  // namespace tarv
