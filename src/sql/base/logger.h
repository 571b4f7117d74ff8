#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sql/base/value_types.h"

// The SQL engine's trace goes through one process-wide logger to standard error. It indents lines by three blanks a
// level and holds the word of trace flags that callers test before they write anything.

namespace tarv {

/// Trace flag bits, as callers test them.
inline constexpr int32_t kSQLTraceParse = 0x1;
inline constexpr int32_t kSQLTraceJoinRefusals = 0x2 | 0x100;
inline constexpr int32_t kSQLTraceCalls = 0x4;  // row-source and agent-client calls
inline constexpr int32_t kSQLTraceStatementCache = 0x40;
inline constexpr int32_t kSQLTracePackets = 0x80;
inline constexpr int32_t kSQLTraceExecTrees = 0x102;
inline constexpr int32_t kSQLTraceBinding = 0xc00;
inline constexpr int32_t kSQLTraceSimplify = 0x1000;

class SQLLogger {
public:
    /// Flags from the resources, level 0, and the first line not indented.
    SQLLogger();
    virtual ~SQLLogger() = default;

    virtual void Indent();
    /// Never below 0; returns the new level.
    virtual int32_t Unindent();
    virtual void ResetIndent();
    /// Writes "\n" (indented, when the line holds nothing else) and starts a new line.
    virtual void NewLine();
    virtual void WritePointer(const void* pointer);
    /// "FALSE", "TRUE", "UNKNOWN", or "<?>" for another code.
    virtual void WriteTruthValue(int32_t value);
    /// "True" for 1, "False" for any other value.
    virtual void WriteBool(int32_t value);
    virtual void WriteInt64(int64_t value);
    virtual void WriteDouble(double value);
    virtual void WriteLong(int32_t value);
    virtual void WriteInt(int32_t value);
    virtual void WriteUnsigned(int32_t value);
    virtual void WriteString(std::string_view text);

    int32_t GetFlags() const { return flags_; }
    /// Whether any of `bits` is set.
    bool Traces(int32_t bits) const { return (flags_ & bits) != 0; }
    int32_t GetIndentLevel() const { return level_; }

    /// The process-wide logger, built on first use.
    static SQLLogger& Instance() {
        SQLLogger* const logger = current_;
        return logger ? *logger : Install();
    }
    /// Builds the process-wide logger when need be and computes its flags anew from the resources.
    static void ResetFlags();

private:
    friend void setSQLLogger(SQLLogger* logger);

    /// Makes the engine's own logger current, built or with its flags taken anew.
    static SQLLogger& Install();
    /// Another environment's first use takes the process's own logger again, with the flags of its resources.
    static void ForgetWithTheEnvironment();
    void WritePendingIndent();

    static inline SQLLogger* current_ = nullptr;

    int32_t flags_ = 0;
    int32_t count_ = 1;
    int32_t level_ = 0;
    bool at_line_start_ = false;
};

/// Makes `logger` the process-wide logger; the previous one is neither used nor freed. Null returns to a logger of
/// the engine's own, built on the next use.
void setSQLLogger(SQLLogger* logger);

/// What a program does when a logger is built whose flags are not all clear: a driver program starts its own log
/// there, when none is open yet. Null for nothing.
void sql_set_trace_start(void (*start)());

/// The SQL trace flags: the resource tarv_sql_trace, ORed, when tt_sql_trace is above 0, with 0x3c for its bit 0x10,
/// 0x103 for 0x800 and 0x80 for 0x4000.
int32_t sql_trace_flags();

/// The single output primitive of the trace: printf to standard error.
[[gnu::format(printf, 1, 2)]] void sql_log_printf(const char* format, ...);

/// "QUARL_INTEGER" and the other constant names of the type codes; "Unknown type %d" for another code.
std::string sql_quarl_type_name(int32_t type);

/// Chained writing through a logger: `log << "x=" << x << sql_endl`.
inline SQLLogger& operator<<(SQLLogger& log, std::string_view text) {
    log.WriteString(text);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, const char* text) {
    log.WriteString(text);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, const std::string& text) {
    log.WriteString(text);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, int32_t value) {
    log.WriteInt(value);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, uint32_t value) {
    log.WriteUnsigned(static_cast<int32_t>(value));
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, int64_t value) {
    log.WriteInt64(value);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, double value) {
    log.WriteDouble(value);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, bool value) {
    log.WriteBool(value ? 1 : 0);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, SQLTruthValue value) {
    log.WriteTruthValue(value);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, const void* pointer) {
    log.WritePointer(pointer);
    return log;
}
inline SQLLogger& operator<<(SQLLogger& log, SQLLogger& (*manipulator)(SQLLogger&)) {
    return manipulator(log);
}
inline SQLLogger& sql_indent(SQLLogger& log) {
    log.Indent();
    return log;
}
inline SQLLogger& sql_unindent(SQLLogger& log) {
    log.Unindent();
    return log;
}
inline SQLLogger& sql_reset_indent(SQLLogger& log) {
    log.ResetIndent();
    return log;
}
inline SQLLogger& sql_endl(SQLLogger& log) {
    log.NewLine();
    return log;
}

/// Decimal texts; the process-wide buffer of the original is a returned string here.
std::string sql_itoa(int32_t value);
std::string sql_ltoa(int64_t value);
/// Upper-case hexadecimal of at most the first 5,000 bytes.
std::string sql_bytes_to_hex(std::string_view bytes);
/// False when a character is no hexadecimal digit, with nothing written; an odd last digit is a last byte's high
/// half. `out` takes (digits + 1) / 2 bytes.
bool sql_hex_to_bytes(std::string_view digits, char* out);

}  // namespace tarv
