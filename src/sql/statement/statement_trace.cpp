/*
 * Turns a statement number and printf-style arguments into one line of the SQL logger. Both
 * variadic functions test their own trace bit before they touch the argument list, then share one
 * writer.
 */
#include "sql/statement/statement_trace.h"

#include <cstdarg>
#include <new>
#include <string>

#include "sql/base/logger.h"
#include "util/strings.h"

namespace tarv {

namespace {

void write_line(uint32_t statement_number, const char* format, va_list arguments) {
    try {
        // The whole line is built before the logger is used, so a failed format leaves no partial
        // line. Number 7 with "returns %d" and 0 gives "[7] returns 0".
        std::string line = "[" + std::to_string(statement_number) + "] " + vformatted(format, arguments);
        SQLLogger& log = SQLLogger::Instance();
        log.WriteString(line);
        log.NewLine();
    } catch (const std::bad_alloc&) {
        // A line that finds no memory is not written; the operation it traces goes on.
    }
}

}  // namespace

void sql_statement_trace(uint32_t statement_number, const char* format, ...) {
    if (!sql_statement_tracing()) return;
    va_list arguments;
    va_start(arguments, format);
    write_line(statement_number, format, arguments);
    va_end(arguments);
}

void sql_statement_trace_values(uint32_t statement_number, const char* format, ...) {
    if (!sql_statement_tracing_values()) return;
    va_list arguments;
    va_start(arguments, format);
    write_line(statement_number, format, arguments);
    va_end(arguments);
}

}  // namespace tarv
