/*
 * Keeps the text of the last prepared statement and appends failed statements to a log file. The
 * error report passes the kept text to ora_log_fatal_sql, which opens the log on first use and
 * leaves it open for later entries. Warnings and the file's name go into the message that the
 * caller has pending. The log and the text are shared by the whole process.
 */
#include "driver/oracle/fatal_sql.h"

#include <cerrno>
#include <cstring>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/log_file.h"
#include "env/files/paths.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// The name is settled once, whether or not the file then opens, and stays for later attempts.
struct FatalSqlLog {
    bool chosen = false;  // the file has been named
    std::string name;
    LogFile file;
};

FatalSqlLog& fatal_log() {
    static FatalSqlLog& instance = forgettable(*new FatalSqlLog);
    return instance;
}

// Trailing slashes go first, so "/srv/q//" gives "/srv/q/log/log.ora.sql"; a root of "/" alone is
// not emptied.
std::string default_file() {
    std::string root = al_to_slashes(al_get_qrv());
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root + "/log/log.ora.sql";
}

/// Opens the file on first use: ORA_DUMP_SQL, or the default after a warning when that cannot be opened.
bool open_log(FatalSqlLog& log) {
    if (log.file.is_open()) return true;
    // ORA_DUMP_SQL is read and tried just once. If it fails, the default replaces it for good, and
    // later calls do not repeat this warning.
    if (!log.chosen) {
        log.chosen = true;
        const std::optional<std::string> wanted = al_getenv_nonempty("ORA_DUMP_SQL");
        if (wanted && log.file.open(*wanted)) {
            log.name = *wanted;
            return true;
        }
        if (wanted) {
            // errno still belongs to the failed open here; a call put in between could change it.
            dbs_mesg_printf("\nWarning: error %d during open file '%s'.", errno, wanted->c_str());
            dbs_mesg_printf("\nDumping to default log file.");
        }
        log.name = default_file();
    }
    if (log.name.empty()) return false;
    // Reached again on each call while the file is closed, so a default that failed once is
    // retried at the next fatal statement.
    if (log.file.open(log.name)) return true;
    dbs_mesg_printf("\nWarning: error %d during open file '%s'.", errno, log.name.c_str());
    dbs_mesg_printf("\nCould not dump SQL statement.");
    return false;
}

std::string& last_text() {
    static std::string text;
    return text;
}

}  // namespace

void ora_log_fatal_sql(std::string_view sql) {
    FatalSqlLog& log = fatal_log();
    // Without a file the statement is dropped, and the warnings from open_log are what the message
    // shows.
    if (!open_log(log)) return;
    log.file.write(formatted("\n------ Log Fatal SQL Statement -----\nUser\t: %s (pid %d)\nDate\t: %s\nSQL\t:\n",
                             kProductWord, platform::process_id(), log_time_text().c_str()) +
                   std::string(sql) + "\n------ End of Log Message -----");
    dbs_mesg_printf("\nSee fatal SQL statement in '%s'.", log.name.c_str());
}

const std::string& ora_fatal_sql_file() {
    return fatal_log().name;
}

// The reference stays valid, but its contents change with the next ora_set_last_statement_text;
// copy the text to keep it.
const std::string& ora_last_statement_text() {
    return last_text();
}

void ora_set_last_statement_text(std::string_view sql) {
    last_text().assign(sql);
}

}  // namespace tarv::driver
