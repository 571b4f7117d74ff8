#pragma once

#include <string>
#include <string_view>

#include "driver/common/user_files.h"
#include "driver/db2/cli/cli.h"

// The replayable trace: every call of the library, with its data and its result, written as a C++ program that repeats
// the calls and checks that DB2 answers as it did. It holds row data, but never a password.

namespace tarv::driver {

/// Whether the trace is being written. Test this before formatting anything.
inline bool db2_tracing = false;

inline bool db2_trace_on() {
    return db2_tracing;
}

/// Starts the trace when the settings ask for one. A file that cannot be opened is logged, and leaves it off.
void db2_trace_open(const UserInfo& accounts);

/// Ends the program's text.
void db2_trace_close();

/// Writes one line.
[[gnu::format(printf, 1, 2)]] void db2_trace_printf(const char* format, ...);

/// Writes a call, and the check that it returns what it did.
[[gnu::format(printf, 2, 3)]] void db2_trace_call(cli::SQLRETURN returned, const char* format, ...);

/// The arguments of SQLConnect after the handle, by the names that the program declares for them.
std::string db2_trace_logon(std::string_view database, const DatabaseAccount& account);

enum TraceVariable { kEnvironmentVariable, kConnectionVariable, kStatementVariable, kDataVariable, kLengthVariable };

// Handles and buffers are variables of the program, known by their addresses.

/// A name that no variable has had yet.
std::string db2_trace_new_var(TraceVariable kind, const void* address);
std::string db2_trace_var(TraceVariable kind, const void* address);

/// The name, which is then forgotten.
std::string db2_trace_free_var(TraceVariable kind, const void* address);

// Values as the program's text.
std::string db2_trace_string_literal(std::string_view bytes);
std::string db2_trace_hex_literal(std::string_view bytes);
std::string db2_trace_c_type_name(cli::SQLSMALLINT type);
std::string db2_trace_sql_type_name(cli::SQLSMALLINT type);
std::string db2_trace_rc_name(cli::SQLRETURN returned);

// The program can create and fill tables before it begins, from their dump files in the environment's tmp.
void db2_trace_add_table(std::string_view name);
void db2_trace_scan_tables(std::string_view sql);

}  // namespace tarv::driver
