#include "driver/db2/calls/trace.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "driver/db2/calls/settings.h"
#include "driver/db2/calls/trace_header.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

constexpr size_t kIndentation = 3;

struct Numbering {
    std::map<const void*, int> numbers;
    int last = 0;
};

struct Trace {
    platform::Descriptor file;
    UserInfo accounts;
    Numbering numberings[kDataVariable + 1];  // every kind of buffer shares the last
    std::set<std::string> tables;
};

Trace& trace() {
    static Trace instance;
    return instance;
}

void write(std::string_view text) {
    (void)platform::write_all(trace().file.number(), text);
}

bool is_shared() {
    return db2_settings().trace == TraceMode::kSharedFile;
}

Numbering& numbering_of(TraceVariable kind) {
    return trace().numberings[std::min(kind, kDataVariable)];
}

std::string variable_name(TraceVariable kind, int number) {
    constexpr const char* kPrefixes[] = {"henv_", "hdbc_", "stmt_", "data_", "len_"};
    return is_shared() ? formatted("%s%d_%d", kPrefixes[kind], platform::process_id(), number)
                       : formatted("%s%d", kPrefixes[kind], number);
}

std::string db2_trace_char_escape(char c) {
    if (c == '"' || c == '\\') return {'\\', c};
    return c >= ' ' && c <= '~' ? std::string(1, c) : formatted("\\%03o", static_cast<uint8_t>(c));
}

std::string db2_trace_char_code(char c) {
    return formatted("\\x%02x", static_cast<uint8_t>(c));
}

std::string literal(std::string_view bytes, std::string (*escape)(char)) {
    if (!bytes.data()) return "NULL";
    std::string text = "\"";
    for (const char c : bytes) text += escape(c);
    return text + '"';
}

struct ConstantName {
    int value;
    const char* name;
};

std::string name_of(int value, std::span<const ConstantName> names) {
    const auto found = std::ranges::find(names, value, &ConstantName::value);
    return found != names.end() ? found->name : std::to_string(value);
}

std::string db2_trace_dump_file_name(const std::string& table) {
    return get_qrv_dir() + "/tmp/t" + table + ".0.dump";
}

void db2_trace_write_create_table(const std::string& table) {
    write("\nvoid create_" + table + "( void )\n{\n");
    if (const StreamPtr dump = sopen_path(db2_trace_dump_file_name(table), "r")) {
        const std::string contents = sread_all(*dump).value_or("");
        db2_trace_printf("FILE *fp = fopen(\"/tmp/tarv_table_dump\",\"w\");");
        for (const std::string_view line : split_lines(contents)) {
            db2_trace_printf("fprintf(fp,\"%%s\\n\",%s);", db2_trace_string_literal(line).c_str());
        }
        write(R"text(   fclose(fp);
   string cmd = DB2_CMD;
   if ( OWNER_NAME ) cmd += string(" --user=") + OWNER_NAME;
   if ( OWNER_PWD ) cmd += string(" --password=") + OWNER_PWD;
   if ( HOST_NAME ) cmd += string(" --host=") + HOST_NAME;
   cmd += string(" ") + DB_NAME;
   cmd += " < /tmp/tarv_table_dump";
   int ret = system(cmd.data());
   if ( ret != 0 ) fprintf(stderr,"Command \"%s\" failed\n",cmd.data());
)text");
    }
    write("}\n");
}

void db2_trace_write_create_tables() {
    for (const std::string& table : trace().tables) db2_trace_write_create_table(table);
    write("\nvoid create_tables( void )\n{\n");
    for (const std::string& table : trace().tables) db2_trace_printf("create_%s();", table.c_str());
    write("}\n");
}

}  // namespace

void db2_trace_open(const UserInfo& accounts) {
    const Db2Settings& settings = db2_settings();
    if (settings.trace == TraceMode::kOff || db2_tracing) return;
    const std::string name = settings.trace_name.empty()
                                 ? formatted("%s/db2_trace.%d.cpp", al_get_log_dir().c_str(), platform::process_id())
                                 : settings.trace_name;
    platform::Result<platform::Descriptor> file = platform::open_file(
        name, {.access = platform::Access::kWrite, .create = true, .truncate = !is_shared(), .append = is_shared()});
    if (!file) {
        log_mesg("db2_trace", 0, "Cannot open file '%s' for writing", name.c_str());
        return;
    }
    trace().file = std::move(*file);
    trace().accounts = accounts;
    db2_tracing = true;
    if (is_shared()) return;
    // A file of its own is a program of its own: its variables and its tables are those of this trace alone.
    for (Numbering& numbering : trace().numberings) numbering = Numbering();
    trace().tables.clear();
    write(db2_trace_header(name, accounts.user.name, accounts.group.name));
}

void db2_trace_close() {
    if (!db2_tracing) return;
    write("\n   // ****** End of trace ******\n\n}\n\n// Following code creates all tables needed to run this trace\n");
    db2_trace_write_create_tables();
    trace().file = {};
    db2_tracing = false;
}

void db2_trace_printf(const char* format, ...) {
    if (!db2_tracing) return;
    va_list arguments;
    va_start(arguments, format);
    write(std::string(kIndentation, ' ') + vformatted(format, arguments) + '\n');
    va_end(arguments);
}

void db2_trace_call(SQLRETURN returned, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    db2_trace_printf("rc = %s; M_EXPECT_EQUALS(%s,rc,STR,\"\");", vformatted(format, arguments).c_str(),
                     db2_trace_rc_name(returned).c_str());
    va_end(arguments);
}

std::string db2_trace_logon(std::string_view database, const DatabaseAccount& account) {
    const auto& [user, owner] = trace().accounts;
    std::string name = db2_trace_string_literal(account.name);
    if (account.name == owner.name) name = "OWNER_NAME";
    if (account.name == user.name) name = "USER_NAME";
    const char* password = "\"********\"";
    if (account.password == owner.password) password = "OWNER_PWD";
    if (account.password == user.password) password = "USER_PWD";
    return formatted("(SQLCHAR*)%s, SQL_NTS, (SQLCHAR*)%s, SQL_NTS, (SQLCHAR*)%s, SQL_NTS",
                     database == owner.name ? "DB_NAME" : db2_trace_string_literal(database).c_str(), name.c_str(),
                     password);
}

std::string db2_trace_new_var(TraceVariable kind, const void* address) {
    Numbering& numbering = numbering_of(kind);
    return variable_name(kind, numbering.numbers[address] = ++numbering.last);
}

std::string db2_trace_var(TraceVariable kind, const void* address) {
    return address ? variable_name(kind, numbering_of(kind).numbers[address]) : "NULL";
}

std::string db2_trace_free_var(TraceVariable kind, const void* address) {
    std::string name = db2_trace_var(kind, address);
    numbering_of(kind).numbers.erase(address);
    return name;
}

std::string db2_trace_string_literal(std::string_view bytes) {
    return literal(bytes, db2_trace_char_escape);
}

std::string db2_trace_hex_literal(std::string_view bytes) {
    return literal(bytes, db2_trace_char_code);
}

std::string db2_trace_c_type_name(SQLSMALLINT type) {
    constexpr ConstantName kNames[] = {
        {SQL_C_CHAR, "SQL_C_CHAR"},     {SQL_C_LONG, "SQL_C_LONG"},     {SQL_C_SHORT, "SQL_C_SHORT"},
        {SQL_C_DOUBLE, "SQL_C_DOUBLE"}, {SQL_C_DATE, "SQL_C_DATE"},     {SQL_C_TIMESTAMP, "SQL_C_TIMESTAMP"},
        {SQL_C_WCHAR, "SQL_C_WCHAR"},   {SQL_C_BINARY, "SQL_C_BINARY"},
    };
    return name_of(type, kNames);
}

std::string db2_trace_sql_type_name(SQLSMALLINT type) {
    constexpr ConstantName kNames[] = {
        {SQL_CHAR, "SQL_CHAR"},           {SQL_INTEGER, "SQL_INTEGER"}, {SQL_SMALLINT, "SQL_SMALLINT"},
        {SQL_FLOAT, "SQL_FLOAT"},         {SQL_DOUBLE, "SQL_DOUBLE"},   {SQL_DATE, "SQL_DATE"},
        {SQL_TIMESTAMP, "SQL_TIMESTAMP"}, {SQL_VARCHAR, "SQL_VARCHAR"}, {SQL_BINARY, "SQL_BINARY"},
    };
    return name_of(type, kNames);
}

std::string db2_trace_rc_name(SQLRETURN returned) {
    constexpr ConstantName kNames[] = {
        {SQL_SUCCESS, "SQL_SUCCESS"}, {SQL_NEED_DATA, "SQL_NEED_DATA"}, {SQL_NO_DATA, "SQL_NO_DATA"}};
    return name_of(returned, kNames);
}

void db2_trace_add_table(std::string_view name) {
    trace().tables.emplace(name);
}

void db2_trace_scan_tables(std::string_view sql) {
    constexpr std::string_view kPattern = "t@@@@@######";
    const auto fits = [](char c, char wanted) {
        return wanted == '@' ? is_letter(c) : wanted == '#' ? is_digit(c) : c == wanted;
    };
    for (; sql.size() >= kPattern.size(); sql.remove_prefix(1)) {
        const std::string_view name = sql.substr(0, kPattern.size());
        if (std::ranges::equal(name, kPattern, fits)) db2_trace_add_table(name);
    }
}

}  // namespace tarv::driver
